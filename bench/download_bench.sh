#!/usr/bin/env bash
# Download throughput of CKHttpFileDownload (size and SHA-1 checked) against curl, from the loopback
# test server limited to 40 MB/s (a fast real link) and unlimited; unlimited also against a bare
# WinHTTP read loop on the same Wine (the platform's ceiling), the client and the loop in turn; then
# SHA-1 of the file by CKSignature against sha1sum. Loopback speed under Wine is bimodal, so each
# comparison prints both medians and both bests, and the ratio of each.
# Targets: download ratio >= 0.9 at 40 MB/s, client/ceiling >= 0.9 unthrottled (median and best),
# hash ratio >= 0.5.
#   bench/download_bench.sh [size-in-MB, default 200]   (KBENCH_RUNS: repetitions, default 9)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KBUILD_DIR:-$root/build}
mb=${1:-200}
runs=${KBENCH_RUNS:-9}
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
# turn (the order swapped every run, so that neither always goes first).
c_slow=(); u_slow=(); c_fast=(); u_fast=(); w_fast=()
for i in $(seq "$runs"); do
  if [ $((i % 2)) -eq 1 ]; then
    c_fast+=("$(measure_client "$fast")"); w_fast+=("$(measure_ceiling "$fast")")
    c_slow+=("$(measure_client "$slow")"); u_slow+=("$(measure_curl "$slow")")
  else
    w_fast+=("$(measure_ceiling "$fast")"); c_fast+=("$(measure_client "$fast")")
    u_slow+=("$(measure_curl "$slow")"); c_slow+=("$(measure_client "$slow")")
  fi
  u_fast+=("$(measure_curl "$fast")")
done
winfile=$("$root/scripts/wine-run" winepath -w "$work/site/big.bin" 2>/dev/null | tr -d '\r')
h_k=$("$root/scripts/wine-run" "$exe" hash "$winfile" 2>/dev/null | tr -d '\r')
h_s=$( { /usr/bin/time -f '%e' sha1sum "$work/site/big.bin" >/dev/null; } 2>&1 )
python3 - "$size" "$runs" "$h_k" "$h_s" "${c_slow[*]}" "${u_slow[*]}" "${c_fast[*]}" "${u_fast[*]}" "${w_fast[*]}" <<'PY'
import statistics, sys
size, runs, hk, hs = int(sys.argv[1]), sys.argv[2], float(sys.argv[3]), max(float(sys.argv[4]), 0.001)
cs, us, cf, uf, wf = ([float(x) for x in a.split()] for a in sys.argv[5:10])
mb = size / 1e6
met = lambda ok: "met" if ok else "MISSED"
print(f"file: {mb:.0f} MB, {runs} runs of each, in turn")
def compare(title, client, reference, name, target):
    line = lambda t: " ".join(f"{x:.3f}" for x in t)
    print(f"{title}:")
    print(f"  CKHttpFileDownload (s): {line(client)}")
    print(f"  {name + ' (s):':22s} {line(reference)}")
    for what, pick in (("median", statistics.median), ("best", min)):
        c, r = pick(client), pick(reference)
        verdict = f"(target >= {target}): {met(r / c >= target)}" if target else "(reference)"
        print(f"  {what:6s}: client {mb/c:7.1f} MB/s   {name} {mb/r:7.1f} MB/s   ratio {r/c:.2f} {verdict}")
compare("40 MB/s link", cs, us, "curl", 0.9)
compare("unthrottled", cf, uf, "curl", None)
compare("unthrottled, against the platform's ceiling", cf, wf, "bare WinHTTP loop", 0.9)
print(f"SHA-1: CKSignature {mb/hk:7.1f} MB/s   sha1sum {mb/hs:7.1f} MB/s   ratio {hs/hk:.2f} (target >= 0.5): {met(hs/hk >= 0.5)}")
PY
wineserver -k 2>/dev/null || true
