#!/usr/bin/env bash
# The skin benchmark under Wine (with the prefix's Xvfb): demo skin load time and the repaint time of
# a 455x286 dialog with 20 skinned buttons, printed against their targets (150 ms; 4 ms wall).
set -euo pipefail
source "$(dirname "$0")/run_bench.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KBUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build"
cmake --build "$build" --target DemoMedia >/dev/null
run_bench KSkinBench "Z:$build/media/demo"
