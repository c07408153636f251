# Installs the package manager's client pinned in winget-client.json, on a
# Windows runner whose own client is older than the manifest's schema: each
# download checked against its pinned SHA-256 before anything installs,
# the frameworks first, then the client; the client's folder put on PATH for
# the job's later steps; its version must be the pinned one. Any failure
# says why, and fails the job: a manifest must not be judged by a client
# that knows an older schema.
#
#   pwsh ./tests/release/install-winget-client.ps1
$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

$pin = Get-Content (Join-Path $PSScriptRoot 'winget-client.json') -Raw | ConvertFrom-Json
$before = try { (winget --version).Trim() } catch { 'none' }
"the image's winget: $before; installing $($pin.client)"
$folder = New-Item -ItemType Directory (Join-Path $env:RUNNER_TEMP 'winget-client') -Force
$paths = @()
foreach ($package in $pin.packages) {
  $download = Join-Path $folder (Split-Path -Leaf $package.url)
  try { Invoke-WebRequest -Uri $package.url -OutFile $download -UseBasicParsing }
  catch { throw "::error::cannot download $($package.name) from $($package.url): $_" }
  $hash = (Get-FileHash $download -Algorithm SHA256).Hash
  if ($hash -ne $package.sha256) {
    throw "::error::$($package.name): $($package.url) has SHA-256 $hash, not the pinned $($package.sha256) ($($package.manifest) at $($package.commit))"
  }
  "$($package.name): SHA-256 $hash, as pinned"
  if ($package.file) {
    $unpacked = Join-Path $folder ([IO.Path]::GetFileNameWithoutExtension($download))
    Expand-Archive $download -DestinationPath $unpacked -Force
    $download = Join-Path $unpacked $package.file
    if (-not (Test-Path $download)) { throw "::error::$($package.name): $($package.url) holds no $($package.file)" }
  }
  $paths += $download
}
$client, $frameworks = $paths[-1], $paths[0..($paths.Count - 2)]
try { Add-AppxPackage -Path $client -DependencyPath $frameworks -ForceApplicationShutdown }
catch { throw "::error::the client $($pin.client) did not install: $_" }
$aliases = Join-Path $env:LOCALAPPDATA 'Microsoft\WindowsApps'
$env:Path = "$aliases;$env:Path"
if ($env:GITHUB_PATH) { Add-Content -Path $env:GITHUB_PATH -Value $aliases }
$now = (winget --version).Trim()
if ($now -ne "v$($pin.client)") { throw "::error::winget is $now after the install, not the pinned v$($pin.client)" }
"winget $now installed, from $($pin.packages[-1].url)"
