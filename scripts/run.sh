#!/usr/bin/env bash
# Installs what is needed, builds the programs (not the tests and benchmarks),
# and starts ELVBase. Without a display it runs under a virtual X server; without
# a serial port of yours (ELVBASE_COM1) it talks to a simulated device, zvnsim,
# which gets the arguments. When zvnsim does not start, its message stays on the
# console and ELVBase is not started: it never falls back to a port of the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --programs
program=build/program
sim_pid=""
cleanup() { if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${ELVBASE_COM1:-}" ]; then
  # zvnsim prints its pseudo-terminal alone on the first line of its output; its
  # messages go to the console as they come.
  exec {sim_out}< <(exec "$program/zvnsim" "$@" </dev/null)
  sim_pid=$!
  port=""
  read_rc=0
  read -r -t 30 -u "$sim_out" port || read_rc=$?
  if [[ "$port" != /dev/* ]]; then
    # At the end of its output zvnsim has ended; otherwise it is stopped here.
    if [ "$read_rc" -ne 1 ]; then
      kill "$sim_pid" 2>/dev/null || true
      echo "run.sh: the simulated device gave no pseudo-terminal" >&2
    fi
    rc=0
    wait "$sim_pid" 2>/dev/null || rc=$?
    sim_pid=""
    echo "run.sh: the simulated device did not start (zvnsim exit code $rc); ELVBase not started" >&2
    [ "$rc" -ne 0 ] || rc=1
    exit "$rc"
  fi
  exec {sim_out}<&-
  export ELVBASE_COM1="$port"
  echo "Simulated device on $ELVBASE_COM1"
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec_cmd=(xvfb-run -a "$program/ELVBase")
else
  exec_cmd=("$program/ELVBase")
fi
"${exec_cmd[@]}"
