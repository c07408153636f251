# The command by its name, as a new terminal finds it after the package is
# installed: its PATH is built anew from the registry (the system's, then the
# user's), not inherited from the runner. Run by the Windows jobs that
# install the package, with INSTALLED set by tests/msi/where.sh.
#
#   pwsh ./tests/msi/by-name.ps1 installed   the folder on the system PATH once;
#                                            `TessivarCommand start` by name exits 0
#   pwsh ./tests/msi/by-name.ps1 removed     the folder gone from PATH; the name not found
param([Parameter(Mandatory)][ValidateSet('installed', 'removed')][string]$State)
$ErrorActionPreference = 'Stop'

$system = [Environment]::GetEnvironmentVariable('Path', 'Machine')
$user = [Environment]::GetEnvironmentVariable('Path', 'User')
$folder = $env:INSTALLED.TrimEnd('\')
$entries = @($system -split ';' | Where-Object { $_.TrimEnd('\') -ieq $folder })
"the system PATH holds $folder $($entries.Count) time(s)"
$env:Path = (@($system, $user) | Where-Object { $_ }) -join ';'
Set-Location $env:SystemDrive\
$found = Get-Command TessivarCommand -CommandType Application -ErrorAction SilentlyContinue | Select-Object -First 1
if ($State -eq 'installed') {
  if ($entries.Count -ne 1) { throw "expected the folder on the system PATH once, found it $($entries.Count) times" }
  if (-not $found) { throw 'a new shell does not find TessivarCommand by name' }
  if ($found.Source -ine (Join-Path $folder 'TessivarCommand.exe')) { throw "TessivarCommand is $($found.Source), not the installed one" }
  $p = Start-Process TessivarCommand -ArgumentList start -Wait -PassThru
  if ($p.ExitCode -ne 0) { throw "TessivarCommand start, by name: exit code $($p.ExitCode)" }
  "TessivarCommand start, by name from a new shell: $($found.Source), exit code 0"
} else {
  if ($entries.Count -ne 0) { throw "the folder is still on the system PATH ($($entries.Count) times)" }
  if ($found) { throw "a new shell still finds TessivarCommand: $($found.Source)" }
  'TessivarCommand is gone from the system PATH, and no new shell finds it'
}
