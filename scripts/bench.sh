#!/usr/bin/env bash
# Builds and runs every benchmark; extra arguments go to each benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for b in build/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
