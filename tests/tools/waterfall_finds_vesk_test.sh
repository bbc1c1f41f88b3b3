#!/usr/bin/env bash
# tools/waterfall runs vesk waterfall with its own arguments in front: the
# vesk beside it (installed), else that of the source tree it is in, else the
# one on PATH; without any it says so and ends with status 1. A stand-in
# vesk prints which one it is and its arguments, and ends with the status it
# is given. Argument: the source tree.
set -u
src=$1

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail() {
  echo "FAIL: $*"
  exit 1
}
fake() { # fake PATH LABEL
  mkdir -p "${1%/*}"
  # shellcheck disable=SC2016 # the stand-in's own "$@" and $FAKE_STATUS
  printf '#!/bin/sh\necho "ran %s"\nfor a in "$@"; do echo "[$a]"; done\nexit ${FAKE_STATUS:-0}\n' \
    "$2" >"$1"
  chmod +x "$1"
}
# A vesk on PATH, before any this machine has.
fake path/vesk path
export PATH=$dir/path:$PATH

mkdir -p inst/bin tree/tools link alone
cp "$src/tools/waterfall" inst/bin/vesksim-waterfall
fake inst/bin/vesk beside
cp "$src/tools/waterfall" tree/tools/waterfall
fake tree/build/release/vesk tree
ln -s ../tree/tools/waterfall link/vesksim-waterfall
cp "$src/tools/waterfall" alone/waterfall

# Which vesk each layout runs.
while read -r script label; do
  out=$("$script" a.wav 2>&1 </dev/null) || fail "$script: status $?: $out"
  [ "${out%%$'\n'*}" = "ran $label" ] || fail "$script ran not the $label vesk: $out"
done <<'ROWS'
inst/bin/vesksim-waterfall beside
tree/tools/waterfall tree
link/vesksim-waterfall tree
alone/waterfall path
ROWS

# The arguments vesk is given, one a line, and the status it ends with.
expect() { printf 'ran beside\n'; printf '[%s]\n' "$@"; }
while IFS='|' read -r status args want; do
  eval "set -- $args"
  got=$(FAKE_STATUS=$status inst/bin/vesksim-waterfall "$@" </dev/null)
  code=$?
  [ "$code" -eq "$status" ] || fail "$args: status $code, not vesk's $status"
  eval "set -- $want"
  [ "$got" = "$(expect "$@")" ] || fail "$args: vesk was given: $got"
done <<'ROWS'
0|a.wav|waterfall a.wav --png a.png --from 1200 --to 1800
0|d/a.wav p.png --average 5 --title "two words"|waterfall d/a.wav --png p.png --from 1200 --to 1800 --average 5 --title "two words"
1|x.raw --from 1300|waterfall x.raw --png x.raw.png --from 1200 --to 1800 --from 1300
2|a.wav --png|waterfall a.wav --png a.png --from 1200 --to 1800 --png
ROWS

# Usage: vesk is not run.
out=$(inst/bin/vesksim-waterfall --help) || fail "--help: status $?"
grep -q "vesk waterfall FILE --png PNG --from 1200 --to 1800" <<<"$out" || fail "--help: $out"
for args in "" "-x 300"; do
  # shellcheck disable=SC2086
  out=$(inst/bin/vesksim-waterfall $args 2>&1)
  [ $? -eq 2 ] || fail "'$args': not status 2: $out"
  if ! grep -q "^Usage:" <<<"$out" || grep -q "^ran" <<<"$out"; then fail "'$args': $out"; fi
done

# No vesk anywhere: a PATH of every program of this machine's but vesk.
mkdir nopath
IFS=: read -ra dirs <<<"$PATH"
for d in "${dirs[@]}"; do
  [ -d "$d" ] && ln -s "$d"/* nopath/ 2>/dev/null
done
rm -f nopath/vesk
PATH=$dir/nopath alone/waterfall a.wav >out.txt 2>err.txt
code=$?
[ "$code" -eq 1 ] || fail "without vesk: status $code: $(cat out.txt err.txt)"
grep -q "vesk is not installed" err.txt || fail "without vesk: $(cat err.txt)"
if [ -s out.txt ] || [ -e a.png ]; then fail "without vesk: output or a picture"; fi
exit 0
