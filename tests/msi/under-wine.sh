#!/usr/bin/env bash
# The installer package with a real msiexec (Wine's): silent install, upgrade
# in place, an earlier version refused, silent uninstall leaving nothing
# behind; in a 32-bit prefix (the i686 tier), where the installed program is
# also run and judged, and in a 64-bit prefix (the x86_64 tier), where the
# package lands where it does on the Windows runners: under Program Files
# (x86), its Uninstall entries under WOW6432Node (tests/msi/where.sh).
#
#   check_msi.sh prepare   on the host: build the packages into
#                          $TESSIVAR_BUILD/msi-test (wixl runs on the host)
#   check_msi.sh run       in Wine (for i686 in the guest, or here):
#                          install, upgrade, downgrade, uninstall
#
# Sourced environment: scripts/lib/wine-env for the tier's build (scripts/lib/e2e
# does that).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib/wine-env
source "$root/scripts/lib/wine-env"
work=$TESSIVAR_BUILD/msi-test
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"
product() { "$root/scripts/lib/product" "$1"; }

prepare() {
  set -e
  rm -rf "$work"
  mkdir -p "$work"/{current,later,earlier}
  local version a b c _ later earlier kind v
  version=$(product VERSION_TEXT)
  IFS=. read -r a b c _ <<<"$version"
  later=$a.$b.$((c + 1)).0
  if [ "$c" -gt 0 ]; then earlier=$a.$b.$((c - 1)).0
  elif [ "$b" -gt 0 ]; then earlier=$a.$((b - 1)).0.0
  else earlier=$((a - 1)).9.0.0; fi
  # The other versions' programs are built from the same sources with that
  # version in their version records, as a real later release would be. The
  # README is the same in all three: an upgrade must leave in place a file
  # that it did not change.
  # Every package holds the shipped 32-bit programs, whichever tier installs it.
  cp "$TESSIVAR_BUILD"/windows-i686/Tessivar{Command,Watch}.exe "$work/current/"
  local -A versions=([current]=$version [later]=$later [earlier]=$earlier)
  for kind in later earlier; do
    v=${versions[$kind]}
    echo "msi test: building the programs with version $v"
    "$root/scripts/lib/scratch" copy "$work/build-$kind"
    "$root/scripts/lib/scratch" version "$work/build-$kind" "$v"
    "$root/scripts/lib/scratch" build "$work/build-$kind" i686 TessivarCommandSigned TessivarWatchSigned
    cp "$work/build-$kind"/i686/Tessivar{Command,Watch}.exe "$work/$kind/"
  done
  for kind in current later earlier; do
    sed 's/$/\r/' "$root/docs/README-user.md" >"$work/$kind/README.txt"
    v=${versions[$kind]}
    "$root/scripts/lib/msi" "$work/$kind" "$work/$kind.msi" "$v" | tee "$work/$kind.made"
    echo "$v" >"$work/$kind.version"
    sed -n 's/.*product code \({[^}]*}\).*/\1/p' "$work/$kind.made" >"$work/$kind.code"
  done
}

# msiexec <args>...: runs Windows' msiexec through the watcher, which starts it
# (telling a launch the platform refused, and trying again) and prints its
# whole exit code (a Unix exit status keeps only the low byte). Prints the
# call and its exit code, and what the watcher said when there is none; sets
# $code, empty when msiexec did not run to an end.
msiexec() {
  local line=msiexec arg out
  for arg in "$@"; do
    case $arg in *[\ \\]*) line+=" \"$arg\"" ;; *) line+=" $arg" ;; esac
  done
  out=$("$WINE" "$windows_dir/TessivarWatch.exe" --run "$line" 2>&1 | tr -d '\r')
  code=$(sed -n 's/.*program exited with code \([0-9]*\)$/\1/p' <<<"$out")
  echo "        msiexec $* -> ${code:-no exit code}"
  grep -E '^launch of' <<<"$out" | sed 's/^/        /'
  [ -n "$code" ] || sed 's/^/        watcher: /' <<<"$out" | head -n 20
}
exits() { [ "$code" = "$1" ]; }  # exits <code>: msiexec gave exactly that

