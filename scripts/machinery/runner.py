#!/usr/bin/env python3
"""One Linux job of .github/workflows/windows.yml, run here as GitHub's runner
runs it: read from the workflow itself (its container image, options, env,
timeout and each step's run, shell, env, working-directory and if), in a
container of the image's Debian release under podman, with Docker's default
capabilities and seccomp profile and exactly the job's `options:`. Started
by scripts/machinery/gh-job, inside a mount and PID namespace of its own
(scripts/lib/isolate): the job's disk, podman's storage and every process of the
container live and end in it.

    runner.py --root <entry> --out <folder> [--ref <ref>] [--disk-bound <GB>] <job>
    runner.py --root-of <job>         the root it runs in: its container's Debian
                                      release, or the hosted image's stand-in

Everything the job writes (the image, the container's changes, the
workspace) lands on a disk of its own, an ext4 file system in a file, whose
use is read every second: the peak is printed beside the job's time and
must stay within what GitHub documents for the runner the job names.
Artifacts are folders, <out>/artifacts/<name>, which a later job's
download-artifact reads. What cannot run here (another action, a protected
environment's rules) is named as skipped; secrets and variables that only a
repository has are stand-ins, each named.
"""
import argparse
import base64
import fcntl
import functools
import hashlib
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time
import uuid
from pathlib import Path
from typing import NamedTuple

import yaml

ROOT = Path(__file__).resolve().parents[2]
WORKFLOW = ROOT / ".github/workflows/windows.yml"


class Means(NamedTuple):
    cpus: int
    memory_gb: int
    disk_gb: int


# What a job gets on GitHub's standard hosted runners for public
# repositories, as "Supported runners and hardware resources" lists them
# (https://docs.github.com/en/actions/reference/runners/github-hosted-runners):
# each job here is bound to the same.
HOSTED = {label: Means(cpus=4, memory_gb=16, disk_gb=14) for label in ("ubuntu-latest", "ubuntu-24.04", "ubuntu-22.04")}
# A job with no container runs on the hosted image itself, as its user
# `runner` (uid 1001, passwordless sudo). Here a Debian root stands in for
# that image, with the image's tools the host jobs use (and jq, which the
# stand-in GitHub CLI's --jq runs).
HOSTED_RELEASE = "bookworm"
HOSTED_PACKAGES = ["bash", "ca-certificates", "git", "jq", "python3", "sudo", "unzip", "zip"]
RUNNER_UID = 1001
# Docker's default capabilities (podman's default set lacks AUDIT_WRITE,
# MKNOD and NET_RAW).
DOCKER_CAPABILITIES = ["CHOWN", "DAC_OVERRIDE", "FSETID", "FOWNER", "MKNOD", "NET_RAW", "SETGID", "SETUID",
                       "SETFCAP", "SETPCAP", "NET_BIND_SERVICE", "SYS_CHROOT", "KILL", "AUDIT_WRITE"]
# Docker sets no limit on a container's processes; podman's default, 2048,
# was reached by the fault matrix: the job container's first process
# (`tail`, as GitHub's runner starts it) reaps none of the orphans that end.
DOCKER_DEFAULTS = ["--pids-limit", "-1"]
# The PATH of Docker Hub's Debian images (an imported root has no config).
IMAGE_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
REPOSITORY = "tessivar/TessivarCommand"
# Where a job's work folder is inside: a container job's, and a host job's
# on the hosted image.
CONTAINER_WORK, HOST_WORK = "/__w", "/home/runner/work"
STAND_INS = Path(__file__).resolve().parent / "stand-ins"


def say(text):
    print(f"gh-job: {text}", flush=True)


class Stop(Exception):
    """The job cannot go on: why."""


# ---- expressions: the part of GitHub's language this workflow uses -------

TOKEN = re.compile(r"\s*(?:('(?:[^']|'')*')|(\d+(?:\.\d+)?)|([A-Za-z_][A-Za-z0-9_.-]*)|(==|!=|&&|\|\||[!(),]))")


def tokens(text):
    out, at = [], 0
    while at < len(text.rstrip()):
        m = TOKEN.match(text, at)
        if not m:
            raise Stop(f"cannot read the expression {text!r} at {text[at:]!r}")
        at = m.end()
        string, number, name, op = m.groups()
        out.append(("str", string[1:-1].replace("''", "'")) if string is not None else
                   ("num", float(number)) if number is not None else
                   ("name", name) if name is not None else ("op", op))
    return out


def truthy(value):
    return value not in (None, False, 0, "")


