#!/usr/bin/env python3
"""The workflow's release path, read with a YAML parser: two runs for one
tag sign and publish one at a time and neither is cancelled; publish goes
through scripts/lib/publish and nothing replaces a release file
(--clobber); every Windows job that runs the package manager first installs
the pinned client, which knows the manifest's schema; and msiexec runs only
through the MSI scripts. Each rule is a check of its own, then each is seen
to catch a fault planted in a copy of the workflow or the pin.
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


# Each rule: (title, function of (workflow, pin) giving the faults found).
def one_run_a_tag(workflow, pin):
    found = []
    for name in ("sign", "publish"):
        concurrency = workflow["jobs"][name].get("concurrency") or {}
        group = concurrency.get("group", "") if isinstance(concurrency, dict) else concurrency
        cancel = isinstance(concurrency, dict) and concurrency.get("cancel-in-progress", False)
        if "github.ref" not in group or cancel:
            found.append(f"{name}: no concurrency group per tag that cancels nothing")
    return found


def publish_through_the_script(workflow, pin):
    if any("scripts/lib/publish" in text for text in runs(workflow["jobs"]["publish"])):
        return []
    return ["publish does not go through scripts/lib/publish"]


def nothing_replaced(workflow, pin):
    return [f"{name}: --clobber replaces a published file" for name, job in workflow["jobs"].items()
            if any("--clobber" in text for text in runs(job))]


def msiexec_through_the_scripts(workflow, pin):
    return [f"{name}: runs msiexec itself, not through tests/msi's scripts" for name, job in workflow["jobs"].items()
            if any(re.search(r"\bmsiexec\b(?!\.ps1)", text) for text in runs(job))]


def client_before_winget(workflow, pin):
    found = []
    for name, job in workflow["jobs"].items():
        texts = runs(job)
        uses = [i for i, text in enumerate(texts) if re.search(r"^\s*winget |validate-manifest\.ps1", text, re.M)]
        installs = [i for i, text in enumerate(texts) if INSTALL_CLIENT in text]
        if uses and not (installs and installs[0] < uses[0]):
            found.append(f"{name}: uses winget without installing the pinned client first")
    return found


def bash_by_default(workflow, pin):
    if ((workflow.get("defaults") or {}).get("run") or {}).get("shell") == "bash":
        return []
    return ["the workflow's defaults do not name bash: a container step without shell: runs in sh"]


def client_knows_the_schema(workflow, pin):
    verdict, said = decide(pin["client"], MANIFEST_VERSION)
    if verdict == "validate":
        return []
    return [f"the pinned client {pin['client']} does not check every rule of schema {MANIFEST_VERSION}: {said}"]


def client_pinned(workflow, pin):
    found = []
    if f"/v{pin['client']}/" not in pin["packages"][-1]["url"]:
        found.append(f"the client's package is not the release of v{pin['client']}")
    for package in pin["packages"]:
        if not (re.fullmatch(r"https://github\.com/microsoft/[^/]+/releases/download/\S+", package["url"])
                and re.fullmatch(r"[0-9A-F]{64}", package["sha256"])
                and re.fullmatch(r"[0-9a-f]{40}", package["commit"]) and package["manifest"].startswith("manifests/")):
            found.append(f"{package['name']}: not pinned by a release URL, a SHA-256 and a manifest at a commit")
    return found


RULES = [
    ("sign and publish take one run of a tag at a time and cancel none", one_run_a_tag),
    ("publish goes through scripts/lib/publish", publish_through_the_script),
    ("no job replaces a published file", nothing_replaced),
    ("msiexec runs only through tests/msi's scripts", msiexec_through_the_scripts),
    ("every job that runs winget installs the pinned client first", client_before_winget),
    ("the workflow's steps run in bash by default", bash_by_default),
    (f"the pinned client checks every rule of schema {MANIFEST_VERSION}", client_knows_the_schema),
    ("the client and its packages are pinned by release, SHA-256 and commit", client_pinned),
]
TITLE = {function: title for title, function in RULES}

workflow = yaml.safe_load(WORKFLOW.read_text())
pin = json.loads(PIN.read_text())
for title, rule in RULES:
    found = rule(workflow, pin)
    check(not found, title + "".join(f"; not so: {f}" for f in found))


def plant(where, change):
    """A copy of the workflow or the pin, changed."""
    def planted():
        w, p = copy.deepcopy(workflow), copy.deepcopy(pin)
        change(w if where == "workflow" else p)
        return w, p
    return planted


def step_named(jobs, job, words):
    return next(s for s in jobs[job]["steps"] if words in (s.get("name") or ""))


# Each planted copy: (the rule that must see it, what was planted, the copy).
PLANTED = [
    (one_run_a_tag, "publish without a concurrency group",
     plant("workflow", lambda w: w["jobs"]["publish"].pop("concurrency"))),
    (one_run_a_tag, "sign cancelling the run before it",
     plant("workflow", lambda w: w["jobs"]["sign"]["concurrency"].update({"cancel-in-progress": True}))),
    (publish_through_the_script, "publish by its own gh calls",
     plant("workflow", lambda w: step_named(w["jobs"], "publish", "Attach").update(run="gh release upload \"$TAG\" ./*.zip"))),
    (nothing_replaced, "publish by gh release upload --clobber",
     plant("workflow", lambda w: step_named(w["jobs"], "publish", "Attach").update(
         run=step_named(w["jobs"], "publish", "Attach")["run"] + "\ngh release upload \"$TAG\" --clobber ./*.zip"))),
    (client_before_winget, "the winget job without the pinned client",
     plant("workflow", lambda w: w["jobs"]["winget"]["steps"].remove(step_named(w["jobs"], "winget", "pinned winget client")))),
    (client_before_winget, "winget-install installing before the client",
     plant("workflow", lambda w: w["jobs"]["winget-install"]["steps"].reverse())),
    (msiexec_through_the_scripts, "msiexec inline in the msi job",
     plant("workflow", lambda w: step_named(w["jobs"], "msi", "Install").update(
         run="Start-Process msiexec -ArgumentList '/i x.msi /qn' -Wait"))),
    (bash_by_default, "no shell in the workflow's defaults", plant("workflow", lambda w: w.pop("defaults"))),
    (client_knows_the_schema, "the image's 1.6 client pinned", plant("pin", lambda p: p.update(client="1.6.3482"))),
    (client_pinned, "a client of another release than its package's", plant("pin", lambda p: p.update(client="1.12.350"))),
    (client_pinned, "a hash that is no SHA-256", plant("pin", lambda p: p["packages"][0].update(sha256="abc"))),
]
for rule, what, planted in PLANTED:
    title = TITLE[rule]
    seen = rule(*planted())
    check(bool(seen), f"{what} is seen: {title}" + "".join(f"; {s}" for s in seen))
checks_done()
