#!/usr/bin/env bash
# Configures and builds everything into build/ (the program folder is build/program).
# --programs: only the programs ELVBase, ELV_BaseOleDemo and zvnsim, with their
# program folder; the tests and benchmarks are left for test.sh and bench.sh.
# --sanitize: the tests, tools and fuzz targets with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-san/, with clang when it is there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
if [ "${1:-}" = "--sanitize" ]; then
  compiler=()
  if command -v clang++-14 >/dev/null; then
    compiler=(-DCMAKE_CXX_COMPILER=clang++-14)
  fi
  cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo "${compiler[@]}" \
        -DELV_SANITIZE=ON -DELV_BUILD_FUZZ=ON -DELV_BUILD_BENCH=OFF >/dev/null
  cmake --build build-san -j"$jobs"
  exit 0
fi
# CI runs no benchmark: it does not build them.
bench=ON
[ "${CI:-}" = true ] && bench=OFF
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DELV_BUILD_BENCH="$bench" >/dev/null
if [ "${1:-}" = "--programs" ]; then
  cmake --build build -j"$jobs" --target ELVBase ELV_BaseOleDemo zvnsim
else
  cmake --build build -j"$jobs"
fi