class Expression:
    def __init__(self, text, context, status):
        self.items, self.at, self.context, self.status, self.text = tokens(text), 0, context, status, text

    def peek(self):
        return self.items[self.at] if self.at < len(self.items) else (None, None)

    def take(self, op=None):
        item = self.peek()
        if op is not None and item != ("op", op):
            raise Stop(f"cannot read the expression {self.text!r}: expected {op}")
        self.at += 1
        return item

    def value(self):
        result = self.either()
        if self.at != len(self.items):
            raise Stop(f"cannot read the expression {self.text!r}")
        return result

    def either(self):
        left = self.both()
        while self.peek() == ("op", "||"):
            self.take()
            right = self.both()
            left = left if truthy(left) else right
        return left

    def both(self):
        left = self.compare()
        while self.peek() == ("op", "&&"):
            self.take()
            right = self.compare()
            left = right if truthy(left) else left
        return left

    def compare(self):
        left = self.unary()
        if self.peek() in (("op", "=="), ("op", "!=")):
            op = self.take()[1]
            right = self.unary()
            same = str(left).lower() == str(right).lower() if isinstance(left, str) or isinstance(right, str) \
                else left == right
            return same if op == "==" else not same
        return left

    def unary(self):
        if self.peek() == ("op", "!"):
            self.take()
            return not truthy(self.unary())
        return self.primary()

    def primary(self):
        kind, item = self.take()
        if kind in ("str", "num"):
            return item
        if (kind, item) == ("op", "("):
            result = self.either()
            self.take(")")
            return result
        if kind != "name":
            raise Stop(f"cannot read the expression {self.text!r}")
        if item in ("true", "false", "null"):
            return {"true": True, "false": False, "null": None}[item]
        if self.peek() == ("op", "("):
            self.take()
            args = []
            while self.peek() != ("op", ")"):
                args.append(self.either())
                if self.peek() == ("op", ","):
                    self.take()
            self.take(")")
            return self.call(item, args)
        node = self.context
        for part in item.split("."):
            if not isinstance(node, dict) or part not in node:
                if item.split(".")[0] in ("secrets", "vars", "env"):
                    return ""  # an unset secret or variable is empty, as on GitHub
                raise Stop(f"cannot evaluate {item!r} here (in {self.text!r})")
            node = node[part]
        return node

    def call(self, name, args):
        text = [str(a).lower() for a in args]
        functions = {
            "startsWith": lambda: text[0].startswith(text[1]),
            "endsWith": lambda: text[0].endswith(text[1]),
            "contains": lambda: text[1] in text[0],
            "success": lambda: self.status == "success",
            "failure": lambda: self.status == "failure",
            "cancelled": lambda: False,
            "always": lambda: True,
        }
        if name not in functions:
            raise Stop(f"cannot evaluate the function {name}() here (in {self.text!r})")
        return functions[name]()


def evaluate(text, context, status="success"):
    return Expression(text, context, status).value()


def condition(text, context, status):
    """A step's or job's if: (a bare expression, or one in ${{ }})."""
    if text is None:
        return status == "success"
    text = str(text).strip()
    m = re.fullmatch(r"\$\{\{(.*)\}\}", text, re.S)
    inner = m.group(1) if m else text
    # GitHub adds success() where the condition names no status function.
    if not re.search(r"\b(success|failure|always|cancelled)\(", inner):
        inner = f"success() && ({inner})"
    return truthy(evaluate(inner, context, status))


def expand(text, context):
    """${{ }} in a value, each replaced by its value."""
    def one(m):
        value = evaluate(m.group(1), context)
        return "" if value is None else ("true" if value is True else "false" if value is False else str(value))
    return re.sub(r"\$\{\{(.*?)\}\}", one, str(text))


# ---- the job's disk --------------------------------------------------------

class Disk:
    """An ext4 file system of its own for everything the job writes, its use
    read every second."""

    def __init__(self, folder, size_gb):
        self.image, self.mount = folder / "disk.img", folder / "disk"
        self.mount.mkdir(parents=True, exist_ok=True)
        self.image.unlink(missing_ok=True)
        with open(self.image, "wb") as f:
            f.truncate(size_gb << 30)
        run(["mke2fs", "-q", "-t", "ext4", "-m", "0", "-E", "lazy_itable_init=1,lazy_journal_init=1",
             str(self.image)])
        # In this namespace alone; the loop device frees itself with the mount,
        # and the file, already unlinked, with it: a run killed hard leaves
        # neither.
        run(["mount", "-o", "loop", str(self.image), str(self.mount)])
        self.image.unlink()
        self.empty = self.used()
        self.peak = 0
        self.done = threading.Event()
        threading.Thread(target=self.watch, daemon=True).start()

    def used(self):
        s = os.statvfs(self.mount)
        return (s.f_blocks - s.f_bfree) * s.f_frsize

    def watch(self):
        while not self.done.wait(1):
            self.peak = max(self.peak, self.used() - self.empty)

    def now(self):
        used = self.used() - self.empty
        self.peak = max(self.peak, used)
        return used


def gb(n):
    return f"{n / 1e9:.1f} GB"


def run(command, **kw):
    done = subprocess.run(command, capture_output=True, text=True, **kw)
    if done.returncode != 0:
        raise Stop(f"{shlex.join(map(str, command))} failed (exit {done.returncode}): "
                   f"{(done.stderr or done.stdout).strip()[-600:]}")
    return done.stdout


