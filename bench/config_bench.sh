#!/usr/bin/env bash
# Builds and runs the configuration benchmark under Wine: load and list by category for 200 and
# 2,000 programs in 20 categories, with the ratio of the times (target below 12).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KBUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  "$root/scripts/build"
fi
cmake -S "$root" -B "$build" -DKBUILD_BENCH=ON >/dev/null
cmake --build "$build" --target ConfigBench
export KNEED_DISPLAY=
out=$(mktemp)
# Output goes to a file: a pipe would be inherited by a fresh wineserver.
set +e
"$root/scripts/wine-run" "$(find "$build" -name ConfigBench.exe | head -1)" >"$out" 2>&1
rc=$?
set -e
cat "$out"
rm -f "$out"
exit $rc
