# Upgrades the installed package to a later one: every file is there with
# the later version, and the later version's Uninstall entry is the only one.
#
#   pwsh ./tests/msi/upgrade.ps1 <later.msi> <later.version> <current.code> <later.code>
param([Parameter(Mandatory)][string]$Package, [Parameter(Mandatory)][string]$VersionFile,
      [Parameter(Mandatory)][string]$CurrentCodeFile, [Parameter(Mandatory)][string]$LaterCodeFile)
$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'msiexec.ps1')

$later = (Get-Content $VersionFile).Trim()
Invoke-Msiexec "/i `"$((Get-Item $Package).FullName)`"" upgrade.log | Out-Null
Show-Installed
foreach ($file in 'TessivarCommand.exe', 'TessivarWatch.exe', 'README.txt') {
  if (-not (Test-Path (Join-Path $env:INSTALLED $file))) { throw "$file is missing after the upgrade" }
}
foreach ($program in 'TessivarCommand.exe', 'TessivarWatch.exe') {
  $version = (Get-Item (Join-Path $env:INSTALLED $program)).VersionInfo.FileVersion
  if ($version -ne $later) { throw "$program is version $version after the upgrade, not $later" }
}
$old = Get-UninstallEntry (Read-Code $CurrentCodeFile)
$new = Get-UninstallEntry (Read-Code $LaterCodeFile)
if ($old -or $new.DisplayVersion -ne $later) { throw 'expected the later version''s Uninstall entry alone' }
"upgraded to $later"
