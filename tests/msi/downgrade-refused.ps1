# An earlier package over a later one is refused with the package's own
# message (DOWNGRADE_REFUSAL; exit 1603 alone is any fatal error) and
# changes nothing: the installed files' bytes, and no entry of its own.
#
#   pwsh ./tests/msi/downgrade-refused.ps1 <earlier.msi> <earlier.code>
param([Parameter(Mandatory)][string]$Package, [Parameter(Mandatory)][string]$CodeFile)
$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'msiexec.ps1')

function Get-Files { Get-ChildItem $env:INSTALLED | Get-FileHash | ForEach-Object { "$($_.Hash) $(Split-Path -Leaf $_.Path)" } }
$before = Get-Files
Invoke-Msiexec "/i `"$((Get-Item $Package).FullName)`"" downgrade.log -Expect 1603 | Out-Null
$refusal = $env:DOWNGRADE_REFUSAL
if (-not $refusal) { throw 'DOWNGRADE_REFUSAL is not set' }
if (-not (Select-String -Path downgrade.log -SimpleMatch $refusal -Quiet)) {
  Get-Content downgrade.log -Tail 40
  throw "exit 1603, but the log lacks the package's refusal '$refusal'"
}
if (Compare-Object $before (Get-Files)) { throw 'the refused downgrade changed the installed files' }
if (Get-UninstallEntry (Read-Code $CodeFile)) { throw 'the refused downgrade left an Uninstall entry' }
'the earlier version was refused with the package''s message, and nothing changed'
