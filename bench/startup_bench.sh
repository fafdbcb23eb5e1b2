#!/usr/bin/env bash
# The start-up benchmark under Wine (with the prefix's Xvfb): CRInstaller2.exe on the demo medium until
# its main window is shown and idle, against a bare Win32 program that shows one window, in the same
# Wine and the same run, the two in turn; prints both medians and their ratio against the target 1.6.
#   bench/startup_bench.sh   (KBENCH_RUNS: runs of each, default 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KBUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build"
cmake -S "$root" -B "$build" -DKBUILD_BENCH=ON >/dev/null
cmake --build "$build" --target KStartupBench KBareWindow CRInstaller2 DemoMedia >/dev/null
export WINEPREFIX=${KWINEPREFIX:-$build/bench-prefix} WINEDEBUG=-all
"$root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 || true
"$root/scripts/xvfb-ensure" "$WINEPREFIX"
export DISPLAY=$(cat "$WINEPREFIX/.display")
# The prefix as on a typical PC: the .NET Framework 3.0 is installed.
wine reg add 'HKLM\Software\Microsoft\NET Framework Setup\NDP\v3.0\Setup' /v Version /t REG_SZ \
  /d 3.0.4506.30 /reg:32 /f >/dev/null 2>&1
runs=${KBENCH_RUNS:-15}
bench=$(find "$build" -name KStartupBench.exe | head -1)
bare=$(find "$build" -name KBareWindow.exe | head -1)
medium=$(mktemp -d)
cp -r "$build/media/demo/." "$medium/"
out=$(wine "$bench" "$runs" "Z:$medium" "Z:$bare" "Z:$build/CRInstaller2/CRInstaller2.exe" 2>&1 | tr -d '\r')
rm -rf "$medium"
wineserver -k 2>/dev/null || true
echo "$out" | grep -E "^(reference|program|ratio)" | sed "s/^reference/bare Win32 window :/; s/^program   /CRInstaller2.exe  :/" | grep -v ^ratio
ratio=$(echo "$out" | sed -n 's/^ratio //p')
[ -n "$ratio" ] || { echo "$out" >&2; exit 1; }
target=1.6
met=$(awk -v r="$ratio" -v t="$target" 'BEGIN { print (r <= t) ? "met" : "MISSED" }')
echo "ratio $ratio (target <= $target): $met"
