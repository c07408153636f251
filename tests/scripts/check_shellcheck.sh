#!/usr/bin/env bash
# Every shell script of the project passes shellcheck at warning level,
# following what each sources. A script is a file under scripts/, tests/,
# resources/ or .ci/ that starts with a shell's #! line or names its shell
# in a shellcheck directive (the sourced ones), so a new script is checked
# without being listed anywhere. Each rule disabled is disabled beside the
# line, with its reason.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1
# shellcheck source=tests/check.sh
source tests/check.sh

scripts=()
while IFS= read -r -d '' file; do
  head -n 2 "$file" | grep -qE '^#!.*\b(ba)?sh\b|^# shellcheck shell=' && scripts+=("$file")
done < <(find scripts tests resources .ci -type f -not -name '*.md' -not -path '*/records/*' \
           -not -name '*.patch' -not -path '*/corpus/*' -print0 | sort -z)
[ ${#scripts[@]} -gt 0 ]
check $? "found the scripts: ${#scripts[@]}"
for file in "${scripts[@]}"; do
  # The sourced files are followed, as .shellcheckrc says.
  out=$(shellcheck --severity=warning "$file" 2>&1)
  check $? "$file${out:+:
$out}"
done
checks_done