# ---- the job ---------------------------------------------------------------

def load_job(name, commit=None):
    """The job as the workflow has it: at the commit a job runs (the one it
    checks out), else as the work tree has it."""
    text = run(["git", "-C", str(ROOT), "show", f"{commit}:{WORKFLOW.relative_to(ROOT)}"]) if commit \
        else WORKFLOW.read_text()
    workflow = yaml.safe_load(text)
    jobs = workflow["jobs"]
    if name not in jobs:
        raise Stop(f"the workflow has no job {name!r} (it has {', '.join(jobs)})")
    job = jobs[name]
    if job.get("runs-on") not in HOSTED:
        raise Stop(f"job {name} runs on {job.get('runs-on')}, not on a Linux runner whose means are known here")
    defaults = (workflow.get("defaults") or {}).get("run") or {}
    job["defaults"] = {"run": {**defaults, **((job.get("defaults") or {}).get("run") or {})}}
    container = job.get("container")
    if isinstance(container, str):
        container = {"image": container}
    return job, container


def root_of(container):
    """The root a job runs in, as words: its container image's Debian
    release; or, for a job on the hosted image, the root that stands in for
    it, with its packages and its user's uid."""
    if container is None:
        return f"{HOSTED_RELEASE} hosted {','.join(HOSTED_PACKAGES)} {RUNNER_UID}"
    return f"{release_of(container['image'])} container"


def release_of(image):
    m = re.fullmatch(r"debian:([a-z]+)(?:-slim)?(?:@sha256:[0-9a-f]{64})?", image)
    if not m:
        raise Stop(f"the container image {image} is not a Debian release's")
    return m.group(1)


# podman refuses a run root (its sockets) longer than 50 characters, and the
# checkout's own path can be longer than that: the run root lives on a tmpfs
# of this namespace's own, over /dev/shm, which the host never sees and the
# namespace's end takes with it.
@functools.cache
def run_roots():
    run(["mount", "-t", "tmpfs", "-o", "mode=1777", "gh-job-run", "/dev/shm"])
    return Path("/dev/shm")


def podman_at(folder):
    """podman, with its storage (images and containers) in folder."""
    folder = Path(folder)
    return ["podman", "--root", str(folder / "storage"), "--runroot", str(run_roots() / folder.name),
            "--tmpdir", str(folder / "podman-tmp"), "--cgroup-manager", "cgroupfs", "--events-backend", "file",
            "--runtime", "runc"]


def import_root(podman, entry, container):
    """The job's image, from the root made for it: its name."""
    image = f"localhost/gh-job-{'-'.join(root_of(container).split()[:2])}:latest"
    run(podman + ["import", "--change", f"ENV PATH={IMAGE_PATH}", str(Path(entry) / "root.tar"), image])
    return image


def confinement(entry, options):
    """What GitHub's runner gives a job container: Docker's defaults, then
    the job's options."""
    return ["--cap-drop", "all", *[f"--cap-add={c}" for c in DOCKER_CAPABILITIES], *DOCKER_DEFAULTS,
            "--security-opt", f"seccomp={Path(entry) / 'seccomp.json'}", *options]


def options_of(container):
    return shlex.split((container or {}).get("options", "") or "")


def network_mode():
    """A network of the job's own, as GitHub gives each job container one:
    its loopback its own, the registries reached through user-mode NAT
    (slirp4netns), nothing of this machine's listening ports."""
    if shutil.which("slirp4netns"):
        return "slirp4netns", "a network of its own (slirp4netns)"
    return "host", "this machine's network (slirp4netns, for a network of its own, is not installed)"


def cpuset(wanted):
    """wanted of this process's CPUs (or all it has, where fewer), as
    podman's --cpuset-cpus takes them."""
    have = sorted(os.sched_getaffinity(0))
    return ",".join(map(str, have[:wanted])), min(wanted, len(have))


def parse_env_file(text):
    """GITHUB_ENV as the runner reads it (FileCommandManager.cs): NAME=VALUE
    where = comes before any <<, else NAME<<DELIMITER and the lines up to
    DELIMITER; blank lines are skipped and any other line fails the step."""
    values, lines = {}, text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    while lines:
        line = lines.pop(0).rstrip("\r")
        if not line:
            continue
        equals, heredoc = line.find("="), line.find("<<")
        if equals >= 0 and (heredoc < 0 or equals < heredoc):
            key, value = line.split("=", 1)
            if not key:
                raise Stop(f"GITHUB_ENV: invalid format {line!r}: the name is empty")
            values[key] = value
        elif heredoc >= 0:
            key, delimiter = line.split("<<", 1)
            if not key or not delimiter:
                raise Stop(f"GITHUB_ENV: invalid format {line!r}: the name and the delimiter must not be empty")
            value = []
            while lines and lines[0].rstrip("\r") != delimiter:
                value.append(lines.pop(0).rstrip("\r"))
            if not lines:
                raise Stop(f"GITHUB_ENV: invalid value: the delimiter {delimiter!r} is not found")
            lines.pop(0)
            values[key] = "\n".join(value)
        else:
            raise Stop(f"GITHUB_ENV: invalid format {line!r}")
    return values


