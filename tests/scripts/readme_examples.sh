#!/usr/bin/env bash
# The command examples of the READMEs, taken from the files and run as they are
# printed, in a copy of the repository on a private session bus, offscreen. The
# test plays the operator: it waits for a window where a person would, closes
# it (SIGTERM), presses Ctrl-C (SIGINT) where the text says so, and checks what
# the text promises. The copy's build step is done already (the programs are
# copied in), and its settings file stands for the answered first start.
# Every process it started is gone at the end.
#   readme_examples.sh <source folder> <program folder>
set -u
src=$1
programs=$2
tree=$(mktemp -d)
repo=$tree/repo
prog=$repo/build/program
failed=0
fail() { echo "FAIL: $*"; failed=1; }
note() { echo "-- $*"; }

# Processes whose program file lies in the copy: ours, whoever started them.
tree_pids() {
  local exe p
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    case "$exe" in "$prog"/*) echo "${p#/proc/}" ;; esac
  done
}
pid_of() { # the running copy of one program, by its file name
  local p
  for p in $(tree_pids); do
    [ "$(readlink "/proc/$p/exe")" = "$prog/$1" ] && ! grep -q '^State:.*Z' "/proc/$p/status" 2>/dev/null &&
      { echo "$p"; return 0; }
  done
  return 1
}
daemon_pid=""
drivers=()
cleanup() {
  local p
  for p in "${drivers[@]}"; do kill -KILL -- "-$p" 2>/dev/null; done
  for p in $(tree_pids); do kill -KILL "$p" 2>/dev/null; done
  [ -z "$daemon_pid" ] || kill -KILL -- "-$daemon_pid" 2>/dev/null
  rm -rf "$tree"
}
trap cleanup EXIT
# Waits up to $2 seconds (60) for the command $1 to succeed.
until_true() {
  local i
  for i in $(seq $((${2:-60} * 10))); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}
gone() { ! kill -0 "$1" 2>/dev/null || grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }
no_program_left() {
  until_true '[ -z "$(tree_pids)" ]' 20 || fail "$1: left running: $(for p in $(tree_pids); do readlink /proc/$p/exe; done)"
}

# The copy: the scripts as they are, the programs as built, and no build step.
mkdir -p "$repo/scripts" "$prog/Base" "$prog/Help" "$tree/data/dbus-1/services" "$tree/home"
cp "$src/scripts/run.sh" "$repo/scripts/"
printf '#!/usr/bin/env bash\n# The programs are built already.\nexit 0\n' >"$repo/scripts/build.sh"
for p in ELVBase ELV_BaseOleDemo zvnsim; do cp "$programs/$p" "$prog/"; done
cp "$programs/Help/ELVBase.html" "$prog/Help/"
printf '[Активный ЗВН]\r\nНомер ЗВН=0001\r\n' | iconv -f UTF-8 -t CP1251 >"$prog/ELVBase.ini"

# The private bus and the environment of everything started: no port, bus,
# registry or display of the machine.
unset DISPLAY WAYLAND_DISPLAY ELVBASE_COM1
export HOME=$tree/home XDG_DATA_HOME=$tree/data ELVBASE_REGISTRY=$tree/registry.reg \
       QT_QPA_PLATFORM=offscreen
for n in $(seq 8); do export "ELVBASE_COM$n=$tree/no-such-port-$n"; done
cat >"$tree/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$tree/bus</listen>
  <servicedir>$tree/data/dbus-1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
setsid dbus-daemon --config-file="$tree/bus.conf" --nofork --print-address=1 >"$tree/bus.address" 2>"$tree/bus.log" &
daemon_pid=$!
disown "$daemon_pid"
until_true '[ -s "$tree/bus.address" ]' 10 || { echo "no private bus"; exit 1; }
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tree/bus.address")
export DBUS_SESSION_BUS_ADDRESS
unset ELVBASE_COM1
# ELVBASE_COM1 is left unset for run.sh; a program the bus starts gets a missing port.
dbus-update-activation-environment "ELVBASE_COM1=$tree/no-such-port-1" || { echo "no activation environment"; exit 1; }

# The process owning Zvn.Server; fails while none does.
owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:Zvn.Server 2>/dev/null | awk '/uint32/ {print $2}'
}
has_owner() { [ -n "$(owner)" ]; }
# The demo made its object at its start, the first of its ELVBase: that object
# is there, and refuses a connection that holds no reference to it.
demo_object() {
  dbus-send --session --print-reply --dest=Zvn.Server /Server/1 Zvn.IServer.GetBaseError 2>&1 |
    grep -q AccessDenied
}
port_of() { tr '\0' '\n' <"/proc/$1/environ" | sed -n 's/^ELVBASE_COM1=//p'; }

# The indented block of a README that begins with the line $2, as printed.
block() {
  awk -v first="    $2" '
    !inblock && $0 == first { inblock = 1 }
    inblock && /^    / { print substr($0, 5); next }
    inblock && /^$/ { exit }
    inblock { exit }' "$src/$1"
}
# Runs a block in the copy's folder as a person types it, in a session of its
# own, in the background: after a line ending in "&" it waits for the go of the
# test (the window is open), as the person does before the next line.
example=""
runs=0
start() {
  example="$1: $2"
  local text
  text=$(block "$1" "$2")
  [ -n "$text" ] || { fail "$example: no such example"; return 1; }
  note "$example"
  rm -f "$tree/go"
  runs=$((runs + 1))
  out=$tree/out.$runs
  err=$tree/err.$runs
  {
    echo "__pause() { while [ ! -e '$tree/go' ]; do sleep 0.1; done; rm -f '$tree/go'; }"
    printf '%s\n' "$text" | sed 's/^\(.*&\)[[:space:]]*\(#.*\)\{0,1\}$/\1\n__pause/'
  } >"$tree/example.sh"
  cp "$tree/example.sh" "$tree/example.$runs.sh"
  (cd "$repo" && exec setsid bash "$tree/example.$runs.sh" </dev/null >"$out" 2>"$err") &
  driver=$!
  drivers+=("$driver")
}
go() { touch "$tree/go"; }
finish() { # waits for the block's end; its exit code must be $1 (0)
  until_true "gone $driver" 60 || { fail "$example: did not end"; return 1; }
  wait "$driver"
  local rc=$?
  [ "$rc" -eq "${1:-0}" ] || fail "$example: exit code $rc: $(cat "$err")"
}
# Waits for ELVBase's window (its bus name) and checks that it has the pty.
elvbase_up() {
  until_true has_owner 60 || { fail "$example: ELVBase did not come up: $(cat "$err")"; return 1; }
  elv=$(owner)
  [ "$(readlink "/proc/$elv/exe")" = "$prog/ELVBase" ] || fail "$example: Zvn.Server is not the copy's ELVBase"
  local port
  port=$(port_of "$elv")
  [[ "$port" == /dev/pts/* && -c "$port" ]] || fail "$example: ELVBase has the port \"$port\""
}
close_window() { kill -TERM "$1" 2>/dev/null; until_true "gone $1" 30 || fail "$example: $1 did not end"; }
ctrl_c() { kill -INT "$1" 2>/dev/null; until_true "gone $1" 30 || fail "$example: $1 did not end on Ctrl-C"; }

# --- README.md, and the automation examples while that ELVBase runs.
start README.md "bash scripts/run.sh" && elvbase_up && {
  grep -q '^Simulated device on /dev/pts/' "$out" || fail "$example: printed $(cat "$out")"
  pid_of zvnsim >/dev/null || fail "$example: no zvnsim"
  outer=$driver outer_out=$out
  start automation/README.md "busctl --user introspect Zvn.Server /ClassFactory" && finish && {
    grep -q 'CreateInstance' "$out" || fail "$example: no CreateInstance in $(cat "$out")"
  }
  start automation/README.md "/usr/bin/python3 - <<'EOF'" && finish && {
    [ "$(tail -n1 "$out")" = "GetBaseError 8" ] || fail "$example: printed $(cat "$out")"
  }
  example="README.md: bash scripts/run.sh"
  driver=$outer out=$outer_out
  close_window "$elv"
  finish
  no_program_left "$example"
}

start README.md "bash scripts/run.sh --scan zvn3:0001=460710100035" && elvbase_up && {
  z=$(pid_of zvnsim) && tr '\0' ' ' <"/proc/$z/cmdline" | grep -q -- '--scan zvn3:0001=460710100035' ||
    fail "$example: zvnsim without the argument"
  close_window "$elv"
  finish
  no_program_left "$example"
}

start README.md "build/program/zvnsim --save zvn3:0001=base.img" && {
  until_true 'z=$(pid_of zvnsim) && grep -q "^/dev/pts/" "$out"' 30 || fail "$example: zvnsim did not start"
  ctrl_c "$z"
  size=$(stat -c %s "$repo/base.img" 2>/dev/null || echo none)
  [ "$size" = $((4096 * 32 + 4096 * 4 + 18 * 7 + 2048 * 5)) ] || fail "$example: base.img has $size bytes"
  elvbase_up && {
    z=$(pid_of zvnsim) && tr '\0' ' ' <"/proc/$z/cmdline" | grep -q -- '--load zvn3:0001=base.img' ||
      fail "$example: zvnsim without the image"
    close_window "$elv"
  }
  finish
  no_program_left "$example"
}

start README.md "bash scripts/run.sh &" && elvbase_up && {
  go
  until_true 'demo=$(pid_of ELV_BaseOleDemo)' 30 || fail "$example: no demo"
  until_true demo_object 30 || fail "$example: the demo made no object: $(cat "$err")"
  close_window "$demo"
  # The block's last command is the demo, ended here by SIGTERM.
  finish 143
  # Started by the operator, ELVBase stays after the demo.
  gone "$elv" && fail "$example: ELVBase ended with the demo"
  close_window "$elv"
  no_program_left "$example"
}

start README.md "read -r port < <(build/program/zvnsim </dev/null)  # the simulated device serves on" && {
  # The bus starts ELVBase for the demo, with the port given to the bus.
  elvbase_up
  until_true 'demo=$(pid_of ELV_BaseOleDemo)' 30 || fail "$example: no demo"
  until_true demo_object 30 || fail "$example: the demo made no object: $(cat "$err")"
  close_window "$demo"
  until_true "gone $elv" 30 || fail "$example: the bus-started ELVBase did not end with the demo"
  finish
  no_program_left "$example"
}

# --- sim/README.md
start sim/README.md "build/program/zvnsim --help" && finish && {
  grep -q '^usage: zvnsim ' "$out" || fail "$example: printed $(cat "$out")"
}

start sim/README.md "read -r port < <(build/program/zvnsim </dev/null)  # zvnsim serves on in the background" &&
  elvbase_up && {
  close_window "$elv"
  finish
  no_program_left "$example"
}

start sim/README.md "build/program/zvnsim --save zvn15:0001=base.img zvn15:0001" && {
  image=$((4096 * 32 + 4096 * 4))
  until_true 'z=$(pid_of zvnsim) && grep -q "^/dev/pts/" "$out"' 30 || fail "$example: zvnsim did not start"
  ctrl_c "$z"
  size=$(stat -c %s "$repo/base.img" 2>/dev/null || echo none)
  [ "$size" = "$image" ] || fail "$example: base.img has $size bytes"
  until_true 'z2=$(pid_of zvnsim) && [ "$z2" != "$z" ] && [ "$(grep -c "^/dev/pts/" "$out")" -eq 2 ]' 30 ||
    fail "$example: the second zvnsim did not start: $(cat "$err")"
  ctrl_c "$z2"
  finish
  size=$(stat -c %s "$repo/base.img" 2>/dev/null || echo none)
  [ "$size" = "$image" ] || fail "$example: base.img has $size bytes after the second"
  no_program_left "$example"
}

start sim/README.md "bash scripts/run.sh --scan zvn3:0001=4601234567890" && elvbase_up && {
  close_window "$elv"
  finish
  no_program_left "$example"
}

# The command with the lines typed into it while it runs.
text=$(block sim/README.md "build/program/zvnsim --scan zvn3:0001=4601234567890 zvn3:0001 zvn15:0002")
if [ -z "$text" ]; then
  fail "sim/README.md: the scan example is missing"
else
  example="sim/README.md: $(head -n1 <<<"$text")"
  note "$example"
  tail -n +2 <<<"$text" >"$tree/typed"
  out=$tree/out.scan err=$tree/err.scan
  (cd "$repo" && exec setsid bash -c "$(head -n1 <<<"$text")" <"$tree/typed" >"$out" 2>"$err") &
  driver=$!
  drivers+=("$driver")
  until_true 'z=$(pid_of zvnsim) && grep -q "^/dev/pts/" "$out"' 30 || fail "$example: zvnsim did not start"
  # Every typed line is taken: zvnsim, at the end of what was typed, refused none.
  typed=$(stat -c %s "$tree/typed")
  until_true '[ "$(awk "/^pos:/ {print \$2}" "/proc/$z/fdinfo/0" 2>/dev/null)" = "$typed" ]' 30 ||
    fail "$example: zvnsim did not read what was typed"
  ctrl_c "$z"
  refused=$(grep -v -e '^zvnsim: ЗВН 3 0001$' -e '^zvnsim: ЗВН 1.5 0002$' "$err")
  [ -z "$refused" ] || fail "$example: $refused"
  finish
  no_program_left "$example"
fi

[ "$failed" -eq 0 ] && echo "README examples: all passed"
exit "$failed"
