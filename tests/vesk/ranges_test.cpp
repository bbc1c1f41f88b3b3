// Every ranged option of every command at both ends of its range and one
// step outside. A value refused fails with status 2 and names the option,
// the value and the range; a value accepted gets past the options to the
// input or output given, which is missing on purpose, so that each case
// costs one start of the program and no work.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>

#include "runvesk.h"
#include "search/search.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// One run of a command under test. `refused` is a bare pointer and owns nothing, and many cases
// point it into a temporary string built with `.c_str()`. Those temporaries live to the end of the
// full expression, which is the whole `runcases(...)` call, so the table has to be written inside
// the call. Moved into a named vector first, the pointers would dangle.
struct rangecase {
  std::vector<std::string> args;  // after the command's fixed arguments
  // nullptr: accepted (the command goes on to its missing input); else the
  // error, status 2.
  const char* refused;
};

// The shortest text that reads back to `v`.
std::string shortest(double v) {
  // The shortest form of a double, with sign, point and exponent, takes about 24 characters at
  // most, so 64 leaves ample room.
  char buf[64];
  // With no format or precision given, `to_chars` writes the fewest digits that still read back to
  // exactly `v`. A fixed number of digits could turn two neighbouring doubles into the same text,
  // and the drift cases in Decode depend on telling them apart.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  // `to_chars` writes no terminating zero, so the string is cut at `r.ptr`.
  return std::string(buf, r.ptr);
}

// Runs `command` + `fixed` + each case's arguments; `goeson` is what the
// command says when it gets past its options (the missing input), with
// status `goesonstatus`.
void runcases(const std::string& command, const std::vector<std::string>& fixed,
              const std::string& goeson, int goesonstatus, const std::vector<rangecase>& cases) {
  // One folder serves all the cases. The program's relative paths resolve inside it, so a name
  // such as none.wav is missing unless a case creates it.
  scratch s;
  // An ordinary file for the make cases, whose `--out file` must exist and not be a folder. The
  // other commands take no notice of it.
  std::ofstream(s / "file") << "not a folder\n";
  for (const rangecase& c : cases) {
    // The order is command, fixed arguments, then the case's own, for example `decode none.wav
    // --depth 0`.
    std::vector<std::string> args = {command};
    args.insert(args.end(), fixed.begin(), fixed.end());
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Only the case's own arguments go into the trace, since the fixed ones are the same for the
    // whole table.
    std::string shown;
    for (const std::string& a : c.args)
      shown += a + " ";
    // Lives to the end of this turn of the loop, so each failure below carries the arguments of
    // its own case.
    SCOPED_TRACE(command + " " + shown);
    // The checks on `o` are EXPECT and not ASSERT, so one wrong case does not hide those after it.
    const outcome o = s.run(args);
    if (c.refused == nullptr) {
      // The status alone does not prove acceptance: for make, `goesonstatus` is 2, the same as a
      // refusal. The message on the next line tells the two apart.
      EXPECT_EQ(o.status, goesonstatus) << o.err;
      // Looked for anywhere in the error output, so other text may come before or after it.
      EXPECT_NE(o.err.find("vesk " + command + ": " + goeson), std::string::npos) << o.err;
    } else {
      // Refusals end with status 2 whatever the command, which is why only the accepted status is
      // a parameter.
      EXPECT_EQ(o.status, 2) << o.err;
      // `rfind` with position 0 can match only at the very start, so this is a "starts with" test.
      // The newline in the text pins the end of the first line too: `vesk decode: --depth 0: must
      // be 1 to 3` passes, and the same line with more words after the 3 does not. Further lines
      // may follow.
      EXPECT_EQ(o.err.rfind("vesk " + command + ": " + c.refused + "\n", 0), 0u) << o.err;
    }
  }
}