def owner_of(host_job):
    """Who owns what checkout and download put in the workspace: root in a
    job container, where those actions run as root; the image's user on a
    host."""
    return f"{RUNNER_UID}:{RUNNER_UID}" if host_job else "0:0"


def default_shell(host_job):
    """The shell of a step that names none (ScriptHandler.cs): sh -e in a
    job container, whatever it has; on the hosted image, bash with sh's
    arguments."""
    return ["bash", "-e", "{0}"] if host_job else ["sh", "-e", "{0}"]


SHELLS = {"bash": ["bash", "--noprofile", "--norc", "-e", "-o", "pipefail", "{0}"], "sh": ["sh", "-e", "{0}"]}


def shell_of(step, job):
    """A step's shell: its own, else the defaults' (the workflow's under the
    job's), else the runner's default."""
    shell = step.get("shell") or ((job.get("defaults") or {}).get("run") or {}).get("shell")
    if shell is None:
        return default_shell(job.get("container") is None)
    if shell not in SHELLS:
        raise Stop(f"the shell {shell!r} is not one a Linux job has")
    return SHELLS[shell]


def drop_modes(folder):
    """Files as upload-artifact leaves them: in a zip without their modes,
    so downloaded, none executable."""
    for path in Path(folder).rglob("*"):
        path.chmod(0o755 if path.is_dir() else 0o644)


