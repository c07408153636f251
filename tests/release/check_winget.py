#!/usr/bin/env python3
"""The release's package-manager manifest: three well-formed YAML files in
winget's multi-file form, each with every field the client requires of its
kind and within the schema's rules (tests/release/winget_schema.py), with
nothing the community repository would send back, agreeing with each other,
and saying of the package what the package's own tables say (read with
msiinfo) and what its bytes hash to. The real validation is the client's
own, on Windows (the workflow's `winget validate`).

usage: check_winget.py <release folder>   (the MSI and the manifest's files)
"""
import hashlib
import re
import subprocess
import sys
from pathlib import Path

import yaml

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "installer"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from checks import check, checks_done  # noqa: E402
from winget import RESPONSES, documented_codes, installer_type, is_wix  # noqa: E402
from winget_schema import SCHEMAS, project_problems, schema_problems  # noqa: E402

# What the schema requires of each file, and of each entry of an installer
# file's Installers.
REQUIRED = {kind: schema["required"] for kind, schema in SCHEMAS.items()}
REQUIRED_OF_AN_INSTALLER = SCHEMAS["installer"]["properties"]["Installers"]["items"]["required"]

release = Path(sys.argv[1])

def load(path):
    """The file's fields, and its schema header, or None where it is no YAML map."""
    text = path.read_text(encoding="utf-8")
    header = re.search(r"^# yaml-language-server: \$schema=(\S+)$", text, re.M)
    try:
        fields = yaml.safe_load(text)
    except yaml.YAMLError as error:
        check(False, f"{path.name} is well-formed YAML: {error}")
        return None, None
    check(isinstance(fields, dict), f"{path.name} is well-formed YAML, a map of fields")
    return (fields if isinstance(fields, dict) else None), (header.group(1) if header else None)


msis = sorted(release.glob("*.msi"))
if len(msis) != 1:
    sys.exit(f"FAILED  {release} holds {len(msis)} packages, not 1")
msi = msis[0]
table = dict(line.split("\t", 1) for line in subprocess.run(
    ["msiinfo", "export", str(msi), "Property"], check=True, capture_output=True,
    text=True).stdout.splitlines()[3:] if "\t" in line)

# The three files, by kind, each with every required field and a schema
# header of its kind and version.
manifests = {}
for path in sorted(release.glob("*.yaml")):
    fields, header = load(path)
    if fields is None:
        continue
    kind = fields.get("ManifestType")
    missing = [f for f in REQUIRED.get(kind, ["ManifestType"]) if fields.get(f) in (None, "", [])]
    check(kind in REQUIRED and not missing, f"{path.name}: of kind {kind}, with every field it requires"
          + (f" (missing {', '.join(missing)})" if missing else ""))
    wanted = f"https://aka.ms/winget-manifest.{kind}.{fields.get('ManifestVersion')}.schema.json"
    check(header == wanted, f"{path.name}: its schema header is {wanted} ({header})")
    manifests[kind] = (path.name, fields)
check(sorted(manifests) == sorted(REQUIRED), f"one file of each kind: {', '.join(sorted(manifests))}")
if sorted(manifests) != sorted(REQUIRED):
    sys.exit(1)
version, installer, locale = (manifests[k][1] for k in ("version", "installer", "defaultLocale"))
identifier = version["PackageIdentifier"]
names = {manifests[k][0] for k in manifests}
expected_names = {f"{identifier}.yaml", f"{identifier}.installer.yaml",
                  f"{identifier}.locale.{version['DefaultLocale']}.yaml"}
check(names == expected_names, f"named as the client expects: {', '.join(sorted(expected_names))}")
for key in ("PackageIdentifier", "PackageVersion", "ManifestVersion"):
    values = {m[1].get(key) for m in manifests.values()}
    check(len(values) == 1, f"the three agree on {key} ({', '.join(map(str, values))})")