// Both ends of a range count as inside it here, and LO may equal HI (`--dt 2.5:2.5`), with `--dt
// 2.5` accepted as a single value. Where `--from` and `--to` are both given, `--to` is held
// against the value of `--from`: 1000 to 1000 passes, 1000 to 999.999 is refused and the error
// names `--to`.
TEST(Ranges, Decode) {
  // The drift limit is taken from the search itself and not copied from the message, which shows
  // it to two decimals only. Text made from the rounded 45.21 could fall on either side of the
  // true limit.
  const double most = search::maxdrift(1);
  // The very next double above the limit, so the smallest step outside that can be written. The
  // second argument only gives the direction; it must be larger than `most`.
  const std::string up = shortest(std::nextafter(most, 100.0));
  // The same step at the lower end, away from zero: from `-most` towards -100.
  const std::string down = shortest(std::nextafter(-most, -100.0));
  // The range as the error prints it, rounded. The value before it in the message is the user's
  // own text in full, so a refused value one step outside may look much longer than the limits
  // shown.
  const std::string drift =
      "must lie within -45.21:45.21 Hz/min (1-minute periods; less in longer ones)";
  // Shared by the refused `--dt` cases. Both ends are checked against it, so `-60.001:0` and
  // `0:1800.001` give the same wording, and the single value 1801 does as well.
  const std::string dt = "must lie within -60:1800 s";
  // The `.c_str()` pointers in this table stay valid because the table is part of the call's own
  // expression. `--depth 2.0` is refused for its form and not its size: a whole-number option
  // takes no decimal point.
  runcases("decode", {"none.wav"}, "none.wav: no such file", 1,
           {
               {{"--from", "0"}, nullptr},
               {{"--from", "-0.001"}, "--from -0.001: must be 0 to 5900 Hz"},
               {{"--from", "5900", "--to", "5900"}, nullptr},
               {{"--from", "5900.001", "--to", "5900"}, "--from 5900.001: must be 0 to 5900 Hz"},
               {{"--from", "1000", "--to", "1000"}, nullptr},
               {{"--from", "1000", "--to", "999.999"},
                "--to 999.999: must be from --from's value to 5900 Hz"},
               {{"--to", "5900.001"}, "--to 5900.001: must be from --from's value to 5900 Hz"},
               {{"--from", "x"}, "--from x: not a number"},
               {{"--to", "inf"}, "--to inf: not a number"},
               {{"--dt", "-60:1800"}, nullptr},
               {{"--dt", "-60.001:0"}, ("--dt -60.001:0: " + dt).c_str()},
               {{"--dt", "0:1800.001"}, ("--dt 0:1800.001: " + dt).c_str()},
               {{"--dt", "2.5:2.5"}, nullptr},
               {{"--dt", "2.5"}, nullptr},
               {{"--dt", "1801"}, ("--dt 1801: " + dt).c_str()},
               {{"--dt", "3:2.5"}, "--dt 3:2.5: LO is above HI"},
               {{"--drift", shortest(-most) + ":" + shortest(most)}, nullptr},
               {{"--drift", down + ":0"}, ("--drift " + down + ":0: " + drift).c_str()},
               {{"--drift", "0:" + up}, ("--drift 0:" + up + ": " + drift).c_str()},
               {{"--drift", "0.5:0.5"}, nullptr},
               {{"--drift", "1:-1"}, "--drift 1:-1: LO is above HI"},
               {{"--depth", "1"}, nullptr},
               {{"--depth", "3"}, nullptr},
               {{"--depth", "0"}, "--depth 0: must be 1 to 3"},
               {{"--depth", "4"}, "--depth 4: must be 1 to 3"},
               {{"--depth", "2.0"}, "--depth 2.0: not a whole number"},
               {{"--candidates", "1"}, nullptr},
               {{"--candidates", "10000"}, nullptr},
               {{"--candidates", "0"}, "--candidates 0: must be 1 to 10000"},
               {{"--candidates", "10001"}, "--candidates 10001: must be 1 to 10000"},
               {{"--maxcyc", "1"}, nullptr},
               {{"--maxcyc", "1000000"}, nullptr},
               {{"--maxcyc", "0"}, "--maxcyc 0: must be 1 to 1000000"},
               {{"--maxcyc", "1000001"}, "--maxcyc 1000001: must be 1 to 1000000"},
               {{"--passes", "1"}, nullptr},
               {{"--passes", "10"}, nullptr},
               {{"--passes", "0"}, "--passes 0: must be 1 to 10"},
               {{"--passes", "11"}, "--passes 11: must be 1 to 10"},
               {{"--guard", "1"}, nullptr},
               {{"--guard", "85"}, nullptr},
               {{"--guard", "0"}, "--guard 0: must be 1 to 85"},
               {{"--guard", "86"}, "--guard 86: must be 1 to 85"},
               {{"--threads", "1"}, nullptr},
               {{"--threads", "1024"}, nullptr},
               {{"--threads", "0"}, "--threads 0: must be 1 to 1024"},
               {{"--threads", "1025"}, "--threads 1025: must be 1 to 1024"},
           });
}

