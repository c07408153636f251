# What the Windows jobs' MSI scripts share, dot-sourced by each: one msiexec
# run, and what an install or a removal leaves. INSTALLED and UNINSTALL are
# tests/msi/where.sh's.

# Invoke-Msiexec <arguments> <log> [expected exit codes]: msiexec, silent,
# with a verbose log; its exit code. Any other code shows the log's end and
# stops the script.
function Invoke-Msiexec {
  param([Parameter(Mandatory)][string]$Arguments, [Parameter(Mandatory)][string]$Log, [int[]]$Expect = @(0))
  $p = Start-Process msiexec -ArgumentList "$Arguments /qn /l*v `"$Log`"" -Wait -PassThru
  if ($Expect -notcontains $p.ExitCode) {
    Get-Content $Log -Tail 40
    throw "msiexec ${Arguments}: exit code $($p.ExitCode), not $($Expect -join ' or ')"
  }
  $p.ExitCode
}

# The Uninstall entry of a product code, or nothing.
function Get-UninstallEntry([Parameter(Mandatory)][string]$Code) {
  Get-ItemProperty "Registry::$env:UNINSTALL\$Code" -ErrorAction SilentlyContinue
}

function Show-Installed {
  Get-ChildItem $env:INSTALLED | Format-Table Name, Length, @{ n = 'Version'; e = { $_.VersionInfo.FileVersion } } | Out-String
}

# Nothing left of a product: its folder and its Uninstall entry gone.
function Assert-Removed([Parameter(Mandatory)][string]$Code) {
  if (Test-Path $env:INSTALLED) { throw "$env:INSTALLED is still there" }
  if (Get-UninstallEntry $Code) { throw "the Uninstall entry $Code is still there" }
}

# A product code as the build wrote it (msi-test\*.code).
function Read-Code([Parameter(Mandatory)][string]$File) { (Get-Content $File).Trim() }
