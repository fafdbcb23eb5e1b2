#!/usr/bin/env bash
# Builds and runs the setup runner benchmark under Wine: 20 instant EXE setups against 20 bare
# process starts, the longest gap between two setups and the idle CPU.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KBUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  "$root/scripts/build"
fi
cmake -S "$root" -B "$build" -DKBUILD_BENCH=ON >/dev/null
cmake --build "$build" --target SetupRunnerBench
export KNEED_DISPLAY=
out=$(mktemp)
# Output goes to a file: a pipe would be inherited by a fresh wineserver.
set +e
"$root/scripts/wine-run" "$(find "$build" -name SetupRunnerBench.exe | head -1)" >"$out" 2>&1
rc=$?
set -e
cat "$out"
rm -f "$out"
exit $rc
