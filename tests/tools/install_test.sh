#!/usr/bin/env bash
# cmake --install into a temporary prefix installs a program that runs, the
# manual pages with the project's version, the example message list and the
# copyright file.
# Arguments: cmake, the build tree, the source tree.
set -u
cmake=$1 build=$2 src=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$prefix/install.log" ||
  fail "cmake --install failed: $(cat "$prefix/install.log")"

[ -x "$prefix/bin/vesksim" ] || fail "no bin/vesksim"
[ -x "$prefix/bin/vesksim-waterfall" ] || fail "no bin/vesksim-waterfall"
page=$prefix/share/man/man1/vesksim.1
[ -f "$page" ] || fail "no share/man/man1/vesksim.1"
# Every installed page shows the project's version, set once in project().
version=$(sed -n 's/^project(vesksim VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
pages=(vesksim vesksim-waterfall)
[ ! -e "$prefix/bin/vesk" ] || pages+=(vesk)
for p in "${pages[@]}"; do
  [ -f "$prefix/share/man/man1/$p.1" ] || fail "no share/man/man1/$p.1"
  grep -Eq "^\.TH .*\"[a-z-]+ $version\"" "$prefix/share/man/man1/$p.1" ||
    fail "share/man/man1/$p.1 does not show version $version"
done
[ -f "$prefix/share/doc/vesksim/copyright" ] || fail "no share/doc/vesksim/copyright"
list=$prefix/share/vesksim/msgs.txt
cmp -s "$src/examples/msgs.txt" "$list" || fail "share/vesksim/msgs.txt differs from examples/msgs.txt"

# The installed program, run elsewhere with the installed list.
mkdir "$prefix/run" && cd "$prefix/run" || exit 1
VESKSIM_MSGS=$list "$prefix/bin/vesksim" "" 0 3 1 -20 1 >listing.txt ||
  fail "installed vesksim ended with status $?"
[ "$(wc -l <listing.txt)" -eq 5 ] || fail "listing: $(cat listing.txt)"
[ "$(wc -c <000000_0000.wav)" -eq 1296044 ] || fail "000000_0000.wav has the wrong size"

# man finds the page under the prefix, and it renders without warnings.
if command -v man >/dev/null 2>&1; then
  found=$(man -M "$prefix/share/man" -w vesksim 2>&1) || fail "man -w vesksim: $found"
  [ "$found" = "$page" ] || fail "man found $found, not $page"
fi
if command -v groff >/dev/null 2>&1; then
  warnings=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
fi
exit 0
