#!/usr/bin/env bash
# The reader of cases.def: the file as it is reads whole, and each way a
# record can be wrong fails, naming the line, instead of reading as
# something else.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/check.sh
source "$here/../../check.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

rows=$("$here/read")
check $? "cases.def reads: $(wc -l <<<"$rows") cases"
list=$("$here/read" --list) && table=$("$here/read" --table)
check "$([ "$(wc -l <<<"$list")" = "$(wc -l <<<"$table")" ]; echo $?)" "--list and --table give the same cases"

good='Case: one
Runs: harness
Function: CaseOne
Builds: x86_64 i686
Must-Catch: a b
 c

Case: two
Runs: msi
Builds: i686
Alone: yes'
printf '%s\n' "$good" >"$scratch/good.def"
got=$("$here/read" --rows "$scratch/good.def")
want=$(printf 'one\tharness\tCaseOne\tx86_64 i686\tno\ta b c\ntwo\tmsi\t\ti686\tyes\t')
check "$([ "$got" = "$want" ]; echo $?)" "a continuation adds its words; an absent field is empty, Alone no"
check "$([ "$("$here/read" --list "$scratch/good.def")" = "one a b c" ]; echo $?)" "--list: the harness's cases only"

# <what is planted>|<the reader's words>|<a sed script on the good file>
while IFS='|' read -r what words script; do
  sed "$script" "$scratch/good.def" >"$scratch/bad.def"
  out=$("$here/read" --rows "$scratch/bad.def" 2>&1)
  status=$?
  check "$([ "$status" != 0 ] && [[ $out == *"bad.def:"*"$words"* ]]; echo $?)" "$what fails: $out"
done <<'PLANTED'
a field misspelt|no such field: Must-catch|s/^Must-Catch/Must-catch/
a record that starts elsewhere|a record starts with Case|/^Case: two/d
a field twice|the field Builds twice|s/^Builds: i686/&\nBuilds: x86_64/
a case twice|the case one twice|s/^Case: two/Case: one/
Runs unknown|no such Runs: harnes|s/^Runs: harness/Runs: harnes/
a harness case without Function|Function goes with Runs harness|/^Function/d
a script case with Function|Function goes with Runs harness|s/^Runs: msi/&\nFunction: CaseTwo/
a build unknown|no such build: x86|s/^Builds: i686/Builds: x86/
a comma, read as a word before|not a word|s/^Must-Catch: a b/Must-Catch: a, b/
a quoted value|not a word|s/^Case: one/Case: "one"/
Alone neither yes nor no|Alone is yes or no|s/^Alone: yes/Alone: true/
a continuation with no field|a continuation line with no field above|1i\\ stray
a missing Builds|lacks Runs or Builds|/^Builds: i686/d
PLANTED
checks_done
