#!/usr/bin/env bash
# Without sox, tools/waterfall says how to install it and fails.
# Argument: the source tree.
set -u
src=$1

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
mkdir "$dir/bin"
head -c 1000 /dev/zero >"$dir/000000_0000.wav"

# A PATH on which no sox can be found.
if PATH=$dir/bin "$BASH" "$src/tools/waterfall" "$dir/000000_0000.wav" 2>"$dir/err.txt"; then
  fail "waterfall succeeded without sox"
fi
grep -q "apt-get install sox" "$dir/err.txt" || fail "no install hint: $(cat "$dir/err.txt")"
[ ! -e "$dir/000000_0000.png" ] || fail "a picture appeared without sox"
exit 0
