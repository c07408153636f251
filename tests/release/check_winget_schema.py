#!/usr/bin/env python3
"""The manifest's schema check rejects what it must: each wrong value below,
planted in a copy of the release's manifest, is refused for its reason, and
the manifest as made passes. A check that passed them would pass a manifest
the client or the community repository refuses.

usage: check_winget_schema.py <release folder>
"""
import copy
import sys
from pathlib import Path

import yaml

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from checks import check, checks_done  # noqa: E402
from winget_client import decide  # noqa: E402
from winget_schema import project_problems, schema_problems  # noqa: E402


def problems(manifests):
    found = [p for kind, fields in manifests.items() for p in schema_problems(kind, fields)]
    return found + project_problems(manifests)


def set_in(path, value):
    """A planting: the field at path (keys and indexes) set to value."""
    def plant(manifests):
        *parents, last = path
        node = manifests
        for key in parents:
            node = node[key]
        node[last] = value
    return plant


def rename(path, new):
    def plant(manifests):
        *parents, last = path
        node = manifests
        for key in parents:
            node = node[key]
        node[new] = node.pop(last)
    return plant


PLANTED = [
    # what, planting, words of the refusal
    ("a misspelt ReturnResponse",
     set_in(("installer", "ExpectedReturnCodes"), [{"InstallerReturnCode": 1625, "ReturnResponse": "blockedByPolicyy"}]),
     "'blockedByPolicyy' is not one of"),
    ("Scope: perMachine", set_in(("installer", "Scope"), "perMachine"), "'perMachine' is not one of"),
    ("a deprecated ManifestVersion", set_in(("version", "ManifestVersion"), "1.6.0"),
     "ManifestVersion 1.6.0 is not one the community repository accepts"),
    ("InstallerType font, which schema 1.10.0 does not list", set_in(("installer", "InstallerType"), "font"),
     "'font' is not one of"),
    ("InstallerType advancedInstaller, which schema 1.10.0 no longer lists",
     set_in(("installer", "InstallerType"), "advancedInstaller"), "'advancedInstaller' is not one of"),
    ("a ReleaseDate that is no date", set_in(("installer", "ReleaseDate"), "2027-13-02"), "is not a 'date'"),
    ("a DisplayVersion that repeats the version",
     lambda m: m["installer"]["AppsAndFeaturesEntries"][0].update(DisplayVersion=m["version"]["PackageVersion"]),
     "repeats the package version"),
    ("1603 read as a downgrade",
     set_in(("installer", "ExpectedReturnCodes"), [{"InstallerReturnCode": 1603, "ReturnResponse": "downgrade"}]),
     "1603 is any fatal error, not downgrade"),
    ("a code the client knows for MSI packages",
     set_in(("installer", "ExpectedReturnCodes"), [{"InstallerReturnCode": 3010, "ReturnResponse": "rebootRequiredToFinish"}]),
     "3010 is one the client knows already"),
    ("a misspelt field name", rename(("defaultLocale", "ShortDescription"), "ShortDescripton"),
     "Additional properties are not allowed ('ShortDescripton'"),
    ("an identifier of one segment", set_in(("version", "PackageIdentifier"), "TessivarCommand"),
     "does not match"),
    ("a hash that is not SHA-256's", set_in(("installer", "Installers", 0, "InstallerSha256"), "ABC123"),
     "does not match"),
    ("a Moniker of 41 characters", set_in(("defaultLocale", "Moniker"), "t" * 41), "is too long"),
]

release = Path(sys.argv[1])
manifests = {}
for path in sorted(release.glob("*.yaml")):
    fields = yaml.safe_load(path.read_text(encoding="utf-8"))
    manifests[fields["ManifestType"]] = fields
check(sorted(manifests) == ["defaultLocale", "installer", "version"], f"the three files: {', '.join(sorted(manifests))}")
found = problems(manifests)
check(not found, "the manifest as made passes" + "".join(f"\n        {p}" for p in found))
for what, plant, words in PLANTED:
    planted = copy.deepcopy(manifests)
    plant(planted)
    found = problems(planted)
    hit = [p for p in found if words in p]
    check(planted != manifests and bool(hit), f"{what} is refused: {hit[0] if hit else found or 'nothing found'}")

# What validate-manifest.ps1 makes of each client on Windows: a client from
# 1.10 on that is older than the schema cannot validate it; an older client
# checks its own schema's rules, and is told so, not refused.
schema = manifests["version"]["ManifestVersion"]
for client, verdict, words in [
    ("1.6.10121", "own rules", "against its own schema 1.6.0"),  # windows-2025's, as its logs report
    ("1.8.1911", "own rules", "against its own schema 1.7.0"),
    ("1.9.25200", "own rules", "against its own schema 1.9.0"),
    ("1.10.340", "validate", "checks all of its rules"),
    ("1.11.400", "validate", "checks all of its rules"),
]:
    got, text = decide(client, schema)
    check(got == verdict and words in text, f"winget {client} and schema {schema}: {got}: {text}")
got, text = decide("1.11.400", "1.12.0")
check(got == "refuse", f"winget 1.11.400 and schema 1.12.0: {got}: {text}")
checks_done()
