# winget validates the release's manifest (the three files in the folder
# given), on Windows, with the client install-winget-client.ps1 installed.
# Run by the workflow's `winget` job on the manifest of the tested build and
# by `verify` on the manifest of the signed release, before anything is
# published.
#
#   pwsh ./tests/release/validate-manifest.ps1 <folder with the release's *.yaml>
#
# What a client of this version checks of a manifest of this schema is
# tests/release/winget_client.py's to say: all its rules, and only then is
# the manifest judged; a client that would check only its own older schema's
# rules, or fail on the schema header, fails this, and says which.
param([Parameter(Mandatory)][string]$Release)
$ErrorActionPreference = 'Stop'

$client = (winget --version).Trim()
"winget $client"
$files = @(Get-ChildItem (Join-Path $Release '*.yaml'))
if ($files.Count -ne 3) { throw "expected the manifest's three files in $Release, found $($files.Count)" }
$line = Select-String -Path $files[0].FullName -Pattern '^ManifestVersion: "?([0-9.]+)"?$'
if (-not $line) { throw "$($files[0].Name) has no ManifestVersion" }
$schema = $line.Matches[0].Groups[1].Value
"the manifest's schema: $schema"
$decision = python (Join-Path $PSScriptRoot 'winget_client.py') $client $schema
$decided = $LASTEXITCODE
$decision
if ($decided -ne 0 -or $decision -notlike 'validate:*') { throw "winget $client cannot check every rule of schema ${schema}: $decision" }
New-Item -ItemType Directory manifest-to-validate -Force | Out-Null
Copy-Item $files manifest-to-validate
winget validate --manifest manifest-to-validate
if ($LASTEXITCODE -ne 0) { throw "winget validate: exit code $LASTEXITCODE" }
"the manifest of schema $schema is valid for winget $client"