// `--scale` has an open lower end: 0 is refused, while a value as small as 1e-300 is accepted, so
// it must not be rounded to 0 before the check.
TEST(Ranges, Check) {
  // The argument `none` is a folder that does not exist, so an accepted case ends when truth.csv
  // in it cannot be opened.
  runcases("check", {"none"}, "none/truth.csv: cannot open", 1,
           {
               {{"--maxcyc", "1"}, nullptr},
               {{"--maxcyc", "1000000"}, nullptr},
               {{"--maxcyc", "0"}, "--maxcyc 0: must be 1 to 1000000"},
               {{"--maxcyc", "1000001"}, "--maxcyc 1000001: must be 1 to 1000000"},
               {{"--bin", "0.001"}, nullptr},
               {{"--bin", "100"}, nullptr},
               {{"--bin", "0.000999"}, "--bin 0.000999: must be 0.001 to 100 dB"},
               {{"--bin", "100.001"}, "--bin 100.001: must be 0.001 to 100 dB"},
               {{"--scale", "1e-300"}, nullptr},
               {{"--scale", "0"}, "--scale 0: must be above 0"},
               {{"--scale", "-1"}, "--scale -1: must be above 0"},
               {{"--threads", "1"}, nullptr},
               {{"--threads", "1024"}, nullptr},
               {{"--threads", "0"}, "--threads 0: must be 1 to 1024"},
               {{"--threads", "1025"}, "--threads 1025: must be 1 to 1024"},
           });
}

// The two tolerances `--df` and `--ddt` may be exactly 0 and are tested at that end only, as their
// message gives no upper limit.
TEST(Ranges, Score) {
  // Neither csv exists. The expected message names t.csv, so the truth must be opened before the
  // decodes.
  runcases("score", {"--truth", "t.csv", "--decodes", "d.csv"}, "t.csv: cannot open", 1,
           {
               {{"--bin", "0.001"}, nullptr},
               {{"--bin", "100"}, nullptr},
               {{"--bin", "0.000999"}, "--bin 0.000999: must be 0.001 to 100 dB"},
               {{"--bin", "100.001"}, "--bin 100.001: must be 0.001 to 100 dB"},
               {{"--df", "0"}, nullptr},
               {{"--df", "-0.001"}, "--df -0.001: must be 0 or more"},
               {{"--ddt", "0"}, nullptr},
               {{"--ddt", "-0.001"}, "--ddt -0.001: must be 0 or more"},
           });
}

// `--bin` is looser here than in score and check: any value above 0 will do, so 1e-9 passes where
// those two ask for at least 0.001. `--alpha` is open at both ends, so 0 and 1 themselves are
// refused.
TEST(Ranges, Compare) {
  // The seeds sit at the edge of an unsigned 64-bit number: 18446744073709551615 is 2^64 - 1 and
  // the largest accepted, one more must be refused and not wrap to 0, and -1 must be refused and
  // not wrap to the largest.
  runcases(
      "compare", {"--truth", "t.csv", "--a", "a.csv", "--b", "b.csv"}, "t.csv: cannot open", 1,
      {
          {{"--alpha", "0.000001"}, nullptr},
          {{"--alpha", "0.999999"}, nullptr},
          {{"--alpha", "0"}, "--alpha 0: must be above 0 and below 1"},
          {{"--alpha", "1"}, "--alpha 1: must be above 0 and below 1"},
          {{"--fail-if-worse", "0"}, nullptr},
          {{"--fail-if-worse", "-0.001"}, "--fail-if-worse -0.001: must be 0 or more dB"},
          {{"--bin", "1e-9"}, nullptr},
          {{"--bin", "0"}, "--bin 0: must be above 0"},
          {{"--df", "0"}, nullptr},
          {{"--df", "-0.001"}, "--df -0.001: must be 0 or more"},
          {{"--ddt", "0"}, nullptr},
          {{"--ddt", "-0.001"}, "--ddt -0.001: must be 0 or more"},
          {{"--seed", "0"}, nullptr},
          {{"--seed", "18446744073709551615"}, nullptr},
          {{"--seed", "18446744073709551616"},
           "--seed 18446744073709551616: must be a whole number from 0 to "
           "18446744073709551615"},
          {{"--seed", "-1"}, "--seed -1: must be a whole number from 0 to 18446744073709551615"},
      });
}

