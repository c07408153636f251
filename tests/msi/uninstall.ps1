# Uninstalls a product silently: nothing is left of it.
#
#   pwsh ./tests/msi/uninstall.ps1 <product code file>
param([Parameter(Mandatory)][string]$CodeFile)
$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'msiexec.ps1')

$code = Read-Code $CodeFile
Invoke-Msiexec "/x $code" uninstall.log | Out-Null
Assert-Removed $code
"uninstalled $code; nothing left"
