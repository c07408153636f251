"""The rules of the package manager's manifest schema 1.10.0 for the fields
this project writes, field by field as the published JSON schemas have them
(microsoft/winget-cli, schemas/JSON/manifests/v1.10.0/, read at commits
b49f784e4b1d5bf2b8aa85dfbe3ba5d360b6be12 for manifest.installer.1.10.0.json
and 22d25b11307eeb206ffa9f7c7af4b086b23e72b5 for manifest.version and
manifest.defaultLocale): each field's types, value sets, patterns, lengths
and formats. Beside them, marked as the project's own, what no schema says:
a field this project does not write is refused (`additionalProperties`,
which the published schemas do not set), so a misspelt name fails too; and
the rules of `project_problems` below.
"""
import sys
from pathlib import Path

from jsonschema import Draft7Validator, FormatChecker

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "installer"))
from winget import ACCEPTED_MANIFEST_VERSIONS, ANY_FATAL_ERROR, CLIENT_KNOWS  # noqa: E402

# Shared pieces, as the schemas' definitions have them.
_SEGMENT = r"[^\.\s\\/:\*\?\"<>\|\x01-\x1f]{1,32}"
_PART = r"(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])"
IDENTIFIER = {"type": "string", "pattern": rf"^{_SEGMENT}(\.{_SEGMENT}){{1,7}}$", "maxLength": 128}
VERSION = {"type": "string", "pattern": r"^[^\\/:\*\?\"<>\|\x01-\x1f]+$", "maxLength": 128}
MANIFEST_VERSION = {"type": "string", "pattern": rf"^{_PART}(\.{_PART}){{2}}$"}
LOCALE = {"type": "string", "pattern": r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$",
          "maxLength": 20}
URL = {"type": ["string", "null"], "pattern": r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$", "maxLength": 2048}
PRODUCT_CODE = {"type": ["string", "null"], "minLength": 1, "maxLength": 255}
INSTALLER_TYPES = ["msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa", "portable"]
RETURN_RESPONSES = [
    "packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse", "missingDependency",
    "diskFull", "insufficientMemory", "invalidParameter", "noNetwork", "contactSupport",
    "rebootRequiredToFinish", "rebootRequiredForInstall", "rebootInitiated", "cancelledByUser",
    "alreadyInstalled", "downgrade", "blockedByPolicy", "systemNotSupported", "custom"]


def _text(low, high, null=True):
    return {"type": ["string", "null"] if null else "string", "minLength": low, "maxLength": high}


def _only_these(schema):
    """The project's own rule: no field but those named (the published
    schemas allow any)."""
    return {**schema, "additionalProperties": False}


def _manifest(kind, properties, required):
    return _only_these({
        "type": "object",
        "required": ["PackageIdentifier", "PackageVersion", *required, "ManifestType", "ManifestVersion"],
        "properties": {
            "PackageIdentifier": IDENTIFIER,
            "PackageVersion": VERSION,
            **properties,
            "ManifestType": {"type": "string", "const": kind},
            "ManifestVersion": MANIFEST_VERSION,
        },
    })


SCHEMAS = {
    "version": _manifest("version", {"DefaultLocale": LOCALE}, ["DefaultLocale"]),
    "installer": _manifest("installer", {
        "InstallerType": {"type": ["string", "null"], "enum": INSTALLER_TYPES},
        "Scope": {"type": ["string", "null"], "enum": ["user", "machine"]},
        "InstallModes": {"type": ["array", "null"], "uniqueItems": True, "maxItems": 3,
                         "items": {"type": "string", "enum": ["interactive", "silent", "silentWithProgress"]}},
        "UpgradeBehavior": {"type": ["string", "null"], "enum": ["install", "uninstallPrevious", "deny"]},
        "Commands": {"type": ["array", "null"], "uniqueItems": True, "maxItems": 16,
                     "items": {"type": "string", "minLength": 1, "maxLength": 40}},
        "ReleaseDate": {"type": ["string", "null"], "format": "date"},
        "ProductCode": PRODUCT_CODE,
        "AppsAndFeaturesEntries": {"type": ["array", "null"], "uniqueItems": True, "maxItems": 128,
                                   "items": _only_these({"type": "object", "properties": {
                                       "DisplayName": _text(1, 256),
                                       "Publisher": _text(1, 256),
                                       "DisplayVersion": _text(1, 128),
                                       "ProductCode": PRODUCT_CODE,
                                       "UpgradeCode": PRODUCT_CODE,
                                       "InstallerType": {"type": ["string", "null"], "enum": INSTALLER_TYPES},
                                   }})},
        "ExpectedReturnCodes": {"type": ["array", "null"], "maxItems": 128, "items": _only_these({
            "type": "object",
            "required": ["InstallerReturnCode", "ReturnResponse"],
            "properties": {
                "InstallerReturnCode": {"type": "integer", "not": {"enum": [0]},
                                        "minimum": -2147483648, "maximum": 4294967295},
                "ReturnResponse": {"type": "string", "enum": RETURN_RESPONSES},
                "ReturnResponseUrl": URL,
            }})},
        "Installers": {"type": "array", "minItems": 1, "maxItems": 1024, "items": _only_these({
            "type": "object",
            "required": ["Architecture", "InstallerUrl", "InstallerSha256"],
            "properties": {
                "Architecture": {"type": "string", "enum": ["x86", "x64", "arm", "arm64", "neutral"]},
                "InstallerType": {"type": ["string", "null"], "enum": INSTALLER_TYPES},
                "InstallerUrl": {"type": "string", "pattern": r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$", "maxLength": 2048},
                "InstallerSha256": {"type": "string", "pattern": r"^[A-Fa-f0-9]{64}$"},
            }})},
    }, ["Installers"]),
    "defaultLocale": _manifest("defaultLocale", {
        "PackageLocale": LOCALE,
        "Publisher": _text(2, 256, null=False),
        "PublisherUrl": URL,
        "PublisherSupportUrl": URL,
        "PackageName": _text(2, 256, null=False),
        "PackageUrl": URL,
        "License": _text(3, 512, null=False),
        "Copyright": _text(3, 512),
        "ShortDescription": _text(3, 256, null=False),
        "Moniker": _text(1, 40),
        "ReleaseNotesUrl": URL,
    }, ["PackageLocale", "Publisher", "PackageName", "License", "ShortDescription"]),
}


def schema_problems(kind, fields):
    """What the schema refuses in one file's fields, a line each."""
    if kind not in SCHEMAS:
        return [f"ManifestType {kind!r} is none of {', '.join(SCHEMAS)}"]
    return [f"{'/'.join(map(str, error.absolute_path)) or 'the file'}: {error.message}"
            for error in sorted(Draft7Validator(SCHEMAS[kind], format_checker=FormatChecker()).iter_errors(fields),
                                 key=str)]


def project_problems(manifests):
    """The project's own rules, which no schema has: a schema version the community repository accepts, a DisplayVersion that only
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