// The band's ends differ in kind: `--from` may be 0 but not 6000, `--to` may be 6000 but not 0.
// Hence 5999.999 to 6000 and 0 to 0.001 are the narrow bands tried at either end. `--range` needs
// LO strictly below HI, unlike decode's `--dt`, so -10:-10 is refused and -10:-9.999 passes.
TEST(Ranges, Waterfall) {
  // The missing input is reported first, so p.png is named to satisfy the command and never drawn.
  runcases("waterfall", {"none.wav", "--png", "p.png"}, "none.wav: no such file", 1,
           {
               {{"--from", "0"}, nullptr},
               {{"--from", "-0.001"}, "--from -0.001: must be 0 Hz or more and below 6000 Hz"},
               {{"--from", "5999.999", "--to", "6000"}, nullptr},
               {{"--from", "6000", "--to", "6000"},
                "--from 6000: must be 0 Hz or more and below 6000 Hz"},
               {{"--from", "0", "--to", "0.001"}, nullptr},
               {{"--from", "0", "--to", "0"}, "--to 0: must be above 0 Hz and at most 6000 Hz"},
               {{"--to", "6000.001"}, "--to 6000.001: must be above 0 Hz and at most 6000 Hz"},
               {{"--range", "-10:-9.999"}, nullptr},
               {{"--range", "-10:-10"}, "--range -10:-10: LO must be below HI"},
               {{"--range", "5"}, "--range 5: must be LO:HI in dB"},
               {{"--average", "0"}, nullptr},
               {{"--average", "600"}, nullptr},
               {{"--average", "-0.001"}, "--average -0.001: must be 0 to 600 seconds"},
               {{"--average", "600.001"}, "--average 600.001: must be 0 to 600 seconds"},
           });
}

// For `--timeout`, 0 is a valid value meaning no limit, so the step outside is a negative one.
TEST(Ranges, Curve) {
  // The folder `missing` does not exist, so the csv cannot be created and an accepted case ends
  // there. This error names an option as a refusal does, but its status is 1, not 2.
  runcases("curve", {"--csv", "missing/out.csv"}, "--csv: missing/out.csv: cannot create", 1,
           {
               {{"--timeout", "0"}, nullptr},
               {{"--timeout", "-0.001"}, "--timeout -0.001: must be 0 (no limit) or more seconds"},
               {{"--jobs", "1"}, nullptr},
               {{"--jobs", "1024"}, nullptr},
               {{"--jobs", "0"}, "--jobs 0: must be 1 to 1024"},
               {{"--jobs", "1025"}, "--jobs 1025: must be 1 to 1024"},
               {{"--maxcyc", "1"}, nullptr},
               {{"--maxcyc", "1000000"}, nullptr},
               {{"--maxcyc", "0"}, "--maxcyc 0: must be 1 to 1000000"},
               {{"--maxcyc", "1000001"}, "--maxcyc 1000001: must be 1 to 1000000"},
               {{"--bin", "0.001"}, nullptr},
               {{"--bin", "100"}, nullptr},
               {{"--bin", "0.000999"}, "--bin 0.000999: must be 0.001 to 100 dB"},
               {{"--bin", "100.001"}, "--bin 100.001: must be 0.001 to 100 dB"},
               {{"--threads", "1"}, nullptr},
               {{"--threads", "1024"}, nullptr},
               {{"--threads", "0"}, "--threads 0: must be 1 to 1024"},
               {{"--threads", "1025"}, "--threads 1025: must be 1 to 1024"},
           });
}