class Runner:
    def __init__(self, args):
        self.args, self.name = args, args.job
        self.commit = run(["git", "-C", str(ROOT), "rev-parse", "HEAD"]).strip()
        self.job, self.container = load_job(self.name, self.commit)
        self.host_job = self.container is None
        self.out = Path(args.out).resolve()
        self.artifacts = self.out / "artifacts"
        self.folder = self.out / self.name
        self.log = self.folder / "job.log"
        runs_on = self.job["runs-on"]
        self.means = HOSTED[runs_on]
        self.bound_gb = args.disk_bound if args.disk_bound is not None else self.means.disk_gb
        self.bound = (f"the bound of {self.bound_gb} GB set by TESSIVAR_GH_JOB_DISK_BOUND"
                      if args.disk_bound is not None else f"the {self.bound_gb} GB GitHub documents for {runs_on}")
        self.timeout = int(self.job.get("timeout-minutes", 360)) * 60
        # Where the job's work folder is inside, and who owns what the
        # runner puts there: root in a job container (checkout and
        # download run in it, as root), the hosted image's user on a host.
        self.work = HOST_WORK if self.host_job else CONTAINER_WORK
        self.owner = owner_of(self.host_job)
        name = REPOSITORY.split("/")[1]
        self.workspace = f"{self.work}/{name}/{name}"
        self.temp = f"{self.work}/_temp"
        commit, ref = self.commit, args.ref
        self.context = {
            "github": {"ref": ref, "ref_name": ref.rsplit("/", 1)[-1], "event_name": "push", "sha": commit,
                       "repository": REPOSITORY, "workspace": self.workspace, "token": "stand-in-token",
                       "event": {"repository": {"private": False}}},
            "runner": {"temp": self.temp, "os": "Linux"},
            "secrets": {}, "vars": {}, "env": {}, "matrix": {},
            "needs": {need: {"result": "success"} for need in self.needs()},
        }
        self.notes = []
        # What stand_ins() and start() find: the stand-in API's folder, a
        # job that wants the test authority, the CPUs it got.
        self.github, self.wants_tsa, self.cpus = None, False, None

    def needs(self):
        needs = self.job.get("needs") or []
        return [needs] if isinstance(needs, str) else needs

    def here(self, inside):
        """The path, on this machine, of a path inside the job's work folder."""
        return self.disk.mount / "w" / inside[len(self.work) + 1:]

    def podman(self, *words):
        """podman, with its storage on the job's disk."""
        return podman_at(self.disk.mount) + list(words)

    def stand_ins(self):
        """Secrets and variables a repository would have, where the job
        names them: a throw-away certificate, a time-stamping authority in
        the job's own network; and GitHub's API for a job that uses it."""
        text = yaml.safe_dump(self.job)
        said = []
        if "secrets.TESSIVAR_SIGN_PFX_BASE64" in text:
            folder = self.folder / "stand-in-certificate"
            folder.mkdir(parents=True, exist_ok=True)
            run(["openssl", "req", "-x509", "-newkey", "rsa:3072", "-sha256", "-days", "30", "-nodes",
                 "-subj", "/CN=Tessivar throw-away signing (gh-job)",
                 "-addext", "extendedKeyUsage=codeSigning", "-keyout", str(folder / "key.pem"),
                 "-out", str(folder / "cert.pem")])
            password = uuid.uuid4().hex
            run(["openssl", "pkcs12", "-export", "-inkey", str(folder / "key.pem"), "-in", str(folder / "cert.pem"),
                 "-out", str(folder / "codesign.pfx"), "-passout", f"pass:{password}"])
            self.context["secrets"]["TESSIVAR_SIGN_PFX_BASE64"] = base64.b64encode(
                (folder / "codesign.pfx").read_bytes()).decode()
            self.context["secrets"]["TESSIVAR_SIGN_PASSWORD"] = password
            said.append("secrets TESSIVAR_SIGN_PFX_BASE64 and TESSIVAR_SIGN_PASSWORD: a throw-away certificate")
            self.notes.append("the signing certificate is a throw-away one")
        if "vars.TESSIVAR_TIMESTAMP_URL" in text:
            self.wants_tsa = True
            self.notes.append("the time-stamping authorities are a test authority in the job's network")
        if "GH_TOKEN" in text:
            self.github = self.out / "github"
            self.github.mkdir(parents=True, exist_ok=True)
            run(["chown", "-R", owner_of(True), str(self.github)])
            said.append(f"GitHub's releases API: scripts/machinery/stand-ins/gh, its releases in {self.github}")
            self.notes.append("GitHub's releases API is a stand-in")
        for line in said:
            say(f"stand-in: {line}")

    def start_tsa(self):
        """The test authority, listening on the loopback of the job's own
        network, where a step's http://127.0.0.1 reaches it."""
        folder = self.folder / "tsa"
        folder.mkdir(parents=True, exist_ok=True)
        pid = run(self.podman("inspect", "--format", "{{.State.Pid}}", "job")).strip()
        self.tsa = subprocess.Popen(["nsenter", "-t", pid, "-n", sys.executable, str(ROOT / "tests/release/tsa.py"),
                                     str(folder)], stdout=subprocess.PIPE, stderr=open(folder / "tsa.log", "w"),
                                    text=True)
        port = self.tsa.stdout.readline().strip()
        if not port:
            raise Stop("the stand-in time-stamping authority did not start")
        url = f"http://127.0.0.1:{port}"
        self.context["vars"]["TESSIVAR_TIMESTAMP_URL"] = url
        self.context["vars"]["TESSIVAR_TIMESTAMP_FALLBACK_URL"] = url
        say(f"stand-in: variables TESSIVAR_TIMESTAMP_URL and _FALLBACK_URL: a test authority at {url}")

    def start(self):
        what = "the hosted image's stand-in" if self.host_job else self.container["image"]
        say(f"importing the image's root ({what}, made with mmdebstrap --variant=minbase)")
        image = import_root(self.podman(), self.args.root, self.container)
        work = self.disk.mount / "w"
        for folder in (work / "_temp/_github_home", work / "_temp/_runner_file_commands"):
            folder.mkdir(parents=True, exist_ok=True)
        self.here(self.workspace).mkdir(parents=True, exist_ok=True)
        run(["chown", "-R", self.owner, str(work)])
        options = options_of(self.container)
        registry = self.registry_environment()
        cpus, self.cpus = cpuset(self.means.cpus)
        if self.cpus < self.means.cpus:
            self.notes.append(f"{self.cpus} CPUs, not GitHub's {self.means.cpus}: this machine has no more")
        memory = f"{self.means.memory_gb}g"
        network, self.network = network_mode()
        mounts = ["-v", f"{work}:{self.work}"]
        if self.host_job:
            home = ["-e", "HOME=/home/runner", "--user", "runner"]
            if self.github:
                mounts += ["-v", f"{STAND_INS / 'gh'}:/usr/local/bin/gh:ro", "-v", f"{self.github}:/github-stand-in"]
        else:
            home = ["-e", "HOME=/github/home"]
            mounts += ["-v", f"{work}/_temp/_github_home:/github/home"]
        command = self.podman(
            "create", "--name", "job", "--workdir", self.workspace,
            "--network", network, "--cpuset-cpus", cpus, "--memory", memory, "--memory-swap", memory,
            *confinement(self.args.root, options),
            *home, "-e", "GITHUB_ACTIONS=true", "-e", "CI=true",
            *[w for k, v in registry.items() for w in ("-e", f"{k}={v}")],
            *mounts, "--entrypoint", "tail", image, "-f", "/dev/null")
        say(f"container: Docker's default capabilities and seccomp profile, options: "
            f"{shlex.join(options) if options else '(none)'}; {self.cpus} CPUs ({cpus}), {memory} of memory, "
            f"a disk of {self.bound_gb} GB; {self.network}")
        if any(o.startswith("apparmor=") for o in options):
            self.notes.append("AppArmor (this kernel has none: the option's effect is proven by reading)")
        run(command)
        run(self.podman("start", "job"))
        # This machine reaches its registries through its own certificate
        # authorities; GitHub's runner needs none of this.
        local = Path("/usr/local/share/ca-certificates")
        if any(local.glob("*.crt")):
            run(self.podman("exec", "--user", "root", "job", "mkdir", "-p", str(local)))
            run(self.podman("cp", f"{local}/.", f"job:{local}/"))
            if self.host_job:
                run(self.podman("exec", "--user", "root", "job", "update-ca-certificates"))
            say(f"this machine's registry environment passed in: its certificate authorities "
                f"({' '.join(p.name for p in sorted(local.glob('*.crt')))})"
                + (f", {', '.join(registry)}" if registry else ""))
        if self.wants_tsa:
            self.start_tsa()

    def memory_peak(self):
        """The container's memory peak, page cache included, as its cgroup
        counts it (v1 or v2); None where it cannot be read."""
        try:
            path = run(self.podman("inspect", "--format", "{{.State.CgroupPath}}", "job")).strip().lstrip("/")
        except Stop:
            return None
        for file in (Path("/sys/fs/cgroup/memory") / path / "memory.max_usage_in_bytes",
                     Path("/sys/fs/cgroup") / path / "memory.peak"):
            if file.exists():
                return int(file.read_text())
        return None

    @staticmethod
    def registry_environment():
        return {"NODE_EXTRA_CA_CERTS": "/etc/ssl/certs/ca-certificates.crt"} if os.environ.get(
            "NODE_EXTRA_CA_CERTS") else {}

    def step_env(self, step):
        """A step's environment as StepsRunner.cs makes it: the job's env:,
        then what earlier steps wrote to GITHUB_ENV over it, then the step's
        own env: over both; the runner's own variables last."""
        env = {key: expand(value, self.context) for key, value in (self.job.get("env") or {}).items()}
        env.update(self.exported)
        env.update({key: expand(value, self.context) for key, value in (step.get("env") or {}).items()})
        temp = f"{self.temp}/_runner_file_commands"
        files = {name: f"{temp}/{name.lower()}_{uuid.uuid4().hex}" for name in
                 ("GITHUB_ENV", "GITHUB_OUTPUT", "GITHUB_PATH", "GITHUB_STEP_SUMMARY")}
        for path in files.values():
            self.here(path).touch()
            run(["chown", self.owner, str(self.here(path))])
        env.update(files)
        env.update(GITHUB_WORKSPACE=self.workspace, GITHUB_REF=self.context["github"]["ref"],
                   GITHUB_REF_NAME=self.context["github"]["ref_name"], GITHUB_SHA=self.commit,
                   GITHUB_REPOSITORY=REPOSITORY, GITHUB_EVENT_NAME="push", GITHUB_JOB=self.name,
                   RUNNER_TEMP=self.temp, RUNNER_OS="Linux")
        if self.host_job and self.github:
            env["GH_STAND_IN"] = "/github-stand-in"
        if self.path_prefix:
            env["PATH"] = ":".join(self.path_prefix + [IMAGE_PATH])
        return env, files

    def read_files(self, files):
        """What the step wrote to GITHUB_ENV and GITHUB_PATH, for the steps
        after it; a malformed GITHUB_ENV stops (the step fails)."""
        self.exported.update(parse_env_file(self.here(files["GITHUB_ENV"]).read_text()))
        self.path_prefix = [p for p in reversed(self.here(files["GITHUB_PATH"]).read_text().splitlines()) if p] \
            + self.path_prefix

    def run_step(self, number, step, deadline):
        title = step.get("name") or step.get("uses") or (step.get("run") or "").splitlines()[0]
        uses = step.get("uses")
        if uses:
            action = uses.split("@")[0]
            handlers = {"actions/checkout": self.checkout, "actions/upload-artifact": self.upload,
                        "actions/download-artifact": self.download,
                        "actions/attest-build-provenance": self.attest}
            if action not in handlers:
                say(f"step {number} ({title}): SKIPPED: the action {uses} cannot run here")
                self.skipped.append(title)
                return True
            with_ = {k: expand(v, self.context) for k, v in (step.get("with") or {}).items()}
            handlers[action](with_)
            return True
        env, files = self.step_env(step)
        script = f"{self.temp}/{uuid.uuid4()}.sh"
        self.here(script).write_text(expand(step["run"], self.context))
        shell = [script if w == "{0}" else w for w in shell_of(step, self.job)]
        workdir = self.workspace + ("/" + step["working-directory"] if step.get("working-directory") else "")
        command = self.podman("exec", "-i", "--workdir", workdir,
                              *[w for k, v in env.items() for w in ("-e", f"{k}={v}")], "job", *shell)
        with open(self.log, "a") as log:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True, errors="replace")
            timer = threading.Timer(max(1, deadline - time.monotonic()), self.time_out, [process])
            timer.daemon = True
            timer.start()
            for line in process.stdout:
                sys.stdout.write(f"[{self.name}] {line}")
                log.write(line)
            code = process.wait()
            timer.cancel()
        if self.timed_out:
            raise Stop(f"the job ran past its timeout-minutes ({self.timeout // 60})")
        try:
            self.read_files(files)
        except Stop as why:
            say(f"step {number}: {why}")
            return False
        return code == 0

    def time_out(self, process):
        self.timed_out = True
        subprocess.run(self.podman("kill", "job"), capture_output=True)
        process.kill()

    def checkout(self, with_):
        # As actions/checkout does with git in the container: the commit alone
        # (fetch-depth 1 unless told), owned by whoever runs the steps.
        target = self.here(self.workspace)
        if target.exists():
            shutil.rmtree(target)
        target.parent.mkdir(parents=True, exist_ok=True)
        depth = str(with_.get("fetch-depth", "1"))
        clone = ["git", "clone", "--quiet", "--no-checkout"] + (["--depth", depth] if depth != "0" else [])
        run(clone + [f"file://{ROOT}", str(target)])
        sparse = [line for line in str(with_.get("sparse-checkout") or "").splitlines() if line.strip()]
        if sparse:
            cone = str(with_.get("sparse-checkout-cone-mode", "true")).lower() != "false"
            run(["git", "-C", str(target), "sparse-checkout", "set", "--cone" if cone else "--no-cone", *sparse])
        run(["git", "-C", str(target), "checkout", "--quiet", "--detach", self.commit])
        run(["chown", "-R", self.owner, str(target.parent)])
        history = "the whole history" if depth == "0" else f"depth {depth}"
        say(f"checked out {self.commit[:12]} at {self.workspace} ({history}"
            + (f", sparse: {' '.join(sparse)}" if sparse else "") + f", owned by {self.owner})")

    def upload(self, with_):
        name, path = with_["name"], with_["path"].strip()
        source = self.here(self.workspace) / path
        target = self.artifacts / name
        shutil.rmtree(target, ignore_errors=True)
        files = [p for p in source.rglob("*") if p.is_file()] if source.is_dir() else \
            [source] if source.is_file() else []
        if not files:
            behaviour = with_.get("if-no-files-found", "warn")
            if behaviour == "error":
                raise Stop(f"upload-artifact {name}: no files were found with the provided path: {path}")
            say(f"upload-artifact {name}: no files ({behaviour})")
            return
        base = source if source.is_dir() else source.parent
        for file in files:
            (target / file.relative_to(base)).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(file, target / file.relative_to(base))
        drop_modes(target)
        say(f"upload-artifact {name}: {len(files)} files, {gb(sum(f.stat().st_size for f in files))}, "
            f"to {target} (their modes dropped, as the artifact's zip drops them)")

    def download(self, with_):
        name = with_["name"]
        source = self.artifacts / name
        if not source.is_dir():
            raise Stop(f"download-artifact {name}: no such artifact (run the job that uploads it first)")
        target = self.here(self.workspace) / with_.get("path", ".")
        shutil.copytree(source, target, dirs_exist_ok=True)
        run(["chown", "-R", self.owner, str(target)])
        say(f"download-artifact {name}: {sum(1 for p in source.rglob('*') if p.is_file())} files "
            f"into {with_.get('path', '.')}")

    def attest(self, with_):
        # The attestation itself needs GitHub's identity token and its
        # signing service; what can be known here is what it would sign:
        # every subject path must match a file, as the action requires.
        base = self.here(self.workspace)
        subjects = []
        for pattern in str(with_.get("subject-path", "")).split():
            found = sorted(p for p in base.glob(pattern) if p.is_file())
            if not found:
                raise Stop(f"attest-build-provenance: no subject at {pattern}")
            subjects += found
        record = self.folder / "subjects.txt"
        record.write_text("".join(f"{hashlib.sha256(p.read_bytes()).hexdigest()}  {p.relative_to(base)}\n"
                                  for p in subjects))
        say(f"attest-build-provenance: {len(subjects)} subjects, their digests in {record}; "
            f"the attestation is not signed here")
        self.notes.append("attestations are not signed (their subjects are listed)")

    def concurrency_lock(self):
        """The job's concurrency group, held while it runs: a second job of
        the same group waits, as GitHub queues it."""
        concurrency = self.job.get("concurrency")
        if not concurrency:
            return None
        group = expand(concurrency["group"] if isinstance(concurrency, dict) else concurrency, self.context)
        folder = self.out / "concurrency"
        folder.mkdir(parents=True, exist_ok=True)
        lock = open(folder / re.sub(r"[^A-Za-z0-9._-]", "_", group), "w")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            say(f"concurrency group {group}: another run holds it; waiting")
            fcntl.flock(lock, fcntl.LOCK_EX)
        say(f"concurrency group {group}: held")
        return lock

    def go(self):
        self.exported, self.path_prefix, self.skipped, self.timed_out, self.tsa = {}, [], [], False, None
        if not condition(self.job.get("if"), self.context, "success"):
            say(f"job {self.name}: its if: is false for {self.context['github']['ref']}: not run")
            return 0
        # Before the job's folder is touched: a second run of the group
        # waits for the first to finish with it.
        lock = self.concurrency_lock()
        self.folder.mkdir(parents=True, exist_ok=True)
        self.log.write_text("")
        started = time.monotonic()
        deadline = started + self.timeout
        where = "the hosted image's stand-in" if self.host_job else f"container {self.container['image']}"
        say(f"job {self.name} of {WORKFLOW.relative_to(ROOT)} at {self.commit[:12]}, {self.context['github']['ref']}:"
            f" {self.job['runs-on']}, {where}, timeout {self.timeout // 60} min")
        if self.job.get("environment"):
            say(f"SKIPPED: the protection rules of the environment {self.job['environment']!r} "
                f"(reviewers, tag rule) cannot be applied here")
            self.skipped.append(f"environment {self.job['environment']}")
        self.disk = Disk(self.folder, self.bound_gb + 6)
        status, memory = "success", None
        try:
            self.stand_ins()
            self.start()
            steps = self.job["steps"]
            for number, step in enumerate(steps, 1):
                title = step.get("name") or step.get("uses") or step["run"].splitlines()[0]
                if not condition(step.get("if"), self.context, status):
                    say(f"step {number}/{len(steps)} ({title}): not run (if: {step.get('if', 'success()')})")
                    continue
                say(f"step {number}/{len(steps)}: {title}")
                begun = time.monotonic()
                ok = self.run_step(number, step, deadline)
                say(f"step {number}/{len(steps)} {'passed' if ok else 'FAILED'} in "
                    f"{time.monotonic() - begun:.0f} s; disk {gb(self.disk.now())}, peak {gb(self.disk.peak)}")
                if not ok:
                    status = "failure"
        except Stop as why:
            say(f"FAILED: {why}")
            status = "failure"
        finally:
            memory = self.memory_peak()
            self.disk.done.set()
            peak = max(self.disk.peak, self.disk.now())
            if self.tsa:
                self.tsa.kill()
            if lock:
                lock.close()
        seconds = time.monotonic() - started
        over = peak > self.bound_gb * 1e9
        not_here = self.skipped + self.notes
        say(f"job {self.name} {'passed' if status == 'success' and not over else 'FAILED'} in {seconds:.0f} s "
            f"(timeout-minutes {self.timeout // 60}) on {self.cpus or '?'} CPUs; peak disk {gb(peak)}, "
            f"{'over' if over else 'within'} {self.bound}; peak memory "
            f"{gb(memory) if memory is not None else 'unknown'} of {self.means.memory_gb} GB"
            + (f"; not as on GitHub here: {'; '.join(not_here)}" if not_here else ""))
        if over:
            say(f"FAILED: the job's disk peaked at {gb(peak)}, over {self.bound}")
        return 0 if status == "success" and not over else 1


