#!/usr/bin/env bash
# held.awk, which the MSI job on Windows and the MSI test here judge the
# installed program's hold with, accepts the watcher's lines for right holds
# (as Windows and Wine print them) and rejects a short hold, two holds and
# none.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
failures=0
# expected verdict (0 accept, 1 reject) | the watcher's lines
while IFS='|' read -r expected lines; do
  verdict=$(printf '%b\n' "$lines" | awk -v signals="$here/../../tools/signals.h" -f "$here/held.awk")
  code=$?
  if [ "$code" = "$expected" ]; then echo "ok      [$lines] -> $code ($verdict)"
  else echo "FAILED  [$lines] -> $code, not $expected ($verdict)"; failures=$((failures + 1)); fi
done <<'EOF_CASES'
0|   4016.4 ms  Tessivar_Now       gone, held 3999.2 ms\n   4020.2 ms  program exited with code 0
0|   4013.3 ms  Tessivar_Now       gone, held 4000.0 ms
0|   4213.3 ms  Tessivar_Now       gone, held 4002.7 ms (up to 4013.3 ms: polls were late)
0|   3704.0 ms  Tessivar_Now       gone, held 3704.0 ms (up to 4102.5 ms: polls were late)
1|   3016.4 ms  Tessivar_Now       gone, held 3000.1 ms
1|   8016.4 ms  Tessivar_Now       gone, held 8000.2 ms
1|   4016.4 ms  Tessivar_Now       gone, held 3999.2 ms\n   8020.4 ms  Tessivar_Now       gone, held 4000.1 ms
1|   4020.2 ms  program exited with code 0
1|
EOF_CASES
exit $((failures > 0))
