#!/usr/bin/env bash
# Keeps the planted faults sharp between runs of scripts/faults: every patch
# in tests/harness/faults still applies to the sources as they are, every fault
# a case must catch (tests/harness/cases/cases.def) has a patch, and every patch is
# some case's to catch.
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"
faults=$root/tests/harness/faults
# The faults the cases must catch, one a line.
table=$("$root/tests/harness/cases/read") || { echo "FAILED  tests/harness/cases/read reads cases.def"; exit 1; }
must=$(cut -f6 <<<"$table" | tr ' ' '\n' | sed '/^$/d' | sort -u)
check "$([ -n "$must" ]; echo $?)" "cases.def names faults to catch: $(echo $must)"
for fault in $must; do
  check "$([ -f "$faults/$fault.patch" ]; echo $?)" "$fault, which a case must catch, has a patch"
done
for patch in "$faults"/*.patch; do
  fault=$(basename "$patch" .patch)
  check "$(grep -qx -- "$fault" <<<"$must"; echo $?)" "$fault.patch is a fault some case must catch"
  # Checked against the sources, never applied: the tree may be read-only.
  out=$(cd "$root" && GIT_CEILING_DIRECTORIES=$(dirname "$root") git apply --check --verbose "$patch" 2>&1)
  status=$?
  grep -q '^Skipped patch' <<<"$out" && status=1
  check "$status" "$fault.patch applies to the sources$([ "$status" -eq 0 ] || printf ': %s' "$(tail -n 2 <<<"$out" | tr '\n' ' ')")"
done
checks_done