# reg_value <key> <value>: the value's data; nothing where reg finds no such
# key or value. A reg that answers neither (a process the platform did not
# run to its end) is asked again, three times at most, each try said; then
# the answer is "(reg did not answer)", which no check takes for a value or
# for its absence.
reg_value() {
  local out code try
  for try in 1 2 3; do
    code=0
    out=$("$WINE" reg query "$1" /v "$2" 2>&1 | tr -d '\r') || code=$?
    if [ "$code" = 0 ] && grep -q "REG_" <<<"$out"; then
      sed -n "s/^ *$2 *REG_[A-Z_]* *//p" <<<"$out"
      return
    fi
    grep -q '^reg: Unable to find the specified registry \(key\|value\)' <<<"$out" && return
    echo "        reg query $1 /v $2, try $try of 3: exit $code, $(head -n 3 <<<"$out" | tr '\n' ' ')" >&2
  done
  echo "(reg did not answer)"
}
uninstall_key() { reg_value "$UNINSTALL\\$1" "$2"; }  # uninstall_key <product code> <value>

# system_path: the system PATH's entries, a line each, as a new shell gets
# them. Empty entries are none: Wine leaves a ";" where it removed one.
system_path() {
  reg_value 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' PATH | tr ';' '\n' | grep -v '^$'
}
# path_holds_once: the system PATH holds the install folder exactly once.
path_holds_once() {
  [ "$(system_path | sed 's/\\$//' | grep -ixcF "$INSTALLED")" = 1 ]
}
# by_name: where a new shell in C:\ finds TessivarCommand.exe by its name,
# through PATH; nothing where it does not.
by_name() {
  "$WINE" cmd /c 'cd /d C:\ && for %i in (TessivarCommand.exe) do @echo found:%~$PATH:i' 2>/dev/null |
    tr -d '\r' | sed -n 's/^found://p'
}

same_files() {  # same_files <folder>: the installed files are that folder's
  local f
  for f in TessivarCommand.exe TessivarWatch.exe README.txt; do
    cmp -s "$1/$f" "$installed/$f" || return 1
  done
}

# file_version <exe>: its version record's file version (after the record's
# signature, 0xFEEF04BD, and its structure version: the two version words).
file_version() {
  local at
  at=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' "$1" | head -n 1 | cut -d: -f1)
  [ -n "$at" ] && od -An -tu2 -j $((at + 8)) -N 8 "$1" | awk '{ print $2 "." $1 "." $4 "." $3 }'
}
installed_versions() {  # installed_versions: the installed programs' versions, one line
  local f
  for f in TessivarCommand.exe TessivarWatch.exe; do
    printf '%s %s ' "$f" "$(file_version "$installed/$f" || echo none)"
  done
}

# What drive C: holds, but Windows Installer's cache and temporary files.
drive_c() {
  (cd "$WINEPREFIX/drive_c" && find . | grep -v -i -E '^\./windows/(installer|temp)|/temp(/|$)|\.log$' | sort)
}

# The packages' places and codes, read once: where this prefix's Windows puts
# a 32-bit package (as the Windows jobs read it), this tier's logs and lists
# (the packages are shared), and each package's product code.
locate() {
  [ -f "$work/current.msi" ] || { echo "FAILED  no packages in $work (under-wine.sh prepare)"; exit 1; }
  ensure_wine_prefix >/dev/null
  local windows=win32 key value
  [ "$TESSIVAR_ARCH" = x86_64 ] && windows=win64
  while IFS='=' read -r key value; do declare -g "$key=$value"; done < <("$root/tests/msi/where.sh" "$windows")
  installed=$("$WINE" winepath -u "$INSTALLED" | tr -d '\r')
  echo "        $windows: the files in $INSTALLED, the entries under $UNINSTALL"
  out=$work/$TESSIVAR_ARCH
  rm -rf "$out"
  mkdir -p "$out"
  current=$(cat "$work/current.code") later=$(cat "$work/later.code") earlier=$(cat "$work/earlier.code")
}

install_current() {
  local product company
  product=$(product PRODUCT_NAME)
  company=$(product COMPANY)
  msiexec /i "$(windows_path "$work/current.msi")" /qn /l*v "$(windows_path "$out/install.log")"
  exits 0; check $? "a silent install exits with 0 (${code:-none})"
  same_files "$work/current"; check $? "it puts the zip's three files, byte for byte, in $INSTALLED"
  echo "        installed: $(installed_versions)"
  [ "$(uninstall_key "$current" DisplayName)" = "$product" ] &&
    [ "$(uninstall_key "$current" DisplayVersion)" = "$(cat "$work/current.version")" ] &&
    [ "$(uninstall_key "$current" Publisher)" = "$company" ]
  check $? "the Uninstall entry $UNINSTALL\\$current: '$(uninstall_key "$current" DisplayName)'," \
           "version $(uninstall_key "$current" DisplayVersion), by '$(uninstall_key "$current" Publisher)'"
  [ "$(uninstall_key "$current" NoModify)" = 0x1 ] && [ "$(uninstall_key "$current" NoRepair)" = 0x1 ]
  check $? "and no Modify or Repair"
  system_path >"$out/path-installed.list"
  path_holds_once && diff <(cat "$out/path-before.list"; echo "$INSTALLED\\") "$out/path-installed.list" >/dev/null
  check $? "the system PATH gains the folder, once, at its end: $(tail -n 1 "$out/path-installed.list")"
  [ "$(by_name)" = "$INSTALLED\\TessivarCommand.exe" ]
  check $? "a new shell finds TessivarCommand by name: $(by_name)"
}

