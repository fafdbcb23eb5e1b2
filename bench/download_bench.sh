#!/usr/bin/env bash
# Download throughput of CKHttpFileDownload (size and SHA-1 checked) against curl, from the loopback
# test server limited to 40 MB/s (a fast real link) and unlimited; unlimited also against a bare
# WinHTTP read loop on the same Wine (the platform's ceiling); then SHA-1 of the file by CKSignature
# against sha1sum. Targets: download ratio >= 0.9 at 40 MB/s, >= 0.9 of the ceiling unthrottled,
# hash ratio >= 0.5.
#   bench/download_bench.sh [size-in-MB, default 200]   (KBENCH_RUNS: repetitions, default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KBUILD_DIR:-$root/build}
mb=${1:-200}
runs=${KBENCH_RUNS:-3}
[ -f "$build/build.ninja" ] || "$root/scripts/build"
cmake -S "$root" -B "$build" -DKBUILD_BENCH=ON >/dev/null
cmake --build "$build" --target KDownloadBench KWinHttpCeiling -- -j2 >/dev/null
exe=$(find "$build" -name KDownloadBench.exe | head -1)
ceiling=$(find "$build" -name KWinHttpCeiling.exe | head -1)
export KWINEPREFIX=${KWINEPREFIX:-$build/wineprefix} WINEPREFIX=${KWINEPREFIX:-$build/wineprefix}
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pids:-}" ] && kill $pids 2>/dev/null || true' EXIT
mkdir -p "$work/site" "$work/out"
head -c $((mb * 1024 * 1024)) /dev/urandom >"$work/site/big.bin"
size=$(stat -c %s "$work/site/big.bin")
sha=$(sha1sum "$work/site/big.bin" | cut -d' ' -f1)
pids=""
start_server() { # rate port-file
  python3 "$root/tests/support/khttpserver.py" --root "$work/site" --rate "$1" --port-file "$2" --idle 900 &
  pids="$pids $!"
  for _ in $(seq 100); do [ -s "$2" ] && break; sleep 0.1; done
}
start_server 41943040 "$work/slow.port"
start_server 0 "$work/fast.port"
slow=$(cat "$work/slow.port"); fast=$(cat "$work/fast.port")
wineserver -p 2>/dev/null || true
"$root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 || true
winout=$("$root/scripts/wine-run" winepath -w "$work/out" 2>/dev/null | tr -d '\r')

measure_client() { # port
  rm -f "$work/out/bench.bin"
  "$root/scripts/wine-run" "$exe" download "http://127.0.0.1:$1/big.bin" "$size" "$sha" "$winout" \
    >"$work/client.txt" 2>"$work/client.err" || { cat "$work/client.err" >&2; exit 1; }
  tr -d '\r' <"$work/client.txt"
}
measure_curl() { # port
  curl -s -o "$work/curl.bin" -w '%{time_total}\n' "http://127.0.0.1:$1/big.bin"
}
measure_ceiling() { # port
  "$root/scripts/wine-run" "$ceiling" "http://127.0.0.1:$1/big.bin" "$size" >"$work/ceiling.txt" \
    2>"$work/ceiling.err" || { cat "$work/ceiling.err" >&2; exit 1; }
  tr -d '\r' <"$work/ceiling.txt"
}
# The machine is shared: every measurement is taken $runs times, the client and its reference in
# turn, and the best time of each counts.
best() { printf '%s\n' "$@" | sort -g | head -1; }
c_slow=(); u_slow=(); c_fast=(); u_fast=(); w_fast=()
for _ in $(seq "$runs"); do
  c_slow+=("$(measure_client "$slow")"); u_slow+=("$(measure_curl "$slow")")
  c_fast+=("$(measure_client "$fast")"); w_fast+=("$(measure_ceiling "$fast")"); u_fast+=("$(measure_curl "$fast")")
done
echo "client unthrottled (s): ${c_fast[*]}"
echo "bare WinHTTP loop  (s): ${w_fast[*]}"
c_slow=$(best "${c_slow[@]}"); u_slow=$(best "${u_slow[@]}")
c_fast=$(best "${c_fast[@]}"); u_fast=$(best "${u_fast[@]}"); w_fast=$(best "${w_fast[@]}")
winfile=$("$root/scripts/wine-run" winepath -w "$work/site/big.bin" 2>/dev/null | tr -d '\r')
h_k=$("$root/scripts/wine-run" "$exe" hash "$winfile" 2>/dev/null | tr -d '\r')
h_s=$( { /usr/bin/time -f '%e' sha1sum "$work/site/big.bin" >/dev/null; } 2>&1 )
python3 - "$size" "$c_slow" "$u_slow" "$c_fast" "$u_fast" "$h_k" "$h_s" "$w_fast" "$runs" <<'PY'
import sys
size, cs, us, cf, uf, hk, hs, wf = int(sys.argv[1]), *map(float, sys.argv[2:9])
mb = size / 1e6
print(f"file: {mb:.0f} MB, best of {sys.argv[9]} runs")
print(f"40 MB/s link : CKHttpFileDownload {mb/cs:7.1f} MB/s   curl {mb/us:7.1f} MB/s   ratio {us/cs:.2f} (target >= 0.9)")
print(f"unthrottled  : CKHttpFileDownload {mb/cf:7.1f} MB/s   curl {mb/uf:7.1f} MB/s   ratio {uf/cf:.2f} (reference)")
print(f"unthrottled  : CKHttpFileDownload {mb/cf:7.1f} MB/s   bare WinHTTP loop {mb/wf:7.1f} MB/s   client/ceiling {wf/cf:.2f} (target >= 0.9)")
print(f"SHA-1        : CKSignature {mb/hk:7.1f} MB/s   sha1sum {mb/max(hs,0.001):7.1f} MB/s   ratio {max(hs,0.001)/hk:.2f} (target >= 0.5)")
PY
wineserver -k 2>/dev/null || true