// make checks every option before it looks at --out, here a file. (The
// largest corpora are refused just past their bound only: accepting one
// lists its file numbers before --out is looked at.)
TEST(Ranges, Make) {
  // Holds for 1-minute periods only, so each case using it also passes `--minutes 1`. Cases
  // without `--minutes` get 2-minute periods, whose limit is 114 s.
  const std::string dt1 = "needs LO <= HI, each within the period's length (54 s)";
  // The limit is on the signal's upper edge: 6000 - 15.625 = 5984.375, so `0:5984.375` passes and
  // `0:5984.376` does not. The width also belongs to 1-minute periods; at the default 2 minutes it
  // is 7.03125 Hz.
  const std::string freq = "needs 0 <= LO <= HI and the signal (15.625 Hz wide) below 6000 Hz";
  // Accepted and refused cases both end with status 2 here. Several limits depend on other
  // options. The sweep -20:-19:1 has 2 points, so 720000000 files become 1440000000. The sweep
  // -50:49.99:0.01 has 9999 steps and thus 10000 points, and ending at 50 gives 10001. 10000
  // signals need `--min-gap 0`, as they would not fit the band at the default gap. 1/24 ms is
  // 0.04166..., between the refused 0.0416 and the accepted 0.0417.
  runcases(
      "make", {"--out", "file"}, "--out file: is not a folder", 2,
      {
          {{"--minutes", "1"}, nullptr},
          {{"--minutes", "2"}, nullptr},
          {{"--minutes", "5"}, nullptr},
          {{"--minutes", "10"}, nullptr},
          {{"--minutes", "30"}, nullptr},
          {{"--minutes", "0"}, "--minutes 0: must be 1, 2, 5, 10 or 30"},
          {{"--minutes", "31"}, "--minutes 31: must be 1, 2, 5, 10 or 30"},
          {{"--files", "1"}, nullptr},
          {{"--minutes", "1", "--files", "1440000001"},
           "--files 1440000001: must be 1 to 1440000000 (the files a corpus of 1-minute periods "
           "can name)"},
          {{"--minutes", "30", "--files", "48000001"},
           "--files 48000001: must be 1 to 48000000 (the files a corpus of 30-minute periods can "
           "name)"},
          {{"--files", "720000000", "--snr", "-20:-19:1"},
           "--files 720000000: too many files: 1440000000 in all (2 level points), more than the "
           "720000000 a corpus of 2-minute periods can name"},
          {{"--signals", "0"}, nullptr},
          {{"--signals", "10000", "--min-gap", "0"}, nullptr},
          {{"--signals", "10001", "--min-gap", "0"},
           "--signals 10001:10001: must be a count (or A:B with A <= B) from 0 to 10000"},
          {{"--signals", "-1"},
           "--signals -1:-1: must be a count (or A:B with A <= B) from 0 to 10000"},
          {{"--signals", "3:3"}, nullptr},
          {{"--signals", "4:3"},
           "--signals 4:3: must be a count (or A:B with A <= B) from 0 to 10000"},
          {{"--snr", "-100"}, nullptr},
          {{"--snr", "100"}, nullptr},
          {{"--snr", "-100.001"}, "--snr -100.001: must be -100 to 100 dB"},
          {{"--snr", "100.001"}, "--snr 100.001: must be -100 to 100 dB"},
          {{"--snr", "-100:100:1"}, nullptr},
          {{"--snr", "-20:-20:1"}, nullptr},
          {{"--snr", "-20:-20.001:1"},
           "--snr -20:-20.001:1: a sweep A:B:STEP needs -100 <= A <= B <= 100 dB"},
          {{"--snr", "-100.001:0:1"},
           "--snr -100.001:0:1: a sweep A:B:STEP needs -100 <= A <= B <= 100 dB"},
          {{"--snr", "0:100.001:1"},
           "--snr 0:100.001:1: a sweep A:B:STEP needs -100 <= A <= B <= 100 dB"},
          {{"--snr", "-20:-10:0"}, "--snr -20:-10:0: a sweep A:B:STEP needs a STEP above 0"},
          {{"--snr", "-50:49.99:0.01"}, nullptr},
          {{"--snr", "-50:50:0.01"}, "--snr -50:50:0.01: more than 10000 points"},
          {{"--snr-random", "-100:100"}, nullptr},
          {{"--snr-random", "-5:-5"}, nullptr},
          {{"--snr-random", "-100.001:0"},
           "--snr-random -100.001:0: needs -100 <= A <= B <= 100 dB"},
          {{"--snr-random", "0:100.001"}, "--snr-random 0:100.001: needs -100 <= A <= B <= 100 dB"},
          {{"--snr-random", "1:0"}, "--snr-random 1:0: needs -100 <= A <= B <= 100 dB"},
          {{"--minutes", "1", "--freq", "0:5984.375"}, nullptr},
          {{"--minutes", "1", "--freq", "0:5984.376"}, ("--freq 0:5984.376: " + freq).c_str()},
          {{"--freq", "-0.001:100"},
           "--freq -0.001:100: needs 0 <= LO <= HI and the signal (7.03125 Hz wide) below 6000 Hz"},
          {{"--freq", "1300:1300"}, nullptr},
          {{"--freq", "1300:1300", "--signals", "2"},
           "--freq 1300:1300: 2 signals 7.03125 Hz apart (--min-gap) do not fit; widen the band, "
           "lower --min-gap or make fewer --signals"},
          {{"--freq", "1300:1300", "--signals", "2", "--min-gap", "0"}, nullptr},
          // 25 gaps of 16 Hz fill 1200:1600 exactly; one more does not fit.
          {{"--signals", "26", "--min-gap", "16"}, nullptr},
          {{"--signals", "27", "--min-gap", "16"},
           "--freq 1200:1600: 27 signals 16 Hz apart (--min-gap) do not fit; widen the band, "
           "lower --min-gap or make fewer --signals"},
          {{"--min-gap", "0"}, nullptr},
          {{"--min-gap", "-0.001"}, "--min-gap -0.001: must be 0 or more Hz"},
          {{"--minutes", "1", "--dt", "-54:54"}, nullptr},
          {{"--minutes", "1", "--dt", "-54.001:0"}, ("--dt -54.001:0: " + dt1).c_str()},
          {{"--minutes", "1", "--dt", "0:54.001"}, ("--dt 0:54.001: " + dt1).c_str()},
          {{"--dt", "0:114"}, nullptr},
          {{"--dt", "0:114.001"},
           "--dt 0:114.001: needs LO <= HI, each within the period's length (114 s)"},
          {{"--dt", "2:2"}, nullptr},
          {{"--drift", "-60:60"}, nullptr},
          {{"--drift", "-60.001:0"},
           "--drift -60.001:0: needs LO <= HI, each within -60..60 Hz per minute"},
          {{"--drift", "0:60.001"},
           "--drift 0:60.001: needs LO <= HI, each within -60..60 Hz per minute"},
          {{"--drift", "1:1"}, nullptr},
          {{"--doppler", "0"}, nullptr},
          {{"--doppler", "0.001"}, nullptr},
          {{"--doppler", "0.00099"}, "--doppler 0.00099: must be 0 (no fading) or 0.001 to 50 Hz"},
          {{"--doppler", "50"}, nullptr},
          {{"--doppler", "50.001"}, "--doppler 50.001: must be 0 (no fading) or 0.001 to 50 Hz"},
          {{"--doppler", "-0.001"}, "--doppler -0.001: must be 0 (no fading) or 0.001 to 50 Hz"},
          // A delay alone makes a second path; 1/24 ms rounds to a sample.
          {{"--delay", "10"}, nullptr},
          {{"--delay", "10.001"}, "--delay 10.001: must be 0 to 10 ms"},
          {{"--delay", "0.0417"}, nullptr},
          {{"--delay", "0.0416"},
           "--delay 0.0416: two paths need a delay of at least 1/24 ms (half a sample at 12000 "
           "Hz); --paths 1 makes one path"},
          {{"--delay", "1", "--paths", "1"},
           "--delay 1: goes not with one path (--paths 1): only a second path is delayed"},
          {{"--paths", "2"},
           "--paths 2: a second path needs a --delay of at least 1/24 ms (half a sample at 12000 "
           "Hz); --paths 1 makes one path"},
          {{"--paths", "1"}, nullptr},
          {{"--paths", "0"}, "--paths 0: must be 1 or 2"},
          {{"--seed", "0"}, nullptr},
          {{"--seed", "18446744073709551615"}, nullptr},
          {{"--seed", "18446744073709551616"},
           "--seed 18446744073709551616: must be a whole number from 0 to 18446744073709551615"},
          {{"--shard", "1/1"}, nullptr},
          {{"--shard", "7/7"}, nullptr},
          {{"--shard", "2/1"}, "--shard 2/1: must be K/N with 1 <= K <= N <= 720000000"},
          {{"--shard", "1/720000000"}, nullptr},
          {{"--shard", "1/720000001"},
           "--shard 1/720000001: must be K/N with 1 <= K <= N <= 720000000"},
          {{"--threads", "1"}, nullptr},
          {{"--threads", "1024"}, nullptr},
          {{"--threads", "1025"}, "--threads 1025: must be 1 to 1024"},
          {{"--message", std::string(22, 'A')}, nullptr},
          {{"--message", std::string(21, ' ') + "A"}, nullptr},
      });
}

