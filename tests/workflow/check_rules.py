#!/usr/bin/env python3
"""What the lint does not check in the Windows workflow, read with a YAML
parser: each rule a check of its own, then each rule seen to catch a fault
planted in a copy of the workflow.

    check_rules.py
"""
import re
import subprocess
import sys
from pathlib import Path

import yaml

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))
from checks import check, checks_done  # noqa: E402

WORKFLOW = ROOT / ".github/workflows/windows.yml"
SIGNING_STEP = "Sign, time-stamp and make the release"
# The jobs GitHub cannot run for a private repository: the ARM64 runner, the
# install from a release that needs a token to download, and provenance
# where the plan keeps no attestations.
SKIPPED_WHEN_PRIVATE = ("windows-arm", "winget-install", "provenance")


def load(text):
    # yaml reads "on:" as True; the rules never look at the triggers.
    return yaml.safe_load(text)


def steps(workflow):
    for name, job in workflow["jobs"].items():
        for step in job.get("steps", []):
            yield name, step


def strings(value):
    """Every string inside a parsed value."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for key, item in value.items():
            yield from strings(key)
            yield from strings(item)
    elif isinstance(value, list):
        for item in value:
            yield from strings(item)


def permissions(value):
    """A permissions value as {scope: access}; write-all as {"*": "write"}."""
    if value == "write-all":
        return {"*": "write"}
    return value if isinstance(value, dict) else {}


# Each rule: (title, function of (workflow, text) giving the faults found).
def pinned_actions(workflow, text):
    found = []
    for job, step in steps(workflow):
        uses = step.get("uses")
        if uses is None:
            continue
        # The version stands in the comment beside the commit: the one thing
        # the parser drops, read from the line itself.
        line = next((l for l in text.splitlines() if re.search(r"uses:\s*" + re.escape(uses) + r"(\s|$)", l)), "")
        if not re.fullmatch(r"[^@ ]+@[0-9a-f]{40}", uses) or not re.search(r"# v[0-9.]+\s*$", line):
            found.append(f"{job}: {uses}")
    return found


def pinned_images(workflow, text):
    found = []
    for name, job in workflow["jobs"].items():
        container = job.get("container")
        images = [container.get("image") if isinstance(container, dict) else container]
        images += [s.get("image") for s in (job.get("services") or {}).values()]
        found += [f"{name}: {image}" for image in images if image and not re.search(r"@sha256:[0-9a-f]{64}$", image)]
    return found


def checkout_without_credentials(workflow, text):
    return [job for job, step in steps(workflow)
            if str(step.get("uses", "")).startswith("actions/checkout@")
            and (step.get("with") or {}).get("persist-credentials") is not False]


def secrets_in_signing_step_only(workflow, text):
    found = []
    for name, job in workflow["jobs"].items():
        rest = {k: v for k, v in job.items() if k != "steps"}
        if any("secrets." in s for s in strings(rest)):
            found.append(f"{name}, outside its steps")
        found += [f"{name}: {step.get('name', step.get('uses', '?'))}" for step in job.get("steps", [])
                  if step.get("name") != SIGNING_STEP and any("secrets." in s for s in strings(step))]
    rest = {k: v for k, v in workflow.items() if k != "jobs"}
    if any("secrets." in s for s in strings(rest)):
        found.append("the workflow, outside its jobs")
    return found


def identity_token_in_provenance_only(workflow, text):
    places = [("the workflow", workflow.get("permissions"))]
    places += [(name, job.get("permissions")) for name, job in workflow["jobs"].items() if name != "provenance"]
    return [f"{where}: {scope}: write" for where, value in places
            for scope, access in permissions(value).items()
            if scope in ("id-token", "attestations", "*") and access == "write"]


def writes_in_publish_only(workflow, text):
    places = [("the workflow", workflow.get("permissions"))]
    places += [(name, job.get("permissions")) for name, job in workflow["jobs"].items() if name != "publish"]
    return [f"{where}: {scope}: write" for where, value in places
            for scope, access in permissions(value).items()
            if access == "write" and scope not in ("id-token", "attestations")]


def publish_after_verify_and_sign(workflow, text):
    publish = workflow["jobs"]["publish"]
    needs = publish.get("needs", [])
    needs = [needs] if isinstance(needs, str) else needs
    found = [f"does not wait for {job}" for job in ("verify", "sign") if job not in needs]
    condition = str(publish.get("if", ""))
    if "!cancelled()" not in condition or "!failure()" not in condition:
        found.append(f"may run after a failure: if: {condition}")
    return found


def verify_validates_the_signed_manifest(workflow, text):
    runs = [str(step.get("run", "")).strip() for step in workflow["jobs"]["verify"].get("steps", [])]
    return [] if "./tests/release/validate-manifest.ps1 release" in runs else ["verify has no such step"]


def private_skips(workflow, text):
    jobs = workflow["jobs"]
    found = [job for job in SKIPPED_WHEN_PRIVATE if "!github.event.repository.private" not in str(jobs[job].get("if", ""))]
    if not re.search(r"\|\|\s*vars\.TESSIVAR_ATTESTATIONS == 'true'", str(jobs["provenance"].get("if", ""))):
        found.append("provenance does not run in a private repository that keeps attestations")
    return found


def downgrade_message_is_the_packages(workflow, text):
    wxs = (ROOT / "installer/TessivarCommand.wxs").read_text()
    message = re.search(r'DowngradeErrorMessage="([^"]*)"', wxs).group(1)
    product = subprocess.run([str(ROOT / "scripts/lib/product"), "PRODUCT_NAME"], capture_output=True,
                             text=True, check=True).stdout.strip()
    message = message.replace("$(var.ProductName)", product)
    said = [job.get("env", {}).get("DOWNGRADE_REFUSAL") for job in workflow["jobs"].values()]
    return [] if message in said else [f"the package says: {message}"]


RULES = [
    ("every action is pinned to a commit, its version beside it", pinned_actions),
    ("every image is pinned by its digest", pinned_images),
    ("no checkout keeps the token in the work tree", checkout_without_credentials),
    ("secrets reach only the signing step", secrets_in_signing_step_only),
    ("the identity token and attestations are written only in provenance", identity_token_in_provenance_only),
    ("nothing but publish may write to the repository", writes_in_publish_only),
    ("publish waits for verify and sign, and never runs after a failure", publish_after_verify_and_sign),
    ("verify has winget validate the signed release's manifest", verify_validates_the_signed_manifest),
    ("what cannot run in a private repository is skipped there", private_skips),
    ("a downgrade is judged by the package's own message", downgrade_message_is_the_packages),
]
TITLE = {function: title for title, function in RULES}

# Each planted fault: the rule that must see it, and a change of the text.
PLANTED = [
    (pinned_actions, "a checkout by tag", lambda t: re.sub(r"actions/checkout@[0-9a-f]+", "actions/checkout@v7", t)),
    (pinned_actions, "a pin without its version", lambda t: t.replace(" # v7.0.1", "", 1)),
    (pinned_images, "an image by tag", lambda t: re.sub(r"@sha256:[0-9a-f]+", ":bookworm", t, count=1)),
    (checkout_without_credentials, "a checkout that keeps its token",
     lambda t: t.replace("persist-credentials: false", "persist-credentials: true", 1)),
    (secrets_in_signing_step_only, "a secret in another step",
     lambda t: t.replace("TAG: ${{ github.ref_name }}", "TAG: ${{ secrets.X }}", 1)),
    (identity_token_in_provenance_only, "the identity token in sign",
     lambda t: re.sub(r"(\n  sign:\n(?:.*\n)*?    permissions:\n      contents: read)", r"\1\n      id-token: write", t)),
    (identity_token_in_provenance_only, "attestations for the whole workflow",
     lambda t: t.replace("\npermissions:\n  contents: read", "\npermissions:\n  contents: read\n  attestations: write", 1)),
    (writes_in_publish_only, "a write in winget",
     lambda t: re.sub(r"(\n  winget:\n(?:.*\n)*?    runs-on: windows-2025)", r"\1\n    permissions:\n      contents: write", t)),
    (publish_after_verify_and_sign, "publish without verify",
     lambda t: t.replace("needs: [sign, verify, provenance]", "needs: [sign, provenance]", 1)),
    (publish_after_verify_and_sign, "publish after a failure",
     lambda t: t.replace("&& !cancelled() && !failure()", "&& !cancelled()", 1)),
    (verify_validates_the_signed_manifest, "no validation in verify",
     lambda t: re.sub(r"\n      - name: winget validates the signed release[^\n]*\n[^\n]*\n[^\n]*", "", t)),
    (private_skips, "provenance run in a private repository",
     lambda t: t.replace("(!github.event.repository.private", "(github.event.repository.private", 1)),
    (private_skips, "attestations never kept in private",
     lambda t: t.replace("vars.TESSIVAR_ATTESTATIONS == 'true'", "false", 1)),
    (private_skips, "winget-install run in a private repository",
     lambda t: re.sub(r"(\n  winget-install:\n(?:.*\n)*?    if: [^\n]*?) && !github\.event\.repository\.private", r"\1", t)),
    (downgrade_message_is_the_packages, "another downgrade message",
     lambda t: t.replace("already installed.", "already there.", 1)),
]

text = WORKFLOW.read_text()
workflow = load(text)
for title, rule in RULES:
    found = rule(workflow, text)
    check(not found, title + "".join(f"; not so: {f}" for f in found))

for rule, what, plant in PLANTED:
    title = TITLE[rule]
    planted = plant(text)
    check(planted != text and rule(load(planted), planted), f"{what} is seen: {title}")

# Everything bash or awk reads on Windows keeps LF there.
listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "scripts", ".ci", "*.sh", "*.awk"],
                        capture_output=True, text=True, check=True).stdout.split()
attrs = subprocess.run(["git", "-C", str(ROOT), "check-attr", "eol", "--", *listed],
                       capture_output=True, text=True, check=True).stdout.splitlines()
crlf = [line.split(":")[0] for line in attrs if not line.endswith(": lf")]
check(listed and not crlf, "every script keeps LF on a Windows checkout (.gitattributes)" +
      "".join(f"; not {f}" for f in crlf))
checks_done()
