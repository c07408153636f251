#!/usr/bin/env bash
# Two clean builds of the same sources, in different folders, give a
# byte-identical unsigned TessivarCommand.exe.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1 2; do
  cmake -S "$root" -B "$work/build-$n" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
  cmake --build "$work/build-$n" --target TessivarCommand >/dev/null || exit 1
done
a=$work/build-1/unsigned/TessivarCommand.exe b=$work/build-2/unsigned/TessivarCommand.exe
if cmp "$a" "$b"; then
  echo "ok      two clean builds are byte-identical ($(stat -c %s "$a") bytes, sha256 $(sha256sum <"$a" | cut -c1-16)…)"
else
  echo "FAILED  two clean builds differ"
  exit 1
fi
