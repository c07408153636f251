#!/usr/bin/env python3
"""The job runner (runner.py) runs the workflow as GitHub does: its
expressions give GitHub's answers, every `if:` and `${{ }}` of the Linux
jobs it runs is one it can evaluate (a workflow change it cannot follow
fails here, not halfway through a job); GITHUB_ENV is read as GitHub reads
it, a malformed line failing the step; a step's environment is the job's,
then GITHUB_ENV's, then its own; each step gets the shell GitHub gives it
(sh in a job container, where none is named); a downloaded artifact has no
modes; and every job is bound to a hosted runner's means. A runner that got
these wrong would pass a job here that fails there.
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

import yaml

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts/machinery"))
from checks import check, checks_done  # noqa: E402
import runner  # noqa: E402

TAG = {"github": {"ref": "refs/tags/v1.0.0.0", "ref_name": "v1.0.0.0", "token": "t",
                  "event": {"repository": {"private": False}}},
       "secrets": {"SET": "x"}, "vars": {}, "env": {}}
MAIN = {**TAG, "github": {**TAG["github"], "ref": "refs/heads/main", "ref_name": "main"}}

# condition, context, the job's status so far, GitHub's answer
CONDITIONS = [
    (None, MAIN, "success", True),
    (None, MAIN, "failure", False),
    ("startsWith(github.ref, 'refs/tags/v')", TAG, "success", True),
    ("startsWith(github.ref, 'refs/tags/v')", MAIN, "success", False),
    ("startsWith(github.ref, 'refs/tags/v')", TAG, "failure", False),  # success() is implied
    ("${{ !github.event.repository.private }}", MAIN, "success", True),
    ("failure()", MAIN, "failure", True),
    ("failure()", MAIN, "success", False),
    ("always()", MAIN, "failure", True),
    ("startsWith(github.ref, 'refs/tags/v') && !cancelled() && !failure()", TAG, "success", True),
    ("startsWith(github.ref, 'refs/tags/v') && !cancelled() && !failure()", TAG, "failure", False),
    ("needs.provenance.result != 'success'", {**MAIN, "needs": {"provenance": {"result": "skipped"}}},
     "success", True),
]
for text, context, status, wanted in CONDITIONS:
    got = runner.condition(text, context, status)
    check(got == wanted, f"if: {text} on {context['github']['ref']} after {status}: {got}")

# value, GitHub's expansion
EXPANSIONS = [
    ("${{ vars.UNSET || 'http://timestamp.digicert.com' }}", "http://timestamp.digicert.com"),
    ("${{ secrets.SET }}", "x"),
    ("${{ secrets.UNSET }}", ""),
    ("${{ github.ref_name }}", "v1.0.0.0"),
    ("a ${{ github.event.repository.private }} b", "a false b"),
]
for text, wanted in EXPANSIONS:
    got = runner.expand(text, TAG)
    check(got == wanted, f"{text} is {got!r}")

try:
    runner.condition("hashFiles('x') != ''", TAG, "success")
    refused = False
except runner.Stop:
    refused = True
check(refused, "a function the runner does not know stops the job, not skips or runs the step")

# Every condition and expression of the jobs it runs, evaluated as on a tag.
jobs = yaml.safe_load(runner.WORKFLOW.read_text())["jobs"]
linux = [name for name, job in jobs.items() if job.get("runs-on") in runner.HOSTED]
for name in linux:
    job = jobs[name]
    texts = [job.get("if")] + [step.get("if") for step in job["steps"]]
    values = re.findall(r"\$\{\{.*?\}\}", yaml.safe_dump({k: v for k, v in job.items() if k != "if"}, width=10**6))
    problems = []
    context = {**TAG, "needs": {need: {"result": "success"} for need in job.get("needs") or []}}
    for text in filter(None, texts):
        try:
            runner.condition(text, context, "success")
        except runner.Stop as why:
            problems.append(str(why))
    for text in values:
        try:
            runner.expand(text, context)
        except runner.Stop as why:
            problems.append(str(why))
    check(not problems, f"job {name}: its {len(list(filter(None, texts)))} conditions and {len(values)} "
                        f"expressions can be evaluated here{''.join('; ' + p for p in problems)}")
check(linux == ["build", "faults", "sign", "provenance", "publish"], f"the Linux jobs it runs: {', '.join(linux)}")
for label, means in runner.HOSTED.items():
    check(means == runner.Means(cpus=4, memory_gb=16, disk_gb=14),
          f"{label}: 4 CPUs, 16 GB of memory, 14 GB of disk, as GitHub's page lists ({means})")

# GITHUB_ENV as the runner reads it: each row the text a step wrote, and the
# values, or the words of the failure that fails the step.
ENV_FILES = [
    ("INSTALLED=C:\\Program Files\nB=c=d\n", {"INSTALLED": "C:\\Program Files", "B": "c=d"}),
    ("NOTES<<EOF\none\ntwo=2\nEOF\n", {"NOTES": "one\ntwo=2"}),
    ("A=x<<y\n", {"A": "x<<y"}),                    # = before << is a plain value
    ("\nA=1\r\n\n", {"A": "1"}),                    # blank lines skipped, CRLF read
    ("just words\n", "invalid format"),
    ("=value\n", "the name is empty"),
    ("NOTES<<EOF\none\n", "is not found"),
    ("<<EOF\nx\nEOF\n", "must not be empty"),
]
for text, wanted in ENV_FILES:
    try:
        got = runner.parse_env_file(text)
    except runner.Stop as why:
        got = str(why)
    ok = got == wanted if isinstance(wanted, dict) else isinstance(got, str) and wanted in got
    check(ok, f"GITHUB_ENV {text!r}: {got!r}")


class FakeRunner(runner.Runner):
    """The runner's step-level parts, without a container or a disk."""
    def __init__(self, folder, job, host=False):
        self.job, self.context, self.exported, self.path_prefix = job, TAG, {}, []
        self.host_job, self.work = host, runner.HOST_WORK if host else runner.CONTAINER_WORK
        self.workspace, self.temp, self.owner = f"{self.work}/r/r", f"{self.work}/_temp", "0:0"
        self.commit, self.name = "0" * 40, "job"

        class Disk:
            mount = Path(folder)
        self.disk = Disk()
        (Path(folder) / "w/_temp/_runner_file_commands").mkdir(parents=True)


