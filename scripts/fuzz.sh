#!/usr/bin/env bash
# Builds the fuzz targets (build-san/, clang with libFuzzer) and runs each for a
# given time, as many at once as there are cores; prints executions and findings
# per target. Exits non-zero when any target found something.
#   scripts/fuzz.sh [seconds per target (600)] [targets running at once (nproc)] [target ...]
# Each target starts from its seed corpus (tests/fuzz/corpus/<target>) and keeps
# what it learns in build-san/fuzz/corpus/<target>; a finding is written to
# build-san/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
parallel="${2:-$(nproc 2>/dev/null || echo 2)}"
shift $(($# < 2 ? $# : 2))
bash scripts/build.sh --sanitize >/dev/null
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
# The targets that read files write each input to a scratch file: in memory
# where there is a memory file system, several times faster than a disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
work=build-san/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$work"/fuzz_*; do
    [ -x "$t" ] && [ -f "$t" ] && targets+=("$(basename "$t")")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets built (no libFuzzer?)" >&2; exit 1; }

run_one() {
  local t=$1
  mkdir -p "$work/corpus/$t" "$work/findings/$t" "$work/logs"
  rm -f "$work/findings/$t"/*
  # The run's own corpus first: what it adds goes there, never into the tree.
  "$work/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=2048 \
      -artifact_prefix="$work/findings/$t/" "$work/corpus/$t" "tests/fuzz/corpus/$t" \
      >"$work/logs/$t.log" 2>&1 || true
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-22s %14s %9s\n' target executions findings
for t in "${targets[@]}"; do
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/logs/$t.log" | grep -o '[0-9]*$' || true)
  findings=$(find "$work/findings/$t" -type f | wc -l)
  # A run that ended without its final statistics crashed before it could write a finding.
  [ -n "$execs" ] || { execs="-"; [ "$findings" -gt 0 ] || findings=1; }
  printf '%-22s %14s %9s\n' "$t" "$execs" "$findings"
  if [ "$findings" -gt 0 ]; then
    failed=1
    tail -n 40 "$work/logs/$t.log"
  fi
done
exit "$failed"
