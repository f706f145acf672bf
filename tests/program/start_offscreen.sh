#!/usr/bin/env bash
# Starts the real program in a fresh program folder, offscreen, and checks that it
# comes up and creates the sixteen base files at its first activation.
set -u
exe="$1"
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
cp "$exe" "$dir/"
mkdir "$dir/Base"
# A settings file, so that no message waits for an answer.
printf '[Активный ЗВН]\r\nНомер ЗВН=0001\r\n' | iconv -f UTF-8 -t CP1251 > "$dir/ELVBase.ini"
# Its ports, registry and data folder of its own, and no session bus of the machine.
export QT_QPA_PLATFORM=offscreen ELVBASE_REGISTRY="$dir/registry.reg" XDG_DATA_HOME="$dir/data"
for n in $(seq 8); do export "ELVBASE_COM$n=$dir/no-such-port"; done
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus"
# It ends with this script, also when a time-out kills the script.
setpriv --pdeathsig KILL "$dir/$(basename "$exe")" &
pid=$!
for _ in $(seq 100); do
  [ -f "$dir/Base/Base16.bsd" ] && break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null || { echo "the program ended"; exit 1; }
for n in $(seq 16); do
  size=$(stat -c %s "$dir/Base/Base$n.bsd" 2>/dev/null || echo 0)
  [ "$size" -eq $((12288 * 77)) ] || { echo "Base$n.bsd has $size bytes"; exit 1; }
done
echo "started; sixteen base files created"
