#!/usr/bin/env bash
# tools/waterfall, laid out as installed (beside vesk in one bin/ folder),
# draws a sample file the program made through vesk waterfall; what vesk
# waterfall refuses fails the script with its status and leaves nothing.
# Arguments: vesksim, vesk, the source tree. Skipped (77) without gnuplot.
set -u
prog=$1 vesk=$2 src=$3

if ! command -v gnuplot >/dev/null 2>&1; then
  echo "gnuplot is not installed: skipped"
  exit 77
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail() {
  echo "FAIL: $*"
  exit 1
}
mkdir bin out
cp "$src/tools/waterfall" bin/vesksim-waterfall
ln -s "$vesk" bin/vesk
waterfall=$dir/bin/vesksim-waterfall

# The PNG signature and the picture's width, from the IHDR chunk.
ispng() { [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ]; }
width() { od -An -tu1 -j16 -N4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }

# A 1-minute file with three signals around 1400 Hz.
VESKSIM_MSGS=$src/examples/msgs.txt "$prog" "CQ K1ABC FN42" 200 3 1 -10 1 >listing.txt ||
  fail "vesksim did not make a file"

# Default output name: the file's name with .png for .wav.
"$waterfall" 000000_0000.wav || fail "waterfall ended with status $?"
ispng 000000_0000.png || fail "000000_0000.png is not a PNG"
[ "$(width 000000_0000.png)" -eq 900 ] || fail "000000_0000.png is $(width 000000_0000.png) wide"

# A name of one's own, and vesk waterfall's options, a band of one's own among
# them (given after the script's, it replaces it).
"$waterfall" 000000_0000.wav out/band.png --from 1300 --to 1500 --listing listing.txt \
  --average 5 --title "three signals" || fail "waterfall with options: status $?"
ispng out/band.png || fail "out/band.png is not a PNG"

# Refused by vesk waterfall: its status, a line naming what was wrong, and no
# picture or temporary file.
head -c 10 000000_0000.wav >short.wav
{ printf 'X'; tail -c +2 000000_0000.wav; } >header.wav
mkdir out/folder
while IFS='|' read -r status says args; do
  eval "set -- $args"
  "$waterfall" "$@" 2>err.txt </dev/null
  got=$?
  [ "$got" -eq "$status" ] || fail "$args: status $got, not $status: $(cat err.txt)"
  grep -qF -- "$says" err.txt || fail "$args: no '$says' in: $(cat err.txt)"
  left=$(find out -mindepth 1 -not -path out/band.png -not -path out/folder)
  [ -z "$left" ] || fail "$args: left behind: $left"
done <<'ROWS'
1|short.wav: 10 bytes|short.wav out/short.png
1|header.wav: not a WAV file, and its first 44 bytes are not zero|header.wav out/header.png
1|listing.txt: |listing.txt out/text.png
1|missing.wav: no such file|missing.wav out/missing.png
1|out/folder: cannot write: Is a directory|000000_0000.wav out/folder
1|out/none/p.png: cannot create|000000_0000.wav out/none/p.png
2|-x|000000_0000.wav out/sox.png -x 300
2|Usage:|
ROWS
exit 0
