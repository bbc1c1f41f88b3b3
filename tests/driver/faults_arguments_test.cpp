// Odd argument values through the program as a user runs it: values refused
// before anything is written, and values at the edges of what the arguments
// hold, which run to the end with complete files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../casename.h"

#include "faults.h"

namespace vesk::testing::faults {
namespace {

using vesk::testing::PrintTo;

// One past the last sample of the signal in a 1-minute file: 12000 + 587520 = 599520. The signal
// starts at sample 12000.
constexpr std::int64_t minutesignalend = 12000 + 85 * 6912;

// One bad input per row, either an argument that replaces a good one or a value of
// VESKSIM_THREADS, with the text its refusal must contain.
struct badvalue {
  const char* name;
  // Counts from 1 as the program's arguments do. With 0 all six arguments stay good, so only the
  // environment can be refused.
  int position;  // 1..6, or 0 for none
  const char* value;
  const char* threads;  // VESKSIM_THREADS, or nullptr
  const char* mentions;
};

class BadValue : public ::testing::TestWithParam<badvalue> {};

TEST_P(BadValue, IsRefusedBeforeAnythingIsWritten) {
  const badvalue& c = GetParam();
  std::vector<std::string> args = {"CQ K1ABC FN42", "200", "2", "1", "-10", "1"};
  // Position 3, for example, replaces args[2], the "2" for nsigs, and leaves the other five valid,
  // so the refusal can only come from this value.
  if (c.position > 0) args[c.position - 1] = c.value;
  std::map<std::string, std::string> env = {{"VESKSIM_MSGS", examplelist()}};
  if (c.threads != nullptr) env["VESKSIM_THREADS"] = c.threads;
  scratch s;
  const outcome o = s.run(args, env);
  // Status 2 marks arguments refused up front; a run that fails after it has begun listing ends
  // with 1, as in HugeNsigsEndsWithTheMessageList.
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_EQ(o.out, "");
  expectoneline(o, {c.mentions});
  // The message list is read from the source tree, so the scratch folder must be wholly empty,
  // without even a temporary file.
  EXPECT_TRUE(s.names().empty());
}

// Several rows sit just past a numeric limit. 1e309 exceeds the largest double, about 1.8e308,
// while 1e39 and -4e38 fit a double but not a float, whose limit is about 3.4e38. 4294967297 is
// 2^32 + 1 and would become 1 if cut to 32 bits, so the error must quote it whole. The line break
// in "1\n0" must come out escaped, or the error would take two lines.
INSTANTIATE_TEST_SUITE_P(Cases, BadValue,
                         ::testing::ValuesIn(std::vector<badvalue>{
                             {"BlanksOnly", 3, "   ", nullptr, "nsigs: cannot read \"   \""},
                             {"PlusWithoutDigits", 6, "+", nullptr, "nfiles"},
                             {"TwoSigns", 4, "--2", nullptr, "minutes"},
                             {"SignAndPointWithoutDigits", 2, "-.", nullptr, "fspan"},
                             {"ExponentWithoutDigits", 5, "1e", nullptr, "SNR"},
                             {"TrailingPointInAnInteger", 4, "2.", nullptr, "minutes"},
                             {"LeadingPointInAnInteger", 6, ".5", nullptr, "nfiles"},
                             {"NanAsAnInteger", 3, "nan", nullptr, "nsigs"},
                             {"InfinityAsAnInteger", 6, "inf", nullptr, "nfiles"},
                             {"HexadecimalInteger", 6, "0x10", nullptr, "nfiles"},
                             {"FspanBeyondDouble", 2, "1e309", nullptr,
                              "fspan: cannot read \"1e309\""},
                             {"SnrBeyondFloat", 5, "1e39", nullptr, "SNR: cannot read \"1e39\""},
                             {"NanFspan", 2, "nan", nullptr, "fspan: cannot use \"nan\""},
                             {"InfiniteFspan", 2, "-inf", nullptr, "fspan: cannot use \"-inf\""},
                             {"NanPureTone", 1, "sinNaN", nullptr, "\"sinNaN\""},
                             {"SnrBelowFloat", 5, "-4e38", nullptr, "SNR"},
                             {"LineBreakInAnArgument", 3, "1\n0", nullptr, "\"1\\n0\""},
                             {"ZeroThreads", 0, "", "0", "VESKSIM_THREADS"},
                             {"TooManyThreads", 0, "", "1025", "VESKSIM_THREADS"},
                             {"ThreadsBeyondThirtyTwoBits", 0, "", "4294967297", "\"4294967297\""},
                             {"ThreadsNotANumber", 0, "", "all", "VESKSIM_THREADS"},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

// How strictly the samples are checked: not at all, zero throughout, or zero only before and after
// the signal, where any value inside it is accepted.
enum class samplecheck { none, allzero, silentoutsidesignal };

struct edgevalue {
  const char* name;
  std::vector<std::string> args;
  // For rows that write signals this is nsigs times nfiles: two signals in two files give 4.
  std::size_t nlines;  // listing lines after the header
  const char* freq;    // columns 8-17 of the first listing line, if given
  const char* snr;     // columns 18-24 of the first listing line, if given
  std::size_t nfiles;
  samplecheck check;
};

class EdgeValue : public ::testing::TestWithParam<edgevalue> {};

// Values at the edges of what the arguments can hold run to the end, with
// complete files and no undefined arithmetic on the way.
TEST_P(EdgeValue, RunsToTheEnd) {
  // The order of the checks matters: status and header come first, then the number of lines,
  // because the column checks index into the list of lines.
  const edgevalue& c = GetParam();
  scratch s;
  const outcome o = s.run(c.args, {{"VESKSIM_MSGS", examplelist()}});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  ASSERT_TRUE(o.out.starts_with(header)) << o.out;
  const std::vector<std::string> l = lines(o.out);
  // The header takes two lines, the titles and the dashes, so l[2] is the first listing line. A
  // row with nlines 0 must leave freq and snr null, since l[2] would not exist.
  ASSERT_EQ(l.size(), 2 + c.nlines) << o.out;
  if (c.freq != nullptr) {
    // Columns are counted from 1 in the table and from 0 here, so column 8 is offset 7.
    EXPECT_EQ(l[2].substr(7, 10), c.freq) << l[2];
  }
  if (c.snr != nullptr) {
    EXPECT_EQ(l[2].substr(17, 7), c.snr) << l[2];
  }
  const std::vector<std::string> names = samplefiles(s);
  // The count is needed beside the check for complete files, which passes trivially on an empty
  // folder.
  EXPECT_EQ(names.size(), c.nfiles);
  expectcompletefiles(s);
  for (const std::string& name : names) {
    const std::vector<std::int16_t> v = samples(readall(s / name));
    for (std::size_t i = 0; i < v.size(); ++i) {
      // The range is half open: samples 12000 to 599519 are inside, 11999 and 599520 are outside.
      const bool inside =
          static_cast<std::int64_t>(i) >= 12000 && static_cast<std::int64_t>(i) < minutesignalend;
      if (c.check == samplecheck::allzero ||
          (c.check == samplecheck::silentoutsidesignal && !inside)) {
        // ASSERT stops at the first nonzero sample; EXPECT could report hundreds of thousands of
        // them.
        ASSERT_EQ(v[i], 0) << name << " sample " << i;
      }
    }
  }
}

const std::string cq = "CQ K1ABC FN42";

// A lone signal is listed at 1400 Hz, and two signals with fspan 200 start at 1300. Reading stops
// at a comma or slash, so "2/9" counts as 2. The long nfiles value yields no files, its first
// eight digits being zeros. Numbers too wide for their column show as asterisks, ten for the
// frequency and seven for the SNR. A NaN SNR still lists both signals but must leave every sample
// zero.
INSTANTIATE_TEST_SUITE_P(Cases, EdgeValue,
                         ::testing::ValuesIn(std::vector<edgevalue>{
                             {"MostNegativeNsigs",
                              {"", "200", "-9999999", "1", "-10", "1"},
                              0,
                              nullptr,
                              nullptr,
                              1,
                              samplecheck::none},
                             {"MostNegativeNfiles",
                              {cq, "200", "2", "1", "-10", "-9999999"},
                              0,
                              nullptr,
                              nullptr,
                              0,
                              samplecheck::none},
                             {"NfilesBeyondThirtyTwoBitsReadFromEightDigits",
                              {cq, "200", "2", "1", "-10", "00000000004294967296"},
                              0,
                              nullptr,
                              nullptr,
                              0,
                              samplecheck::none},
                             {"HugeNsigsWithoutFiles",
                              {cq, "200", "99999999", "1", "-10", "0"},
                              0,
                              nullptr,
                              nullptr,
                              0,
                              samplecheck::none},
                             {"SignedPeriod",
                              {cq, "200", "1", "+1", "-10", "1"},
                              1,
                              "  1400.000",
                              "  -10.0",
                              1,
                              samplecheck::none},
                             {"ValuesEndAtCommaAndSlash",
                              {cq, "200,9", "2/9", "1,9", "-10/9", "2,9"},
                              4,
                              "  1300.000",
                              "  -10.0",
                              2,
                              samplecheck::none},
                             {"HugeFspan",
                              {cq, "2.2e36", "2", "1", "-10", "1"},
                              2,
                              "**********",
                              "  -10.0",
                              1,
                              samplecheck::none},
                             {"HugeSnr",
                              {cq, "200", "2", "1", "3.4e38", "1"},
                              2,
                              nullptr,
                              "*******",
                              1,
                              samplecheck::silentoutsidesignal},
                             {"NanSnr",
                              {cq, "200", "2", "1", "nan", "1"},
                              2,
                              nullptr,
                              "    NaN",
                              1,
                              samplecheck::allzero},
                             {"InfiniteSnr",
                              {cq, "200", "2", "1", "Infinity", "1"},
                              2,
                              nullptr,
                              "    Inf",
                              1,
                              samplecheck::silentoutsidesignal},
                             {"MinusInfiniteSnr",
                              {cq, "200", "2", "1", "-inf", "1"},
                              2,
                              nullptr,
                              "   -Inf",
                              1,
                              samplecheck::none},
                             {"TinySnr",
                              {cq, "200", "1", "1", "1e-45", "1"},
                              1,
                              nullptr,
                              "    0.0",
                              1,
                              samplecheck::none},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The frequencies of a huge nsigs are computed without overflow; the list runs
// out long before the signals do.
TEST(Arguments, HugeNsigsEndsWithTheMessageList) {
  scratch s;
  // Two messages for 99999999 signals: the empty first argument makes the program take its
  // messages from this list, and the third signal finds none.
  s.write("msgs.txt", "CQ K1ABC FN42\nK1ABC W9XYZ -15\n");
  const outcome o = s.run({"", "200", "99999999", "1", "-10", "3"},
                          {{"VESKSIM_MSGS", (s / "msgs.txt").string()}});
  EXPECT_EQ(o.status, 1);
  expectoneline(o, {"msgs.txt", "end of file"});
  const std::vector<std::string> l = lines(o.out);
  // Two header lines and one line for each message read before the list ended.
  ASSERT_EQ(l.size(), 4u) << o.out;
  EXPECT_EQ(l[2].substr(0, 17), "  1   1  1300.000");
  // Spreading 200 Hz over 99999999 signals leaves about 0.000002 Hz between neighbours, which
  // three decimals cannot show, so both lines read 1300.000.
  EXPECT_EQ(l[3].substr(0, 17), "  1   2  1300.000");
  // The first file was never finished, so neither a sample file nor a temporary one may remain
  // beside the list.
  EXPECT_EQ(s.names(), std::vector<std::string>{"msgs.txt"});
}

}  // namespace
}  // namespace vesk::testing::faults
