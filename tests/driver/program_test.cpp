// The program run as a user runs it, in a scratch folder.
#include <gtest/gtest.h>

#include <ostream>

#include "../casename.h"

#include <cmath>
#include <filesystem>

#include "progrun.h"

namespace vesk::testing {
namespace {

using vesk::testing::PrintTo;

// In order: message, fspan, nsigs, minutes, SNR, nfiles. BadArgument copies this and replaces one
// entry, so the others must stay valid for the error to be about the replaced one.
const std::vector<std::string> example = {"CQ K1ABC FN42", "200", "20", "2", "-28", "1"};

std::string examplelist() {
  return sourcedir() + "/examples/msgs.txt";
}

TEST(Usage, WrongArgumentCountPrintsTheUsageText) {
  const std::string usage =
      " Usage: vesksim \"message\" fspan nsigs minutes SNR nfiles\n"
      " Example:  \"CQ K1ABC FN42\" 200  20      2    -28    1\n"
      "  \n"
      " Enter message = \"\" to use entries in msgs.txt.\n"
      " Enter SNR = 0 to generate a range of SNRs.\n";
  // No arguments, one too few and one too many: five and seven lie on either side of the accepted
  // six.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{},
        {"CQ K1ABC FN42", "200", "20", "2", "-28"},
        {"CQ K1ABC FN42", "200", "20", "2", "-28", "1", "7"}}) {
    scratch s;
    const outcome o = s.run(args);
    // A wrong count is answered with help, not an error: status 0, the text on standard output,
    // nothing on standard error.
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, usage);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(s.names().empty());
  }
}

// The 3 is a readable number, so it passes the parsing that BadArgument exercises and is refused
// as a value.
TEST(BadValues, BadPeriodIsRefusedBeforeAnythingElse) {
  scratch s;
  // No message list exists: the period is checked before the list is opened.
  const outcome o = s.run({"CQ K1ABC FN42", "200", "20", "3", "-28", "1"},
                          {{"VESKSIM_MSGS", (s / "none.txt").string()}});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Bad value for minutes.\n");
  EXPECT_TRUE(s.names().empty());
}

struct badarg {
  const char* name;
  // Counts from 1 as a user would, so the test subtracts 1 to index the vector.
  int position;  // 1..6
  const char* value;
  // Text that the error line must contain: the argument's name, the refused value, or a longer
  // piece of the line.
  const char* mentions;
};

class BadArgument : public ::testing::TestWithParam<badarg> {};

TEST_P(BadArgument, EndsTheRunNamingTheArgument) {
  const badarg& c = GetParam();
  std::vector<std::string> args = example;
  args[c.position - 1] = c.value;
  scratch s;
  // A usable list is supplied so that a missing one, which ends a run with status 1, cannot be the
  // cause of the failure.
  const outcome o = s.run(args, {{"VESKSIM_MSGS", examplelist()}});
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find(c.mentions), std::string::npos) << o.err;
  // Exactly one line feed, so the error is a single finished line.
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_TRUE(s.names().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadArgument,
                         ::testing::ValuesIn(std::vector<badarg>{
                             {"EmptyFspan", 2, "", "fspan"},
                             {"LetterFspan", 2, "abc", "\"abc\""},
                             {"SignOnlyNsigs", 3, "-", "nsigs"},
                             {"PointInNsigs", 3, "2.5", "nsigs: cannot read \"2.5\""},
                             {"CommaInMinutes", 4, ",2", "minutes"},
                             {"SlashInNfiles", 6, "/", "nfiles"},
                             {"EmptySnr", 5, "", "SNR"},
                             {"ExponentInNfiles", 6, "1e3", "nfiles"},
                             {"PureToneWithoutFrequency", 1, "sin", "sin"},
                             {"PureToneWithLetters", 1, "sinABC", "sinABC"},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Arguments, OnlyTheFirstEightCharactersAreRead) {
  scratch s;
  // "00000002" is read and the rest ignored; "0000000012" signals are none.
  const outcome o = s.run({"CQ K1ABC FN42", "200", "0000000012", "00000002X", "-28", "1"},
                          {{"VESKSIM_MSGS", examplelist()}});
  // Stops here on a failed run, because file_size below throws if the file does not exist.
  ASSERT_EQ(o.status, 0) << o.err;
  // The header and the dashes only. The first eight characters of "0000000012" are all zeros, so
  // there are no signal rows.
  EXPECT_EQ(lines(o.out).size(), 2u) << o.out;
  EXPECT_EQ(s.names(), std::vector<std::string>{"000000_0000.wav"});
  // The size shows that minutes was read as 2: 44 bytes plus 1,368,000 samples of 2 bytes. A
  // 1-minute file has 1,296,044 bytes.
  EXPECT_EQ(std::filesystem::file_size(s / "000000_0000.wav"), 2736044u);
}

// The example carries its own message, yet the run still fails on the list, so the list is opened
// whether or not its entries are needed.
TEST(MessageList, MissingListIsNamedEvenForACommandLineMessage) {
  scratch s;
  const std::string path = (s / "nowhere" / "msgs.txt").string();
  const outcome o = s.run(example, {{"VESKSIM_MSGS", path}});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find(path), std::string::npos) << o.err;
  EXPECT_TRUE(s.names().empty());
}

TEST(MessageList, FixedPathIsUsedWithoutTheSetting) {
  scratch s;
  // run() removes VESKSIM_MSGS from the child's environment when it is not given, even if the
  // shell running the tests has it set. The test needs a machine with no list at the fixed path.
  const outcome o = s.run(example);  // VESKSIM_MSGS unset
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("/Applications/TAVRO/Config/msgs.txt"), std::string::npos) << o.err;
}

