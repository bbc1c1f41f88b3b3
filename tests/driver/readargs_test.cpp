// The argument reader's error lines: one line whatever the argument holds.
#include <gtest/gtest.h>

#include "../casename.h"

#include <string>
#include <vector>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

using vesk::testing::PrintTo;

struct quotecase {
  const char* name;
  // Also the index in argv, where the program's name takes place 0.
  int position;  // 1..6
  std::string value;
  // The whole text of the failure, compared exactly and without a closing line feed.
  std::string line;
};

class ErrorLine : public ::testing::TestWithParam<quotecase> {};

TEST_P(ErrorLine, ShowsControlCharactersEscaped) {
  const quotecase& c = GetParam();
  std::vector<std::string> args = {"CQ K1ABC FN42", "200", "20", "2", "-28", "1"};
  args[c.position - 1] = c.value;
  std::vector<const char*> argv = {"vesksim"};
  // argv borrows the characters of args, so args must have its final values before this loop and
  // outlive the call to readargs.
  for (const std::string& a : args)
    argv.push_back(a.c_str());
  try {
    readargs(argv);
    // FAIL records the failure and returns from the test; it throws nothing that the handler below
    // could take for the expected error.
    FAIL() << "no failure";
  } catch (const failure& e) {
    EXPECT_EQ(e.status(), exit_badvalue);
    EXPECT_EQ(std::string(e.what()), c.line);
  }
}

// Line feed, carriage return and tab are shown by their letter escapes, other control characters
// as \x and two hex digits. The value 0x7f counts as one of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorLine,
    ::testing::ValuesIn(std::vector<quotecase>{
        {"LineFeed", 3, "1\n0", "vesksim: nsigs: cannot read \"1\\n0\" as a whole number (32-bit)"},
        {"CarriageReturnAndTab", 2, "2\r\t", "vesksim: fspan: cannot read \"2\\r\\t\" as a number"},
        {"OtherControls", 5, std::string("\x01\x1f\x7f", 3),
         "vesksim: SNR: cannot read \"\\x01\\x1f\\x7f\" as a number"},
        {"PureToneMessage", 1, "sin\n",
         "vesksim: pure-tone message \"sin\\n\": no frequency after \"sin\""},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

// A frequency that is not a finite number would give a silent file (the phase
// of every signal NaN) under a listing that claims signals: refused, the
// argument named; so is one so high that a signal's phase would leave single
// precision within the transmission (from there on its samples NaN), a bound
// that falls with the period's length. The SNR keeps its meaning for such
// values.
struct finitecase {
  const char* name;
  // All six arguments and not just one, because whether a frequency is usable depends also on the
  // number of signals and the period.
  std::vector<std::string> args;
  const char* line;  // nullptr: read
};

class FiniteFrequency : public ::testing::TestWithParam<finitecase> {};

TEST_P(FiniteFrequency, IsRequired) {
  const finitecase& c = GetParam();
  std::vector<const char*> argv = {"vesksim"};
  for (const std::string& a : c.args)
    argv.push_back(a.c_str());
  // For these cases it is enough that readargs returns; the values it read are not examined.
  if (c.line == nullptr) {
    EXPECT_NO_THROW(readargs(argv));
    return;
  }
  try {
    readargs(argv);
    FAIL() << "no failure";
  } catch (const failure& e) {
    EXPECT_EQ(e.status(), exit_badvalue);
    // The exact text also pins the limit quoted in it, such as 1.11e+36 Hz for 1-minute periods,
    // so a changed bound shows here.
    EXPECT_EQ(std::string(e.what()), c.line);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FiniteFrequency,
    ::testing::ValuesIn(std::vector<finitecase>{
        {"NanFspan",
         {"CQ K1ABC FN42", "nan", "2", "1", "-10", "1"},
         "vesksim: fspan: cannot use \"nan\" as a frequency span: not a finite number"},
        {"InfiniteFspan",
         {"CQ K1ABC FN42", "-Inf", "1", "1", "-10", "1"},
         "vesksim: fspan: cannot use \"-Inf\" as a frequency span: not a finite number"},
        {"SpanTooWideForThreeSignals",
         {"CQ K1ABC FN42", "1e308", "3", "1", "-10", "1"},
         "vesksim: fspan: cannot spread 3 signals over \"1e308\" Hz: their frequencies are not "
         "finite numbers"},
        {"SpanJustBelowTheHighestFrequency",
         {"CQ K1ABC FN42", "-2.2e36", "2", "1", "-10", "1"},
         nullptr},
        {"SameSpanInTwoMinutes",
         {"CQ K1ABC FN42", "-2.2e36", "2", "2", "-10", "1"},
         "vesksim: fspan: cannot spread 2 signals over \"-2.2e36\" Hz: a signal's phase would "
         "leave single precision (up to 4.98e+35 Hz in 2-minute periods)"},
        {"WidestSpanForTwoSignals",
         {"CQ K1ABC FN42", "-1.7e308", "2", "1", "-10", "1"},
         "vesksim: fspan: cannot spread 2 signals over \"-1.7e308\" Hz: a signal's phase would "
         "leave single precision (up to 1.11e+36 Hz in 1-minute periods)"},
        {"WideSpanForOneSignal", {"CQ K1ABC FN42", "1e308", "1", "1", "-10", "1"}, nullptr},
        {"WideSpanForNoSignals", {"CQ K1ABC FN42", "1e308", "-5", "1", "-10", "1"}, nullptr},
        {"NanPureTone",
         {"sinNaN", "0", "1", "1", "-10", "1"},
         "vesksim: pure-tone message \"sinNaN\": the frequency is not a finite number"},
        {"InfinitePureTone",
         {"sin -Infinity", "0", "1", "1", "-10", "1"},
         "vesksim: pure-tone message \"sin -Infinity\": the frequency is not a finite number"},
        {"PureToneJustBelowTheHighest", {"sin-1.1e36", "0", "1", "1", "-10", "1"}, nullptr},
        {"PureToneTooHigh",
         {"sin1.2e36", "0", "1", "1", "-10", "1"},
         "vesksim: pure-tone message \"sin1.2e36\": the frequency is too high: a signal's phase "
         "would leave single precision (up to 1.11e+36 Hz in 1-minute periods)"},
        {"HugePureToneWithoutSignals", {"sin3e38", "0", "0", "1", "-10", "1"}, nullptr},
        {"NanSnr", {"CQ K1ABC FN42", "200", "2", "1", "nan", "1"}, nullptr},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vesk::driver
