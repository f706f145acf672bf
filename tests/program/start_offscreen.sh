#!/usr/bin/env bash
# Starts the real program in a fresh program folder, offscreen, and checks that it
# comes up and creates the sixteen base files at its first activation.
set -u
exe="$1"
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
cp "$exe" "$dir/"
mkdir "$dir/Base"
# A settings file, so that no message waits for an answer.
printf '[Активный ЗВН]\r\nНомер ЗВН=0001\r\n' | iconv -f UTF-8 -t CP1251 > "$dir/ELVBase.ini"
export QT_QPA_PLATFORM=offscreen ELVBASE_COM1="$dir/no-such-port"
"$dir/$(basename "$exe")" &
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
