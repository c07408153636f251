#!/usr/bin/env python3
"""The job runner (runner.py) reads the workflow as GitHub does: its
expressions give GitHub's answers, every `if:` and `${{ }}` of the Linux
jobs it runs is one it can evaluate (a workflow change it cannot follow
fails here, not halfway through a job), files written to GITHUB_ENV reach
the next step, and each step gets the shell GitHub gives it. A runner that
got these wrong would skip a step, or run it, where GitHub would not.
"""
import re
import sys
import tempfile
from pathlib import Path

import yaml

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from checks import check, checks_done  # noqa: E402
import runner  # noqa: E402

TAG = {"github": {"ref": "refs/tags/v1.0.0.0", "ref_name": "v1.0.0.0", "event": {"repository": {"private": False}}},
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
containers = [name for name, job in jobs.items() if job.get("container")]
for name in containers:
    job = jobs[name]
    texts = [job.get("if")] + [step.get("if") for step in job["steps"]]
    values = re.findall(r"\$\{\{.*?\}\}", yaml.safe_dump(job["steps"], width=10**6))
    problems = []
    for text in filter(None, texts):
        try:
            runner.condition(text, TAG, "success")
        except runner.Stop as why:
            problems.append(str(why))
    for text in values:
        try:
            runner.expand(text, TAG)
        except runner.Stop as why:
            problems.append(str(why))
    check(not problems, f"job {name}: its {len(list(filter(None, texts)))} conditions and {len(values)} "
                        f"expressions can be evaluated here{''.join('; ' + p for p in problems)}")
check(containers == ["build", "faults", "sign"], f"the container jobs it runs: {', '.join(containers)}")

# GITHUB_ENV and GITHUB_PATH, as a step leaves them, reach the next step.
with tempfile.TemporaryDirectory() as folder:
    class Disk:
        mount = Path(folder)
    job = runner.Runner.__new__(runner.Runner)
    job.disk, job.exported, job.path_prefix = Disk(), {}, []
    files = {name: f"/__w/{name}" for name in ("GITHUB_ENV", "GITHUB_PATH")}
    (Path(folder) / "w").mkdir()
    (Path(folder) / "w/GITHUB_ENV").write_text("INSTALLED=C:\\Program Files\nNOTES<<EOF\none\ntwo=2\nEOF\nB=c=d\n")
    (Path(folder) / "w/GITHUB_PATH").write_text("/opt/a\n/opt/b\n")
    job.read_files(files)
    check(job.exported == {"INSTALLED": "C:\\Program Files", "NOTES": "one\ntwo=2", "B": "c=d"},
          f"GITHUB_ENV's lines and heredocs: {job.exported}")
    check(job.path_prefix == ["/opt/b", "/opt/a"], f"GITHUB_PATH, the last line first: {job.path_prefix}")

    # The shells: bash with pipefail where named, bash -e (no pipefail) where not.
    job.job = {}
    job.podman = lambda *words: ["true"]
    check(job.shell_of({"shell": "bash"}) == ["bash", "--noprofile", "--norc", "-eo", "pipefail", "{0}"],
          "shell: bash is bash --noprofile --norc -eo pipefail")
    check(job.shell_of({}) == ["bash", "-e", "{0}"], "no shell is bash -e, without pipefail")
    job.podman = lambda *words: ["false"]
    check(job.shell_of({}) == ["sh", "-e", "{0}"], "no shell and no bash in the container is sh -e")
checks_done()