check(locale["PackageLocale"] == version["DefaultLocale"], "the default locale file is the version's DefaultLocale")

# The installer: one x86 package, per machine, the one beside it, of the
# type the community repository detects in it.
entries = installer["Installers"]
detected = installer_type(msi)
declared = installer.get("InstallerType") or entries[0].get("InstallerType")
check(len(entries) == 1 and all(e.get(f) for e in entries for f in REQUIRED_OF_AN_INSTALLER)
      and entries[0]["Architecture"] == "x86" and installer.get("Scope") == "machine",
      "one installer: x86, per machine, with its URL and hash")
check(declared == detected, f"InstallerType {declared} is the type detected in {msi.name}: {detected}")
# The detection rule, row by row: a table's name, a property's name or
# value, the Creating Application.
for names, values, app, wanted in [
    (["Property", "File"], {"ProductName": "Tessivar Command"}, "msitools 0.101", False),
    (["Property"], {"SecureCustomProperties": "WIX_UPGRADE_DETECTED"}, "msitools 0.101", True),
    (["Property", "WixFile"], {}, "msitools 0.101", True),
    (["Property"], {"WixUIMode": "1"}, "", True),
    (["Property"], {}, "Windows Installer XML Toolset (3.11)", True),
]:
    check(is_wix(names, values, app) == wanted, f"tables {names}, properties {values}, application {app!r}: "
                                                f"{'wix' if wanted else 'msi'}")
entry = entries[0]
digest = hashlib.sha256(msi.read_bytes()).hexdigest()
check(str(entry["InstallerSha256"]).lower() == digest,
      f"InstallerSha256 is the package's SHA-256 ({entry['InstallerSha256']}, {msi.name} has {digest.upper()})")
url = str(entry["InstallerUrl"])
check(re.fullmatch(rf"https://github\.com/[^/]+/[^/]+/releases/download/v{re.escape(table['ProductVersion'])}/"
                   + re.escape(msi.name), url) is not None,
      f"InstallerUrl is the package in the release of v{table['ProductVersion']} ({url})")
check("TessivarCommand" in installer.get("Commands", []), "Commands names TessivarCommand")

# What the package's own tables say.
arp = installer.get("AppsAndFeaturesEntries") or [{}]
for what, theirs, ours in [
        ("ProductCode", table["ProductCode"], installer.get("ProductCode")),
        ("the Apps & features entry's ProductCode", table["ProductCode"], arp[0].get("ProductCode")),
        ("UpgradeCode", table["UpgradeCode"], arp[0].get("UpgradeCode")),
        ("PackageVersion", table["ProductVersion"], version["PackageVersion"]),
        ("DisplayName", table["ProductName"], arp[0].get("DisplayName")),
        ("PackageName", table["ProductName"], locale["PackageName"]),
        ("the entry's Publisher", table["Manufacturer"], arp[0].get("Publisher")),
        ("Publisher", table["Manufacturer"], locale["Publisher"])]:
    check(str(ours) == theirs, f"{what} is the package's: {ours} (the package: {theirs})")

# The exit codes of an install that the users' README documents and the
# client does not read as this package means them: each once, and no other.
codes = [c.get("InstallerReturnCode") for c in installer.get("ExpectedReturnCodes", [])]
documented = [c for c in documented_codes() if c in RESPONSES]
check(sorted(codes) == sorted(documented),
      f"ExpectedReturnCodes has each code of our own mapping once: {codes} ({documented})")

# The schema's rules, and the community repository's beyond them.
fields = {kind: manifests[kind][1] for kind in manifests}
for kind, each in fields.items():
    problems = schema_problems(kind, each)
    check(not problems, f"{manifests[kind][0]}: within the schema's rules" + "".join(f"\n        {p}" for p in problems))
problems = project_problems(fields)
check(not problems, f"nothing the community repository would send back (ManifestVersion {version['ManifestVersion']})"
      + "".join(f"\n        {p}" for p in problems))
checks_done()
