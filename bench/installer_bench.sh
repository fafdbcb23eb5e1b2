#!/usr/bin/env bash
# Software installer pipeline: four web programs whose downloads (throttled loopback server) and EXE
# setups (the setup fixture) each take about a second. Prints the total, the ideal pipelined time
# from the stage times of the same run, the sequential sum, and total/ideal (target <= 1.15).
#   bench/installer_bench.sh [runs, default 1]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KBUILD_DIR:-$root/build}
runs=${1:-1}
rate=2097152          # bytes per second: the package below downloads in about a second
setup_ms=1000
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
cmake -S "$root" -B "$build" -DKBUILD_BENCH=ON >/dev/null
cmake --build "$build" --target KInstallerBench KSetupFixture >/dev/null
exe=$(find "$build" -name KInstallerBench.exe | head -1)
fixture=$(find "$build" -name KSetupFixture.exe | head -1)
export KWINEPREFIX=${KWINEPREFIX:-$build/wineprefix} WINEPREFIX=${KWINEPREFIX:-$build/wineprefix}
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/site" "$work/installs"
# The fixture padded to one second's worth of bytes; trailing data does not stop an EXE from running.
cp "$fixture" "$work/site/setup0.exe"
pad=$((rate - $(stat -c %s "$fixture")))
[ "$pad" -gt 0 ] && head -c "$pad" /dev/urandom >>"$work/site/setup0.exe"
for i in 1 2 3; do cp "$work/site/setup0.exe" "$work/site/setup$i.exe"; done
size=$(stat -c %s "$work/site/setup0.exe")
sha=$(sha1sum "$work/site/setup0.exe" | cut -d' ' -f1)
python3 "$root/tests/support/khttpserver.py" --root "$work/site" --rate "$rate" --port-file "$work/port" --idle 900 &
pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
wineserver -p 2>/dev/null || true
"$root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 || true
wininstalls=$("$root/scripts/wine-run" winepath -w "$work/installs" 2>/dev/null | tr -d '\r')
echo "package: $size bytes at $rate bytes/s; setup: $setup_ms ms"
rc=0
for run in $(seq "$runs"); do
  echo "run $run:"
  # Output goes to a file: a pipe would be inherited by a fresh wineserver.
  set +e
  "$root/scripts/wine-run" "$exe" "$(cat "$work/port")" "$size" "$sha" "$setup_ms" "$wininstalls" \
    >"$work/out.txt" 2>&1
  r=$?
  set -e
  tr -d '\r' <"$work/out.txt"
  [ "$r" -eq 0 ] || rc=$r
done
wineserver -k 2>/dev/null || true
exit $rc