TEST(MessageList, ShortListEndsTheRunAndLeavesNoSampleFile) {
  scratch s;
  // Two messages for three signals: the first two are listed and the third finds the list at its
  // end.
  s.write("msgs.txt", "CQ K1ABC FN42\nK1ABC W9XYZ -15\n");
  const outcome o =
      s.run({"", "200", "3", "1", "-10", "2"}, {{"VESKSIM_MSGS", (s / "msgs.txt").string()}});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("msgs.txt"), std::string::npos) << o.err;
  const std::vector<std::string> l = lines(o.out);
  ASSERT_EQ(l.size(), 4u) << o.out;  // header and the two signals read so far
  EXPECT_EQ(l[2].substr(0, 7), "  1   1");
  EXPECT_EQ(l[3].substr(0, 7), "  1   2");
  // Only the list written by the test remains, so the first file, whose signals were incomplete,
  // left nothing behind.
  EXPECT_EQ(s.names(), std::vector<std::string>{"msgs.txt"});
}

struct periodcase {
  const char* minutes;
  // 44 bytes plus 2 per sample. For 1 minute that is 648,000 samples, 54 s at 12,000 per second.
  std::size_t bytes;
  // Enough files to carry the name past the hour: the 61st 1-minute file and the 31st 2-minute
  // file both start 60 minutes after the first, so both are named 0100 and not 0060.
  int nfiles;
  const char* last;
};

// GoogleTest finds PrintTo through the parameter's namespace and uses it to describe a failing
// case.
void PrintTo(const periodcase& c, std::ostream* os) {
  *os << c.minutes << " minutes";
}

class Period : public ::testing::TestWithParam<periodcase> {};

// Noise only (no signals): names, sizes, the zero block and the noise level.
TEST_P(Period, WritesCompleteNamedFiles) {
  const periodcase& c = GetParam();
  scratch s;
  const outcome o = s.run({"", "200", "0", c.minutes, "-28", std::to_string(c.nfiles)},
                          {{"VESKSIM_MSGS", examplelist()}});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "File  N    freq      S/N  Message\n" + std::string(51, '-') + "\n");
  const std::vector<std::string> names = s.names();
  ASSERT_EQ(names.size(), static_cast<std::size_t>(c.nfiles));
  EXPECT_EQ(names.front(), "000000_0000.wav");
  // Depends on names() returning the names in sorted order, so that the last one is the latest
  // file.
  EXPECT_EQ(names.back(), c.last);
  const std::string bytes = readall(s / c.last);
  ASSERT_EQ(bytes.size(), c.bytes);
  EXPECT_EQ(bytes.substr(0, 44), std::string(44, '\0'));
  double sumsq = 0;
  const std::vector<std::int16_t> v = samples(bytes);
  for (std::int16_t x : v)
    sumsq += static_cast<double>(x) * x;
  // The root mean square of the last file. With 648,000 or more independent samples its own
  // scatter is below 0.02, so a margin of 0.2 passes ordinary variation but not a changed noise
  // level.
  EXPECT_NEAR(std::sqrt(sumsq / static_cast<double>(v.size())), 17.78, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Cases, Period,
                         ::testing::Values(periodcase{"1", 1296044, 61, "000000_0100.wav"},
                                           periodcase{"2", 2736044, 31, "000000_0100.wav"}),
                         [](const auto& tested) {
                           // Gives names such as Minutes1. GoogleTest needs each suffix to be
                           // unique and made of letters, digits or underscores.
                           return std::string("Minutes") + tested.param.minutes;
                         });

struct longcase {
  const char* minutes;
  // npts is the period less 6 s at 12,000 samples per second: 294 s gives 3,528,000. signalend is
  // 12,000 plus 85 symbols: 40,960 samples each in 5 minutes gives 3,493,600. It is the index just
  // after the last signal sample.
  std::int64_t npts, signalend;
};

void PrintTo(const longcase& c, std::ostream* os) {
  *os << c.minutes << " minutes";
}

class LongPeriod : public ::testing::TestWithParam<longcase> {};

// Periods of 5, 10 and 30 minutes are written whole, with the signal in its
// place: silence (SNR of 90 dB or more) before position 12001 and after the
// 85th symbol, the signal in between.
TEST_P(LongPeriod, IsWrittenWhole) {
  const longcase& c = GetParam();
  scratch s;
  const outcome o =
      s.run({"CQ K1ABC FN42", "200", "1", c.minutes, "95", "1"}, {{"VESKSIM_MSGS", examplelist()}});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(lines(o.out).size(), 3u);
  const std::vector<std::int16_t> v = samples(readall(s / "000000_0000.wav"));
  // Must be an assertion that stops the test, since the loops below index v up to npts without a
  // check.
  ASSERT_EQ(static_cast<std::int64_t>(v.size()), c.npts);
  for (std::int64_t i = 0; i < 12000; ++i)
    ASSERT_EQ(v[i], 0) << i;
  for (std::int64_t i = c.signalend; i < c.npts; ++i)
    ASSERT_EQ(v[i], 0) << i;
  // These two look one sample inside each end of the signal. A signal that starts at least two
  // samples late or stops at least two early fails here; one that starts early or runs on fails in
  // the loops above.
  EXPECT_NE(v[12000 + 1], 0);
  EXPECT_NE(v[c.signalend - 2], 0);
}

INSTANTIATE_TEST_SUITE_P(Periods, LongPeriod,
                         ::testing::Values(longcase{"5", 3528000, 3493600},
                                           longcase{"10", 7128000, 7062240},
                                           longcase{"30", 21528000, 21432000}),
                         [](const auto& tested) {
                           return std::string("Minutes") + tested.param.minutes;
                         });

}  // namespace
}  // namespace vesk::testing
