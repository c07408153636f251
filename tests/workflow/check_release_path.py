#!/usr/bin/env python3
"""The workflow's release path, read with a YAML parser: two runs for one
tag sign and publish one at a time and neither is cancelled; publish goes
through scripts/lib/publish and nothing replaces a release file
(--clobber); every Windows job that runs the package manager first installs
the pinned client, which knows the manifest's schema; and msiexec runs only
through the MSI scripts. Each rule is shown to catch a fault planted in a
copy of the workflow.
"""
import copy
import json
import re
import sys
from pathlib import Path

import yaml

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))
sys.path.insert(0, str(ROOT / "tests/release"))
sys.path.insert(0, str(ROOT / "installer"))
from checks import check, checks_done  # noqa: E402
from winget import MANIFEST_VERSION  # noqa: E402
from winget_client import decide  # noqa: E402

WORKFLOW = ROOT / ".github/workflows/windows.yml"
PIN = ROOT / "tests/release/winget-client.json"
INSTALL_CLIENT = "./tests/release/install-winget-client.ps1"


def runs(job):
    return [step.get("run", "") for step in job.get("steps", [])]


def serialized(job, name):
    concurrency = job.get("concurrency") or {}
    group = concurrency.get("group", "") if isinstance(concurrency, dict) else concurrency
    cancel = isinstance(concurrency, dict) and concurrency.get("cancel-in-progress", False)
    return ("github.ref" in group and not cancel) or f"{name}: no concurrency group per tag that cancels nothing"


def problems(workflow, pin):
    jobs = workflow["jobs"]
    found = []
    for name in ("sign", "publish"):
        verdict = serialized(jobs[name], name)
        if verdict is not True:
            found.append(verdict)
    if not any("scripts/lib/publish" in text for text in runs(jobs["publish"])):
        found.append("publish does not go through scripts/lib/publish")
    for name, job in jobs.items():
        texts = runs(job)
        if any("--clobber" in text for text in texts):
            found.append(f"{name}: --clobber replaces a published file")
        if any(re.search(r"\bmsiexec\b(?!\.ps1)", text) for text in texts):
            found.append(f"{name}: runs msiexec itself, not through tests/msi's scripts")
        uses = [i for i, text in enumerate(texts) if re.search(r"^\s*winget |validate-manifest\.ps1", text, re.M)]
        installs = [i for i, text in enumerate(texts) if INSTALL_CLIENT in text]
        if uses and not (installs and installs[0] < uses[0]):
            found.append(f"{name}: uses winget without installing the pinned client first")
    if ((workflow.get("defaults") or {}).get("run") or {}).get("shell") != "bash":
        found.append("the workflow's defaults do not name bash: a container step without shell: runs in sh")
    verdict, said = decide(pin["client"], MANIFEST_VERSION)
    if verdict != "validate":
        found.append(f"the pinned client {pin['client']} does not check every rule of schema {MANIFEST_VERSION}: {said}")
    if f"/v{pin['client']}/" not in pin["packages"][-1]["url"]:
        found.append(f"the client's package is not the release of v{pin['client']}")
    for package in pin["packages"]:
        if not (re.fullmatch(r"https://github\.com/microsoft/[^/]+/releases/download/\S+", package["url"])
                and re.fullmatch(r"[0-9A-F]{64}", package["sha256"])
                and re.fullmatch(r"[0-9a-f]{40}", package["commit"]) and package["manifest"].startswith("manifests/")):
            found.append(f"{package['name']}: not pinned by a release URL, a SHA-256 and a manifest at a commit")
    return found


workflow = yaml.safe_load(WORKFLOW.read_text())
pin = json.loads(PIN.read_text())
found = problems(workflow, pin)
check(not found, "the release path: sign and publish one run of a tag at a time, nothing replaced, the pinned "
                 "client before winget, msiexec only through the MSI scripts" + "".join(f"; {p}" for p in found))


def plant(where, change):
    """A copy of the workflow or the pin, changed."""
    def planted():
        w, p = copy.deepcopy(workflow), copy.deepcopy(pin)
        change(w if where == "workflow" else p)
        return w, p
    return planted


def step_named(jobs, job, words):
    return next(s for s in jobs[job]["steps"] if words in (s.get("name") or ""))


PLANTED = [
    ("publish without a concurrency group", plant("workflow", lambda w: w["jobs"]["publish"].pop("concurrency")),
     "publish: no concurrency group"),
    ("sign cancelling the run before it", plant("workflow", lambda w: w["jobs"]["sign"]["concurrency"].update(
        {"cancel-in-progress": True})), "sign: no concurrency group"),
    ("publish by gh release upload --clobber", plant("workflow", lambda w: step_named(
        w["jobs"], "publish", "Attach").update(run="gh release upload \"$TAG\" --clobber ./*.zip")), "--clobber"),
    ("the winget job without the pinned client", plant("workflow", lambda w: w["jobs"]["winget"]["steps"].remove(
        step_named(w["jobs"], "winget", "pinned winget client"))), "winget: uses winget without"),
    ("winget-install installing before the client", plant("workflow", lambda w: w["jobs"]["winget-install"][
        "steps"].reverse()), "winget-install: uses winget without"),
    ("msiexec inline in the msi job", plant("workflow", lambda w: step_named(w["jobs"], "msi", "Install").update(
        run="Start-Process msiexec -ArgumentList '/i x.msi /qn' -Wait")), "msi: runs msiexec itself"),
    ("no shell in the workflow's defaults", plant("workflow", lambda w: w.pop("defaults")), "defaults do not name bash"),
    ("the image's 1.6 client pinned", plant("pin", lambda p: p.update(client="1.6.3482")),
     "does not check every rule of schema"),
    ("a client of another release than its package's", plant("pin", lambda p: p.update(client="1.12.350")),
     "is not the release of"),
    ("a hash that is no SHA-256", plant("pin", lambda p: p["packages"][0].update(sha256="abc")), "not pinned by"),
]
for what, planted, words in PLANTED:
    seen = problems(*planted())
    check(any(words in p for p in seen), f"the release path's rules see {what}: {'; '.join(seen) or 'nothing'}")
checks_done()
