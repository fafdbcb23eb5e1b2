#!/usr/bin/env bash
# Builds and runs the XML benchmark under Wine: load and write of about 1 MB and 10 MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KBUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  "$root/scripts/build"
fi
cmake -S "$root" -B "$build" -DKBUILD_BENCH=ON >/dev/null
cmake --build "$build" --target KXmlBench
export KNEED_DISPLAY=
out=$(mktemp)
# Output goes to a file: a pipe would be inherited by a fresh wineserver.
set +e
"$root/scripts/wine-run" "$(find "$build" -name KXmlBench.exe | head -1)" >"$out" 2>&1
rc=$?
set -e
cat "$out"
rm -f "$out"
exit $rc
