#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. Exits non-zero on any failure.
#   scripts/test.sh                the suite, in build/
#   scripts/test.sh --sanitize     the suite built with AddressSanitizer and
#                                  UndefinedBehaviorSanitizer, in build-san/ (no benchmarks)
#   scripts/test.sh --pty-load [N] the pseudo-terminal tests N times in a row (20)
#                                  beside one busy loop per core
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

case "${1:-}" in
--sanitize)
  bash scripts/build.sh --sanitize
  # Leaks count as failures like any other finding.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --test-dir build-san --output-on-failure -j"$jobs" --timeout 600
  ;;
--pty-load)
  runs="${2:-20}"
  bash scripts/build.sh
  load=()
  stop_load() { [ ${#load[@]} -eq 0 ] || kill "${load[@]}" 2>/dev/null || true; }
  trap stop_load EXIT
  for _ in $(seq "$jobs"); do
    bash -c 'while :; do :; done' &
    load+=($!)
  done
  ctest --test-dir build --output-on-failure -R '^Pty' --repeat until-fail:"$runs" --timeout 120
  ;;
"")
  bash scripts/build.sh
  ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
  ;;
*)
  echo "usage: $0 [--sanitize | --pty-load [runs]]" >&2
  exit 2
  ;;
esac
