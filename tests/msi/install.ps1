# Installs a package silently, as a machine-wide install, and finds its
# files and the Uninstall entry of its product code.
#
#   pwsh ./tests/msi/install.ps1 <package.msi> <product code file>
param([Parameter(Mandatory)][string]$Package, [Parameter(Mandatory)][string]$CodeFile)
$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'msiexec.ps1')

$msi = (Get-Item $Package).FullName
$signature = Get-AuthenticodeSignature $msi
"signature: $($signature.Status) by $($signature.SignerCertificate.Subject)"
Invoke-Msiexec "/i `"$msi`"" install.log | Out-Null
Show-Installed
$code = Read-Code $CodeFile
$entry = Get-UninstallEntry $code
"Uninstall entry ${code}: $($entry.DisplayName) $($entry.DisplayVersion) by $($entry.Publisher)"
if ($entry.DisplayName -ne 'Tessivar Command') { throw "no Uninstall entry $code" }
