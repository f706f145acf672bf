#!/usr/bin/env bash
# scripts/run.sh in a tree of its own, whose build step is done already and whose
# ELVBase is a stand-in that tells what it was given: a zvnsim that does not
# start ends run.sh with its message and without ELVBase, and one that starts
# gives ELVBase its pseudo-terminal and is stopped with run.sh.
#   run_sh_test.sh <source folder> <zvnsim>
set -u
src=$1
zvnsim=$(realpath "$2")
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

mkdir -p "$tree/scripts" "$tree/build/program" "$tree/tmp"
cp "$src/scripts/run.sh" "$tree/scripts/"
printf '#!/usr/bin/env bash\nexit 0\n' >"$tree/scripts/build.sh"
# zvnsim as built, its process id noted; or one that ends without a word.
cat >"$tree/build/program/zvnsim" <<EOF
#!/usr/bin/env bash
echo \$\$ >"$tree/zvnsim.pid"
[ "\${1:-}" = --silent ] && exit 0
exec "$zvnsim" "\$@"
EOF
cat >"$tree/build/program/ELVBase" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\${ELVBASE_COM1:-}" >"$tree/elvbase.port"
[ -c "\${ELVBASE_COM1:-}" ] && echo device >>"$tree/elvbase.port"
exit 3
EOF
chmod +x "$tree/build/program/zvnsim" "$tree/build/program/ELVBase"

# run.sh with these arguments; its code, output and error output in rc, out, err.
run() {
  rm -f "$tree/elvbase.port" "$tree/zvnsim.pid"
  (cd "$tree" && env -u ELVBASE_COM1 TMPDIR="$tree/tmp" QT_QPA_PLATFORM=offscreen \
     timeout 60 bash scripts/run.sh "$@" >"$tree/out" 2>"$tree/err" </dev/null)
  rc=$?
  out=$(cat "$tree/out")
  err=$(cat "$tree/err")
}
# The zvnsim of the last run has ended.
zvnsim_gone() {
  local pid
  pid=$(cat "$tree/zvnsim.pid" 2>/dev/null) || return 0
  for _ in $(seq 50); do
    [ -d "/proc/$pid" ] || return 0
    grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null && return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  return 1
}
no_temp_file() { [ -z "$(ls -A "$tree/tmp")" ]; }

# zvnsim that does not start: its message, a non-zero code, no ELVBase.
while IFS='|' read -r name args message; do
  # shellcheck disable=SC2086
  run $args
  [ "$rc" -ne 0 ] || fail "$name: run.sh ended with 0"
  [[ "$err" == *"$message"* ]] || fail "$name: no \"$message\" in: $err"
  [[ "$err" == *"ELVBase not started"* ]] || fail "$name: no end message in: $err"
  [ ! -e "$tree/elvbase.port" ] || fail "$name: ELVBase started with \"$(cat "$tree/elvbase.port")\""
  [[ "$out" != *"Simulated device on"* ]] || fail "$name: $out"
  no_temp_file || fail "$name: left $(ls "$tree/tmp")"
  zvnsim_gone || fail "$name: zvnsim still runs"
done <<'EOF'
missing image|--load zvn3:0001=base.img|zvnsim: base.img: No such file or directory
bad model|zvn3:1|zvnsim: unknown model "zvn3:1"
bad option|--bogus|usage: zvnsim
silent end|--silent|zvnsim exit code 0
EOF
# A zvnsim that ended with 0 without its line still ends run.sh with a failure.
[ "$rc" -eq 1 ] || fail "silent end: run.sh ended with $rc"

# zvnsim that starts: ELVBase gets its pseudo-terminal, zvnsim ends with run.sh,
# whose code is ELVBase's.
run --scan zvn3:0001=4601234567890
[ "$rc" -eq 3 ] || fail "started: run.sh ended with $rc: $err"
port=$(head -n1 "$tree/elvbase.port" 2>/dev/null)
[[ "$port" == /dev/pts/* ]] || fail "started: ELVBase got \"$port\""
grep -qx device "$tree/elvbase.port" 2>/dev/null || fail "started: $port was no device for ELVBase"
[ "$out" = "Simulated device on $port" ] || fail "started: printed \"$out\""
[[ "$err" == *"zvnsim: ЗВН 3 0001"* ]] || fail "started: zvnsim's device list not shown: $err"
no_temp_file || fail "started: left $(ls "$tree/tmp")"
zvnsim_gone || fail "started: zvnsim still runs after run.sh"

# A port of one's own: no zvnsim, ELVBase gets that port.
rm -f "$tree/elvbase.port" "$tree/zvnsim.pid"
(cd "$tree" && ELVBASE_COM1=/dev/null QT_QPA_PLATFORM=offscreen timeout 60 bash scripts/run.sh \
   >"$tree/out" 2>&1 </dev/null)
rc=$?
[ "$rc" -eq 3 ] || fail "own port: run.sh ended with $rc"
[ "$(head -n1 "$tree/elvbase.port")" = /dev/null ] || fail "own port: ELVBase got $(cat "$tree/elvbase.port")"
[ ! -e "$tree/zvnsim.pid" ] || fail "own port: zvnsim started"

[ "$failed" -eq 0 ] && echo "run.sh: all cases passed"
exit "$failed"
