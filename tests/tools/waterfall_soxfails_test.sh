#!/usr/bin/env bash
# A sox that fails without saying so in its status (it does, for a picture it
# cannot write) fails tools/waterfall, and no picture or temporary file is
# left. Argument: the source tree.
set -u
src=$1

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
mkdir "$dir/bin" "$dir/out"
cat >"$dir/bin/sox" <<'SOX'
#!/bin/sh
echo "sox FAIL spectrogram: failed to create the picture" >&2
exit 0
SOX
chmod +x "$dir/bin/sox"
# A file of the size of a 1-minute period: 44 zero bytes and 648000 samples.
head -c 1296044 /dev/zero >"$dir/000000_0000.wav"

if PATH=$dir/bin:$PATH "$BASH" "$src/tools/waterfall" "$dir/000000_0000.wav" "$dir/out/p.png" \
  2>"$dir/err.txt"; then
  fail "waterfall succeeded although sox made no picture"
fi
grep -q "sox could not draw" "$dir/err.txt" || fail "no reason given: $(cat "$dir/err.txt")"
[ -z "$(ls -A "$dir/out")" ] || fail "left behind: $(ls -A "$dir/out")"
exit 0
