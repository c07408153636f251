#!/usr/bin/env bash
# The harness's own table against the cases' records: the Windows workflow
# runs what the built harness lists, so it must list the cases CTest runs,
# each with the faults its record says it must catch.
#   check_case_list.sh <case>...   the cases CTest runs with the harness
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export TESSIVAR_ARCH=x86_64
# shellcheck source=scripts/lib/wine-env
source "$root/scripts/lib/wine-env"
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"
table=$("$WINE" "$windows_dir/TessivarE2E.exe" --list | tr -d '\r')
read_table=$("$root/tests/harness/cases/read" --list)
listed=$(cut -d' ' -f1 <<<"$table" | tr '\n' ' ')
check "$([ "$listed" = "$* " ]; echo $?)" "the harness lists the cases CTest runs: [$listed], CTest [$* ]"
check "$([ -n "$table" ] && [ "$table" = "$read_table" ]; echo $?)" \
  "the harness lists each case with the faults its record names$([ "$table" = "$read_table" ] ||
    printf ':\n%s' "$(diff <(echo "$table") <(echo "$read_table") | sed 's/^/        /')")"
checks_done
