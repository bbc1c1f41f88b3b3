#!/usr/bin/env bash
# tools/waterfall draws a PNG of a sample file made by the program.
# Arguments: the program, the source tree. Skipped (77) without sox.
set -u
prog=$1 src=$2
waterfall=$src/tools/waterfall

if ! command -v sox >/dev/null 2>&1; then
  echo "sox is not installed: skipped"
  exit 77
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail() {
  echo "FAIL: $*"
  exit 1
}

# The PNG signature and the picture's width, from the IHDR chunk.
ispng() { [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ]; }
width() { od -An -tu1 -j16 -N4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }

# A 1-minute file with three signals around 1400 Hz.
VESKSIM_MSGS=$src/examples/msgs.txt "$prog" "CQ K1ABC FN42" 200 3 1 -10 1 >/dev/null ||
  fail "vesksim did not make a file"

# Default output name: the file's name with .png for .wav.
"$waterfall" 000000_0000.wav || fail "waterfall ended with status $?"
[ -s 000000_0000.png ] || fail "no 000000_0000.png"
ispng 000000_0000.png || fail "000000_0000.png is not a PNG"

# A name of one's own, and a spectrogram option that overrides the default width.
"$waterfall" 000000_0000.wav narrow.png -x 300 || fail "waterfall with -x 300: status $?"
ispng narrow.png || fail "narrow.png is not a PNG"
[ "$(width narrow.png)" -lt "$(width 000000_0000.png)" ] ||
  fail "-x 300 did not narrow the picture ($(width narrow.png) vs $(width 000000_0000.png))"

# What is not a sample file is refused, and no picture is made.
head -c 10 000000_0000.wav >short.wav
if "$waterfall" short.wav 2>err.txt; then fail "a 10-byte file was accepted"; fi
grep -q "too short" err.txt || fail "no reason given for a 10-byte file: $(cat err.txt)"
[ ! -e short.png ] || fail "a picture was made of a 10-byte file"
if "$waterfall" "$src/README.md" text.png 2>err.txt; then fail "a text file was accepted"; fi
grep -q "not a vesksim sample file" err.txt || fail "no reason given for a text file: $(cat err.txt)"
[ ! -e text.png ] || fail "a picture was made of a text file"
{ printf 'X'; tail -c +2 000000_0000.wav; } >header.wav
if "$waterfall" header.wav 2>err.txt; then fail "a file without the 44 zero bytes was accepted"; fi
grep -q "44 zero bytes" err.txt || fail "no reason given for a bad header: $(cat err.txt)"
[ ! -e header.png ] || fail "a picture was made of a file without the zero bytes"
if "$waterfall" missing.wav 2>/dev/null; then fail "a missing file was accepted"; fi

# A picture that cannot be written is a failure, and nothing is left behind.
if "$waterfall" 000000_0000.wav nowhere/x.png 2>err.txt; then fail "a missing folder was accepted"; fi
grep -q "nowhere/x.png" err.txt || fail "the picture is not named: $(cat err.txt)"
mkdir folder.png
if "$waterfall" 000000_0000.wav folder.png 2>err.txt; then fail "a folder as the picture was accepted"; fi
[ -z "$(ls -A folder.png)" ] || fail "something was written into the folder: $(ls -A folder.png)"
[ -z "$(ls -A | grep '^\.')" ] || fail "temporary file left: $(ls -A | grep '^\.')"
if "$waterfall" 2>/dev/null; then fail "no arguments was accepted"; fi
exit 0
