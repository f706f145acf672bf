#!/usr/bin/env bash
# Installs what is needed, builds, and starts ELVBase. Without a display it runs
# under a virtual X server; without a serial port of yours (ELVBASE_COM1) it talks
# to a simulated device.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
program=build/program
sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${ELVBASE_COM1:-}" ] && [ -x "$program/zvnsim" ]; then
  simlog=$(mktemp)
  "$program/zvnsim" "$@" >"$simlog" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do
    grep -q '^/dev/pts/' "$simlog" && break
    sleep 0.1
  done
  ELVBASE_COM1=$(grep -m1 '^/dev/pts/' "$simlog" || true)
  export ELVBASE_COM1
  echo "Simulated device on $ELVBASE_COM1"
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec_cmd=(xvfb-run -a "$program/ELVBase")
else
  exec_cmd=("$program/ELVBase")
fi
"${exec_cmd[@]}"
