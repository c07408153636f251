#!/usr/bin/env python3
"""What a package-manager client's `winget validate` checks of a manifest of
a given schema version, by the client's version, as its sources at their
tags show:
- from 1.10 on, the client compares the manifest's schema header with the
  newest schema it knows (SchemaHeader, in
  src/AppInstallerCommonCore/Manifest/YamlParser.cpp, first at v1.10), and a
  newer schema is a warning on which `winget validate` fails: it cannot
  validate such a manifest;
- before 1.10 there is no such comparison: a client older than the schema
  validates the manifest against its own newest schema, so it checks that
  schema's rules, not the manifest's.

    winget_client.py <client version> <manifest schema version>

prints one line, "validate: ..." or "own rules: ...", exits 0; or
"refuse: ...", exits 1. tests/release/validate-manifest.ps1 asks it on
Windows before it validates.
"""
import re
import sys

HEADER_CHECK_FROM = (1, 10)
# The manifest schemas published (microsoft/winget-pkgs,
# doc/manifest/schema/): a client knows the newest of them not newer than
# itself (a 1.8 client 1.7.0, a 1.11 client 1.10.0).
SCHEMA_VERSIONS = [(1, 0), (1, 1), (1, 2), (1, 4), (1, 5), (1, 6), (1, 7), (1, 9), (1, 10), (1, 12), (1, 28)]


def major_minor(text):
    m = re.match(r"v?(\d+)\.(\d+)", text.strip())
    if not m:
        raise ValueError(f"not a version: {text!r}")
    return int(m.group(1)), int(m.group(2))


def decide(client, schema):
    """(verdict, what to say) for a client version and a manifest schema."""
    have, wanted = major_minor(client), major_minor(schema)
    newest = max(v for v in SCHEMA_VERSIONS if v <= have)
    known = f"{newest[0]}.{newest[1]}.0"
    if newest >= wanted:
        return "validate", f"winget {client} knows schema {schema}: it checks all of its rules"
    if have >= HEADER_CHECK_FROM:
        return "refuse", (f"winget {client} compares the manifest's schema header with its own newest schema, "
                          f"{known}, older than {schema}, and fails on the warning: use a client of "
                          f"{wanted[0]}.{wanted[1]} or later, or a manifest schema this client knows")
    return "own rules", (f"winget {client} has no schema-header check and validates this {schema} manifest "
                         f"against its own schema {known}: the rules of {schema} that {known} lacks are not "
                         f"checked on Windows (tests/release/winget_schema.py checks the {schema} rules)")


if __name__ == "__main__":
    verdict, text = decide(sys.argv[1], sys.argv[2])
    print(f"{verdict}: {text}")
    sys.exit(1 if verdict == "refuse" else 0)
