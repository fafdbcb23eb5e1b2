# Sourced by the benchmark scripts: builds one benchmark target with KBUILD_BENCH=ON and runs it
# under Wine, its output through a file (a pipe would be inherited by a fresh wineserver).
#   run_bench TARGET [ARGS...]
run_bench() {
  local target=$1; shift
  local root build out rc
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=${KBUILD_DIR:-$root/build}
  [ -f "$build/build.ninja" ] || "$root/scripts/build"
  cmake -S "$root" -B "$build" -DKBUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target "$target" >/dev/null
  out=$(mktemp)
  set +e
  "$root/scripts/wine-run" "$(find "$build" -name "$target.exe" | head -1)" "$@" >"$out" 2>&1
  rc=$?
  set -e
  cat "$out"
  rm -f "$out"
  return $rc
}