with tempfile.TemporaryDirectory() as folder:
    job = FakeRunner(folder, {"env": {"WHO": "job", "JOB_ONLY": "j"}})
    job.exported = {"WHO": "github_env", "EXPORTED_ONLY": "e"}
    env, files = job.step_env({"env": {"WHO": "step"}})
    check(env["WHO"] == "step" and env["JOB_ONLY"] == "j" and env["EXPORTED_ONLY"] == "e",
          "a step's env: wins over GITHUB_ENV and the job's env:")
    env, files = job.step_env({})
    check(env["WHO"] == "github_env", "GITHUB_ENV wins over the job's env:")
    job.here(files["GITHUB_ENV"]).write_text("A=1\n")
    job.here(files["GITHUB_PATH"]).write_text("/opt/a\n/opt/b\n")
    job.read_files(files)
    check(job.exported["A"] == "1" and job.path_prefix == ["/opt/b", "/opt/a"],
          f"GITHUB_ENV and GITHUB_PATH reach the next step, the last path first: {job.path_prefix}")

    # Artifacts lose their modes, as upload-artifact's zip loses them: a job
    # that runs a downloaded script must restore the bit.
    artifact = Path(folder) / "artifact"
    (artifact / "sub").mkdir(parents=True)
    (artifact / "sub/run.sh").write_text("#!/bin/sh\necho ran\n")
    (artifact / "sub/run.sh").chmod(0o755)
    runner.drop_modes(artifact)
    ran = subprocess.run(["sh", "-c", str(artifact / "sub/run.sh")], capture_output=True)
    check(ran.returncode == 126 and not (artifact / "sub/run.sh").stat().st_mode & 0o111,
          "a downloaded script is not executable, as after download-artifact")

# The shells, and a bash-only step under each: a step without shell: in a
# job container runs under sh -e, where bash's [[ fails, as it fails there.
BASH_ONLY = "[[ a == a ]] && echo bash\n"
with tempfile.TemporaryDirectory() as folder:
    script = Path(folder) / "step.sh"
    script.write_text(BASH_ONLY)
    SHELLS = [
        ({"shell": "bash"}, {"container": "debian"}, ["bash", "--noprofile", "--norc", "-e", "-o", "pipefail", "{0}"], 0),
        ({}, {"container": "debian"}, ["sh", "-e", "{0}"], 1),
        ({}, {"container": "debian", "defaults": {"run": {"shell": "bash"}}},
         ["bash", "--noprofile", "--norc", "-e", "-o", "pipefail", "{0}"], 0),
        ({}, {}, ["bash", "-e", "{0}"], 0),  # a host job: bash, with sh's arguments
    ]
    for step, job, wanted, code in SHELLS:
        shell = runner.shell_of(step, job)
        done = subprocess.run(["/bin/dash" if w == "sh" else str(script) if w == "{0}" else w for w in shell],
                              capture_output=True, text=True)
        check(shell == wanted and (done.returncode == 0) == (code == 0),
              f"step {step} in job {job}: {' '.join(shell)}; a bash-only line "
              f"{'runs' if done.returncode == 0 else 'fails'}")

# A job's own network, as GitHub gives each job container one (where
# slirp4netns is installed: setup installs it); the workspace root's in a
# container, as checkout runs there as root.
check(runner.network_mode()[0] == "slirp4netns", f"a job's network: {runner.network_mode()[1]}")
check(runner.owner_of(host_job=False) == "0:0" and runner.owner_of(host_job=True) == "1001:1001",
      "checkout and download leave root's files in a container, the runner user's on a host")

# The workflow as the runner reads it: its defaults reach every job, so no
# container step falls to sh.
for name in linux:
    job, _ = runner.load_job(name)
    shells = {tuple(runner.shell_of(step, job)) for step in job["steps"] if "run" in step}
    check(shells == {tuple(runner.SHELLS["bash"])}, f"job {name}: every step runs in bash with pipefail")
checks_done()
