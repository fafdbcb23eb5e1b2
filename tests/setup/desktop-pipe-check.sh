#!/bin/sh
# A test's output pipe closes when the test process ends, even when that process was the first to
# need Wine's desktop after it had gone idle and other processes use the desktop afterwards.
# usage: desktop-pipe-check.sh EMULATOR KDesktopUp.exe
emu=$1
exe=$2
dir=$(mktemp -d)
trap 'kill $keeper $reader 2>/dev/null; rm -rf "$dir"' EXIT
# Longer than Wine waits before it ends an unused desktop process.
sleep 3
mkfifo "$dir/pipe"
cat "$dir/pipe" >/dev/null &
reader=$!
"$emu" "$exe" --window 3000 >"$dir/pipe" 2>&1 &
probe=$!
sleep 1.5
# Another suite's window keeps the desktop in use beyond the probe's end.
"$emu" "$exe" --window 60000 >/dev/null 2>&1 &
keeper=$!
wait $probe || { echo "the probe failed"; exit 1; }
# Generous: the pipe stays open until the keeper ends when the fault is there.
for _ in $(seq 200); do
  kill -0 $reader 2>/dev/null || { echo "the output pipe closed with the process"; exit 0; }
  sleep 0.1
done
echo "the output pipe was still open 20 s after the process had ended; held by:"
for f in /proc/[0-9]*/fd/*; do
  [ "$(readlink "$f" 2>/dev/null)" = "$dir/pipe" ] && tr '\0' ' ' <"/proc/$(echo "$f" | cut -d/ -f3)/cmdline" && echo
done
exit 1
