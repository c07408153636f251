"""The rules of the package manager's manifest schema (1.10.0) for the fields
this project writes, as JSON Schema, written here from the schema's
published documentation: each field's type, the value sets, the patterns and
the lengths. A field this project does not write is refused, so a misspelt
name fails too. Beside them, the rules the community repository and the
client add that no schema says (the `project_problems` below).
"""
import sys
from pathlib import Path

from jsonschema import Draft7Validator

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "installer"))
from winget import ACCEPTED_MANIFEST_VERSIONS, ANY_FATAL_ERROR, CLIENT_KNOWS  # noqa: E402

# Shared pieces, as the documentation defines them.
_SEGMENT = r"[^\.\s\\/:\*\?\"<>\|\x01-\x1f]{1,32}"
_PART = r"(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])"
IDENTIFIER = {"type": "string", "pattern": rf"^{_SEGMENT}(\.{_SEGMENT}){{1,7}}$", "maxLength": 128}
VERSION = {"type": "string", "pattern": r"^[^\\/:\*\?\"<>\|\x01-\x1f]+$", "maxLength": 128}
MANIFEST_VERSION = {"type": "string", "pattern": rf"^{_PART}(\.{_PART}){{2}}$"}
LOCALE = {"type": "string", "pattern": r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$",
          "maxLength": 20}
URL = {"type": "string", "pattern": r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$", "maxLength": 2048}
GUID_OR_CODE = {"type": "string", "minLength": 1, "maxLength": 255}
RETURN_RESPONSES = [
    "packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse", "missingDependency",
    "diskFull", "insufficientMemory", "invalidParameter", "noNetwork", "contactSupport",
    "rebootRequiredToFinish", "rebootRequiredForInstall", "rebootInitiated", "cancelledByUser",
    "alreadyInstalled", "downgrade", "blockedByPolicy", "systemNotSupported", "custom"]


def _manifest(kind, properties, required):
    return {
        "type": "object",
        "additionalProperties": False,
        "required": ["PackageIdentifier", "PackageVersion", *required, "ManifestType", "ManifestVersion"],
        "properties": {
            "PackageIdentifier": IDENTIFIER,
            "PackageVersion": VERSION,
            **properties,
            "ManifestType": {"const": kind},
            "ManifestVersion": MANIFEST_VERSION,
        },
    }


SCHEMAS = {
    "version": _manifest("version", {"DefaultLocale": LOCALE}, ["DefaultLocale"]),
    "installer": _manifest("installer", {
        "InstallerType": {"enum": ["msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn",
                                   "pwa", "portable", "font"]},
        "Scope": {"enum": ["user", "machine"]},
        "InstallModes": {"type": "array", "uniqueItems": True, "maxItems": 3,
                         "items": {"enum": ["interactive", "silent", "silentWithProgress"]}},
        "UpgradeBehavior": {"enum": ["install", "uninstallPrevious", "deny"]},
        "Commands": {"type": "array", "uniqueItems": True, "maxItems": 16,
                     "items": {"type": "string", "minLength": 1, "maxLength": 40}},
        "ReleaseDate": {"type": "string", "pattern": r"^\d{4}-\d{2}-\d{2}$"},
        "ProductCode": GUID_OR_CODE,
        "AppsAndFeaturesEntries": {"type": "array", "maxItems": 128, "items": {
            "type": "object", "additionalProperties": False,
            "properties": {
                "DisplayName": {"type": "string", "minLength": 1, "maxLength": 256},
                "Publisher": {"type": "string", "minLength": 1, "maxLength": 256},
                "DisplayVersion": {"type": "string", "minLength": 1, "maxLength": 128},
                "ProductCode": GUID_OR_CODE,
                "UpgradeCode": GUID_OR_CODE,
            }}},
        "ExpectedReturnCodes": {"type": "array", "uniqueItems": True, "maxItems": 128, "items": {
            "type": "object", "additionalProperties": False,
            "required": ["InstallerReturnCode", "ReturnResponse"],
            "properties": {
                "InstallerReturnCode": {"type": "integer", "not": {"const": 0},
                                        "minimum": -2147483648, "maximum": 4294967295},
                "ReturnResponse": {"enum": RETURN_RESPONSES},
            }}},
        "Installers": {"type": "array", "minItems": 1, "maxItems": 1024, "items": {
            "type": "object", "additionalProperties": False,
            "required": ["Architecture", "InstallerUrl", "InstallerSha256"],
            "properties": {
                "Architecture": {"enum": ["x86", "x64", "arm", "arm64", "neutral"]},
                "InstallerUrl": URL,
                "InstallerSha256": {"type": "string", "pattern": r"^[A-Fa-f0-9]{64}$"},
            }}},
    }, ["Installers"]),
    "defaultLocale": _manifest("defaultLocale", {
        "PackageLocale": LOCALE,
        "Publisher": {"type": "string", "minLength": 2, "maxLength": 256},
        "PublisherUrl": URL,
        "PublisherSupportUrl": URL,
        "PackageName": {"type": "string", "minLength": 2, "maxLength": 256},
        "PackageUrl": URL,
        "License": {"type": "string", "minLength": 3, "maxLength": 512},
        "Copyright": {"type": "string", "minLength": 3, "maxLength": 512},
        "ShortDescription": {"type": "string", "minLength": 3, "maxLength": 256},
        "Moniker": {"type": "string", "pattern": r"^\S+$", "minLength": 1, "maxLength": 40},
        "ReleaseNotesUrl": URL,
    }, ["PackageLocale", "Publisher", "PackageName", "License", "ShortDescription"]),
}


def schema_problems(kind, fields):
    """What the schema refuses in one file's fields, a line each."""
    if kind not in SCHEMAS:
        return [f"ManifestType {kind!r} is none of {', '.join(SCHEMAS)}"]
    return [f"{'/'.join(map(str, error.absolute_path)) or 'the file'}: {error.message}"
            for error in sorted(Draft7Validator(SCHEMAS[kind]).iter_errors(fields), key=str)]


def project_problems(manifests):
    """What the community repository or the client would object to, though
    the schema allows it: an old schema version, a DisplayVersion that only
    repeats the version, a return code the client already knows for MSI
    packages, and 1603 (any fatal error) read as one cause of it: as
    installer/winget.py, which writes the manifest, has them."""
    problems = []
    for kind, fields in manifests.items():
        if fields.get("ManifestVersion") not in ACCEPTED_MANIFEST_VERSIONS:
            problems.append(f"{kind}: ManifestVersion {fields.get('ManifestVersion')} is not one the "
                            f"community repository accepts ({', '.join(ACCEPTED_MANIFEST_VERSIONS)})")
    installer = manifests.get("installer", {})
    version = manifests.get("version", {}).get("PackageVersion")
    for entry in installer.get("AppsAndFeaturesEntries", []):
        if entry.get("DisplayVersion") == version:
            problems.append(f"installer: DisplayVersion {version} repeats the package version")
    for code in installer.get("ExpectedReturnCodes", []):
        number = code.get("InstallerReturnCode")
        if number in CLIENT_KNOWS:
            problems.append(f"installer: return code {number} is one the client knows already "
                            f"({CLIENT_KNOWS[number]})")
        if number in ANY_FATAL_ERROR:
            problems.append(f"installer: return code {number} is any fatal error, not "
                            f"{code.get('ReturnResponse')}")
    return problems