def probe(args):
    """The job's container alone, as the runner starts it (with its options,
    or without them: --bare), this repository shared read-only at /repo, and
    one command run in it: its exit code. For the confinement check."""
    job, container = load_job(args.job)
    folder = Path(args.out).resolve() / f"probe-{args.job}{'-bare' if args.bare else ''}"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    podman = podman_at(folder)
    image = import_root(podman, args.root, container)
    options = [] if args.bare else options_of(container)
    say(f"probe: job {args.job}'s container, options: {shlex.join(options) if options else '(none)'}")
    done = subprocess.run(podman + ["run", "--rm", "--network", "none", *confinement(args.root, options),
                                    "-v", f"{ROOT}:/repo:ro", image, "bash", "-c", args.probe])
    shutil.rmtree(folder, ignore_errors=True)
    return done.returncode


def interrupted(number, frame):
    raise KeyboardInterrupt


def main():
    # unshare --fork ignores SIGINT and SIGTERM while it waits, and its child
    # (this process) inherits that: Ctrl+C and a kill must stop the job here,
    # the namespace's first process, whose end ends the container with it.
    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGTERM, interrupted)
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", help="a command to run in the job's container instead of the job")
    parser.add_argument("--bare", action="store_true", help="the probe's container without the job's options")
    parser.add_argument("job")
    parser.add_argument("--root-of", action="store_true")
    parser.add_argument("--root")
    parser.add_argument("--out")
    parser.add_argument("--ref", default="refs/heads/main")
    parser.add_argument("--disk-bound", type=int)
    args = parser.parse_args()
    try:
        if args.root_of:
            print(root_of(load_job(args.job)[1]))
            return 0
        return probe(args) if args.probe else Runner(args).go()
    except Stop as why:
        say(f"FAILED: {why}")
        return 1
    except KeyboardInterrupt:
        say("interrupted: the job's container and every process of it stop with this one")
        return 130


if __name__ == "__main__":
    sys.exit(main())
