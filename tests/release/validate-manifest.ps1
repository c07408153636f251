# winget validates the release's manifest (the three files in the folder
# given), on Windows, with the client the image has. Run by the workflow's
# `winget` job on the manifest of the tested build and by `verify` on the
# manifest of the signed release, before anything is published.
#
#   pwsh tests/release/validate-manifest.ps1 <folder with the release's *.yaml>
#
# Clients 1.7 to 1.11 compare a manifest's schema header with the newest
# schema they know, and a newer one is a warning that fails `winget
# validate`: such a client cannot validate the schema installer/winget.py
# writes, and this says so plainly instead of failing on the warning.
param([Parameter(Mandatory)][string]$Release)
$ErrorActionPreference = 'Stop'

$client = (winget --version).Trim()
"winget $client"
$files = @(Get-ChildItem (Join-Path $Release '*.yaml'))
if ($files.Count -ne 3) { throw "expected the manifest's three files in $Release, found $($files.Count)" }
$line = Select-String -Path $files[0].FullName -Pattern '^ManifestVersion: "?([0-9.]+)"?$'
if (-not $line) { throw "$($files[0].Name) has no ManifestVersion" }
$schema = [version]$line.Matches[0].Groups[1].Value
$have = [version]($client -replace '^v', '' -replace '-.*$', '')
"the manifest's schema: $schema"
$known = [version]"$($have.Major).$($have.Minor)"
if ($have -ge [version]'1.7' -and $known -lt [version]"$($schema.Major).$($schema.Minor)" -and $have -lt [version]'1.12') {
  throw "winget $client cannot validate a manifest of schema $schema without a warning: it compares the " +
        "schema header with its own newest schema, older than $schema. Use an image with winget 1.10 or later " +
        "(or before 1.7), or change MANIFEST_VERSION in installer/winget.py to the schema this client knows."
}
New-Item -ItemType Directory manifest-to-validate -Force | Out-Null
Copy-Item $files manifest-to-validate
winget validate --manifest manifest-to-validate
if ($LASTEXITCODE -ne 0) { throw "winget validate: exit code $LASTEXITCODE" }
"the manifest of schema $schema is valid for winget $client"
