#!/usr/bin/env bash
# Builds and runs the setup runner benchmark under Wine: 20 instant EXE setups against 20 bare
# process starts in alternating rounds (target: median ratio at most 1.3), the cost of the
# environment refresh, the longest gap between two setups and the idle CPU.
#   bench/setup_runner_bench.sh   (KBENCH_RUNS: rounds, default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KBUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  "$root/scripts/build"
fi
cmake -S "$root" -B "$build" -DKBUILD_BENCH=ON >/dev/null
cmake --build "$build" --target SetupRunnerBench >/dev/null
export KNEED_DISPLAY=
out=$(mktemp)
# Output goes to a file: a pipe would be inherited by a fresh wineserver.
set +e
"$root/scripts/wine-run" "$(find "$build" -name SetupRunnerBench.exe | head -1)" "${KBENCH_RUNS:-5}" >"$out" 2>&1
rc=$?
set -e
cat "$out"
rm -f "$out"
exit $rc
