#!/usr/bin/env bash
# zvnsim's usage: asked for, on standard output with code 0; after a bad
# argument, what was wrong and the usage on standard error with code 2, and no
# pseudo-terminal printed.
#   zvnsim_usage_test.sh <zvnsim>
set -u
zvnsim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for ask in --help -h; do
  timeout 10 "$zvnsim" "$ask" >"$dir/out" 2>"$dir/err" </dev/null
  rc=$?
  [ "$rc" -eq 0 ] || fail "$ask: exit code $rc"
  grep -q '^usage: zvnsim ' "$dir/out" || fail "$ask: no usage on standard output"
  grep -q 'zvn3:NNNN' "$dir/out" || fail "$ask: the models are not named"
  grep -q 'four digits' "$dir/out" || fail "$ask: the number's digits are not told"
  grep -q -- '--save zvn3:0001=base.img' "$dir/out" || fail "$ask: how to make an image is not told"
  [ ! -s "$dir/err" ] || fail "$ask: standard error: $(cat "$dir/err")"
done

while IFS='|' read -r name message args; do
  # shellcheck disable=SC2086
  timeout 10 "$zvnsim" $args >"$dir/out" 2>"$dir/err" </dev/null
  rc=$?
  [ "$rc" -eq 2 ] || fail "$name: exit code $rc"
  [ ! -s "$dir/out" ] || fail "$name: standard output: $(cat "$dir/out")"
  grep -qF "$message" "$dir/err" || fail "$name: no \"$message\" in: $(cat "$dir/err")"
  grep -q '^usage: zvnsim ' "$dir/err" || fail "$name: no usage on standard error"
done <<'EOF'
short number|zvnsim: unknown model "zvn3:1": a type, ":" and the device number of four digits|zvn3:1
unknown type|zvnsim: unknown model "zvn9:0001"|zvn9:0001
short cash register|of eight for kkm|kkm:0001
unknown option|zvnsim: unknown option "--bogus"|--bogus
option without value|zvnsim: --load and --save take model=file|--load
scan without model|zvnsim: --scan takes model=code|--scan 4601234567890
image of no model served|zvnsim: no model "zvn15:0009" with a memory|--save zvn15:0009=x.img zvn3:0001
EOF

# A file that cannot be read is no bad argument: its message alone, code 1.
timeout 10 "$zvnsim" --load "zvn3:0001=$dir/none.img" >"$dir/out" 2>"$dir/err" </dev/null
rc=$?
[ "$rc" -eq 1 ] || fail "missing image: exit code $rc"
grep -qF "zvnsim: $dir/none.img: No such file or directory" "$dir/err" || fail "missing image: $(cat "$dir/err")"
! grep -q '^usage:' "$dir/err" || fail "missing image: usage shown"

[ "$failed" -eq 0 ] && echo "zvnsim usage: all cases passed"
exit "$failed"