# The installed program, run from where it was installed and judged as every
# run of the harness is: beside twins. Only the 32-bit tier runs it.
run_installed() {
  local judged
  INSTALLED=$INSTALLED bash "$root/tests/msi/installed-holds.sh" "${harness_command[@]}" 2>&1 | tr -d '\r' >"$out/installed.log"
  judged=${PIPESTATUS[0]}
  sed 's/^/        /' "$out/installed.log"
  check "$judged" "the installed TessivarCommand.exe holds each name for 4000 ms, judged against twins"
}

upgrade() {
  local earlier_entry later_entry
  msiexec /i "$(windows_path "$work/later.msi")" /qn /l*v "$(windows_path "$out/upgrade.log")"
  exits 0; check $? "a later version installs over it silently (${code:-none})"
  echo "        installed: $(installed_versions)"
  same_files "$work/later" &&
    [ "$(installed_versions)" = "TessivarCommand.exe $(cat "$work/later.version") TessivarWatch.exe $(cat "$work/later.version") " ]
  check $? "and the folder holds the later package's files: its programs, version $(cat "$work/later.version"), and README.txt, which it did not change"
  earlier_entry=$(uninstall_key "$current" DisplayName)
  later_entry=$(uninstall_key "$later" DisplayVersion)
  [ -z "$earlier_entry" ] && [ "$later_entry" = "$(cat "$work/later.version")" ]
  check $? "one Uninstall entry remains, the later version's (${later_entry:-none}${earlier_entry:+; the earlier version is still listed: $earlier_entry})"
  path_holds_once && [ "$(by_name)" = "$INSTALLED\\TessivarCommand.exe" ]
  check $? "the system PATH holds the folder once after the upgrade ($(system_path | grep -ciF Tessivar) entries)"
}

downgrade() {
  msiexec /i "$(windows_path "$work/earlier.msi")" /qn /l*v "$(windows_path "$out/downgrade.log")"
  # 1603 is any fatal error: the refusal must be the package's downgrade rule.
  # (Wine's log has no message text; it shows the rule's property set.)
  exits 1603 && grep -q 'WIX_DOWNGRADE_DETECTED = {' "$out/downgrade.log"
  check $? "an earlier version is refused with 1603, as a detected downgrade (${code:-none})"
  same_files "$work/later" && [ -z "$(uninstall_key "$earlier" DisplayName)" ] &&
    [ "$(uninstall_key "$later" DisplayVersion)" = "$(cat "$work/later.version")" ]
  path_holds_once
  check $? "and changes nothing (the system PATH too)"
}

uninstall() {
  msiexec /x "$(windows_path "$work/later.msi")" /qn /l*v "$(windows_path "$out/uninstall.log")"
  exits 0; check $? "a silent uninstall exits with 0 (${code:-none})"
  [ ! -e "$installed" ]; check $? "it leaves no folder"
  [ -z "$(uninstall_key "$later" DisplayName)$(uninstall_key "$current" DisplayName)$(uninstall_key "$earlier" DisplayName)" ]
  check $? "and no Uninstall entry"
  system_path | diff "$out/path-before.list" - >"$out/path-left.diff" && [ -z "$(by_name)" ]
  check $? "the system PATH is as before the install, and no shell finds TessivarCommand by name$(sed 's/^/; /' "$out/path-left.diff" | tr -d '\n')"
  drive_c >"$out/after.list"
  diff "$out/before.list" "$out/after.list" >"$out/left.diff"
  check $? "drive C: holds what it held before the install ($(grep -c '^[<>]' "$out/left.diff") differences)"
  sed 's/^/        /' "$out/left.diff" | head -20
}

run() {
  locate
  drive_c >"$out/before.list"
  system_path >"$out/path-before.list"
  install_current
  [ "$TESSIVAR_ARCH" != i686 ] || run_installed
  upgrade
  downgrade
  uninstall
  exit $((failures > 0))
}

case ${1:-} in
  prepare) prepare ;;
  run) run ;;
  *) echo "usage: under-wine.sh prepare | run" >&2; exit 2 ;;
esac
