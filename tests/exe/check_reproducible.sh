#!/usr/bin/env bash
# Two clean builds of the same sources, in different folders, give a
# byte-identical unsigned TessivarCommand.exe; and a clean build of every
# program side by side, as the test command builds them, makes each shared
# output once (several targets making the same file race each other).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1 2; do
  cmake -S "$root" -B "$work/build-$n" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
done
# Side by side, every core's worth of jobs: where two targets make one file,
# they race here.
cmake --build "$work/build-1" --target TessivarCommand >"$work/build-1.log" 2>&1 &
one=$!
cmake --build "$work/build-2" -j "$(nproc)" >"$work/build-2.log" 2>&1
every=$?
wait "$one" || { tail -n 20 "$work/build-1.log"; echo "FAILED  a clean build of TessivarCommand"; exit 1; }
if [ "$every" != 0 ]; then
  tail -n 20 "$work/build-2.log"
  echo "FAILED  a clean build of every program, -j $(nproc)"
  exit 1
fi
status=0
a=$work/build-1/unsigned/TessivarCommand.exe b=$work/build-2/unsigned/TessivarCommand.exe
if cmp "$a" "$b"; then
  echo "ok      two clean builds are byte-identical ($(stat -c %s "$a") bytes, sha256 $(sha256sum <"$a" | cut -c1-16)…)"
else
  echo "FAILED  two clean builds differ"
  status=1
fi
renders=$(grep -c 'Rendering the icon' "$work/build-2.log")
if [ "$renders" = 1 ]; then
  echo "ok      a clean build of every program, -j $(nproc), renders the icon once"
else
  echo "FAILED  a clean build of every program, -j $(nproc), rendered the icon $renders times"
  status=1
fi
exit "$status"