// Options whose default follows another: a delay alone makes a second path,
// a channel of the set with any of its values changed is named custom and
// keeps its other values, one path drops the set's delay; a message counts
// to its 22nd character.
TEST(Defaults, FollowTheOptionsGiven) {
  // Unlike the range cases, these run make to the end and read what it wrote.
  struct defaultcase {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // of corpus.json, as written
  };
  // With `--channel poor --delay 1`, the doppler of 1.0 is the channel's own and stays, while the
  // name turns to custom. With `--channel good --paths 1`, the delay goes to 0.0, since one path
  // has nothing to delay. The flutter case changes nothing and so keeps its name.
  const std::vector<defaultcase> cases = {
      {{"--delay", "1"},
       {R"("channel": "custom",)", R"("doppler": 0.0,)", R"("delay": 1.0,)", R"("paths": 2,)"}},
      {{"--doppler", "0.5"},
       {R"("channel": "custom",)", R"("doppler": 0.5,)", R"("delay": 0.0,)", R"("paths": 1,)"}},
      {{"--channel", "poor", "--delay", "1"},
       {R"("channel": "custom",)", R"("doppler": 1.0,)", R"("delay": 1.0,)", R"("paths": 2,)"}},
      {{"--channel", "good", "--paths", "1"},
       {R"("channel": "custom",)", R"("doppler": 0.1,)", R"("delay": 0.0,)", R"("paths": 1,)"}},
      {{"--channel", "flutter"},
       {R"("channel": "flutter",)", R"("doppler": 10.0,)", R"("delay": 0.5,)", R"("paths": 2,)"}},
  };
  scratch s;
  int n = 0;
  for (const defaultcase& c : cases) {
    // Each case gets a new folder, c0, c1 and so on, so no corpus.json is left over from the case
    // before.
    std::string out = "c";
    out += std::to_string(n++);
    // No signals and 1-minute periods keep the work small; only the settings written to
    // corpus.json matter here.
    std::vector<std::string> args = {"make", "--out", out, "--minutes", "1", "--signals", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Reads the second argument too, so each case must have at least two.
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    const outcome o = s.run(args);
    // ASSERT, as there would be no corpus.json worth reading after a failure. It ends the whole
    // test, not just this case.
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string json = readall(s / out / "corpus.json");
    // The line must match from its four-space indent to its line end, trailing comma included, so
    // neither a longer number nor a key at another depth can pass for it.
    for (const std::string& line : c.lines)
      EXPECT_NE(json.find("\n    " + line + "\n"), std::string::npos) << line << "\n" << json;
  }

  // 22 characters are the message; the 23rd and on are dropped.
  const outcome o =
      s.run({"make", "--out", "m", "--minutes", "1", "--message", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
             "--message", "CQ K1ABC FN42 ABCDEFGHI", "--signals", "2"});
  // The two `--message` options go to the two signals in the order given.
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string truth = readall(s / "m/truth.csv");
  // A to V are the 22 characters kept. The next field holds the first 13 of them, A to M. The
  // commas on both sides make these whole fields, so a 23rd character would fail the test.
  EXPECT_NE(truth.find(",1,ABCDEFGHIJKLMNOPQRSTUV,ABCDEFGHIJKLM,"), std::string::npos) << truth;
  EXPECT_NE(truth.find(",2,CQ K1ABC FN42 ABCDEFGH,"), std::string::npos) << truth;
}

// What each --depth runs, seen in what it decodes: ten candidates at depth
// 1 and forty at 2 (a file of 14 strong signals), one pass at depth 1 and two
// at 2 (a weak signal 1 Hz from a strong one is found once the strong one is
// taken out), a cycle limit of 10000 at depth 3 (a signal that needs more
// than 1000), and --candidates, --passes and --maxcyc over a depth's own.
TEST(Depth, CandidatesAndPassesSeenFromOutside) {
  // The corpora are made once here and decoded by several cases below, so only the options can
  // account for a difference in the counts.
  scratch s;
  // 14 lies between the ten candidates of depth 1 and the forty of depth 2, so the number decoded
  // shows which limit was in force. The fixed seed makes the same file each run.
  ASSERT_EQ(s.run({"make", "--out", "crowded", "--minutes", "1", "--signals", "14", "--snr", "-12",
                   "--seed", "3"})
                .status,
            0);
  // The band is only 4 Hz wide, so the two signals overlap, and `--min-gap 0` is needed for them
  // to be accepted at all. The random levels between -22 and -6 dB give one strong and one weak
  // signal with this seed.
  ASSERT_EQ(s.run({"make", "--out", "pair", "--minutes", "1", "--signals", "2", "--min-gap", "0",
                   "--freq", "1300:1304", "--snr-random", "-22:-6", "--seed", "1"})
                .status,
            0);
  // One signal near the threshold that takes 6856 cycles a bit: depth 3's
  // cycle limit of 10000 decodes it, depth 2's 1000 does not.
  ASSERT_EQ(s.run({"make", "--out", "deep", "--minutes", "1", "--files", "30", "--shard", "16/30",
                   "--snr", "-26.5", "--seed", "5"})
                .status,
            0);
  // The pair: 1303.1 Hz at -9.3 dB and 1302.1 Hz at -18.0 dB.
  const std::string pair = readall(s / "pair/truth.csv");
  // Guards the test's own input. If make came to draw other values from seed 1, the pair might no
  // longer need a second pass, and the counts below would mean nothing. The test then stops here
  // and prints the truth.
  ASSERT_NE(pair.find(",1303.104223630316,1,-9.3"), std::string::npos) << pair;
  // The weak one, about 1 Hz lower and almost 9 dB down. The level is matched by its leading
  // digits only, as no comma follows it in the text.
  ASSERT_NE(pair.find(",1302.1397649348555,1,-18.0"), std::string::npos) << pair;
  // `decodes` counts the signals found, without the one extra line the program prints.
  struct depthcase {
    std::string folder;
    std::vector<std::string> args;
    std::size_t decodes;
  };
  // Each limit is moved alone where possible. For crowded, depth 1 stops at 10, and either a
  // second pass or 14 candidates brings all 14. For pair, the number of passes decides between 1
  // and 2 at both depths. For deep, 3 passes and 150 candidates at depth 2 still find nothing,
  // while depth 1 with `--maxcyc 10000` succeeds, so the cycle limit is what counts.
  const std::vector<depthcase> cases = {
      {"crowded", {"--depth", "1"}, 10},
      {"crowded", {"--depth", "1", "--passes", "2"}, 14},
      {"crowded", {"--depth", "1", "--candidates", "14"}, 14},
      {"crowded", {"--depth", "2", "--passes", "1"}, 14},
      {"crowded", {"--depth", "2", "--passes", "1", "--candidates", "10"}, 10},
      {"pair", {"--depth", "1"}, 1},
      {"pair", {"--depth", "2", "--passes", "1"}, 1},
      {"pair", {"--depth", "2"}, 2},
      {"pair", {"--depth", "1", "--passes", "2"}, 2},
      {"deep", {"--depth", "3"}, 1},
      {"deep", {"--depth", "2", "--passes", "3", "--candidates", "150"}, 0},
      {"deep", {"--depth", "1", "--maxcyc", "10000"}, 1},
  };
  for (const depthcase& c : cases) {
    // The case's options come after the folder and `--threads 1`, which are the same for all
    // cases.
    std::vector<std::string> args = {"decode", c.folder, "--threads", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const std::string& a : args)
      shown += a + " ";
    SCOPED_TRACE(shown);
    const outcome o = s.run(args);
    // A failed run would print too few lines and look like missed signals, so it is caught before
    // the count.
    ASSERT_EQ(o.status, 0) << o.err;
    // The output has one line more than there are decodes, so a run that finds nothing still
    // prints 1 line and one that finds 14 prints 15. `std::count` returns a signed number, hence
    // the cast of the unsigned `decodes`.
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), static_cast<long>(c.decodes) + 1)
        << o.out;
  }
}

}  // namespace
}  // namespace vesk::testing
