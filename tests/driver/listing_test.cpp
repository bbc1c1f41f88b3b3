/*
 * Pins the exact text and numbers of a listing: its header, its fixed-width signal lines, the
 * frequencies given to several signals, and the name of each output file. Two tables drive the
 * parameterized tests, where each row holds the arguments and the expected result. The other tests
 * call their function directly.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "../casename.h"

#include <cmath>
#include <limits>

#include "driver/driver.h"
#include "samples/names.h"

namespace vesk::driver {
namespace {

using vesk::testing::PrintTo;

// `expected` stops before the message: 3 + 4 + 10 + 7 columns for k, s, freq and snr, then two
// spaces.
struct linecase {
  const char* name;
  std::int64_t k, s;
  double freq;
  float snr;
  const char* expected;
};

class ListingLine : public ::testing::TestWithParam<linecase> {};

TEST_P(ListingLine, HasFixedColumns) {
  const linecase& c = GetParam();
  EXPECT_EQ(listingline(c.k, c.s, c.freq, c.snr, msgtext("CQ K1ABC FN42")),
            std::string(c.expected) + "CQ K1ABC FN42         \n");
}

// 3.25 is exact in binary, so it is a tie and rounds to the even digit, 3.2. A value too wide
// fills its own field with asterisks: 3 + 4 + 10 + 7 = 24 when all four overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingLine,
    ::testing::ValuesIn(std::vector<linecase>{
        {"Example", 1, 1, 1300.0, -28.0f, "  1   1  1300.000  -28.0  "},
        {"Rounded", 12, 20, 1500.0004999, 3.25f, " 12  20  1500.000    3.2  "},
        {"Negative", 999, 9999, -12345.6789, -99.96f, "9999999-12345.679 -100.0  "},
        {"TooWide", 1000, 10000, 12345678.0, 123456.0f, "************************  "},
        {"NotANumber", 1, 1, std::numeric_limits<double>::quiet_NaN(),
         std::numeric_limits<float>::quiet_NaN(), "  1   1       NaN    NaN  "},
        {"Infinite", 1, 1, INFINITY, -INFINITY, "  1   1  Infinity   -Inf  "},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(Listing, HeaderIsTwoLines) {
  EXPECT_EQ(listingheader(), "File  N    freq      S/N  Message\n" + std::string(51, '-') + "\n");
}

// A lone signal sits at 1400 whatever the spread; otherwise the first and last lie half the spread
// either side, with n - 1 equal steps between.
TEST(SignalFrequency, SpreadsEvenlyAround1400) {
  EXPECT_EQ(signalfrequency(1, 1, 200), 1400.0);
  EXPECT_EQ(signalfrequency(1, 1, -5000), 1400.0);
  EXPECT_EQ(signalfrequency(1, 2, 200), 1300.0);
  EXPECT_EQ(signalfrequency(2, 2, 200), 1500.0);
  EXPECT_EQ(signalfrequency(1, 20, 200), 1300.0);
  EXPECT_EQ(signalfrequency(20, 20, 200), 1500.0);
  EXPECT_DOUBLE_EQ(signalfrequency(2, 20, 200), 1300.0 + 200.0 / 19);
}

struct namecase {
  std::int64_t k;
  std::int32_t minutes;
  const char* expected;
};

void PrintTo(const namecase& c, std::ostream* os) {
  *os << "file " << c.k << " of " << c.minutes << " minutes";
}

class FileName : public ::testing::TestWithParam<namecase> {};

TEST_P(FileName, IsTheStartTimeOfThePeriod) {
  EXPECT_EQ(samples::vesksimname(GetParam().k, GetParam().minutes), GetParam().expected);
}

// The start is (k - 1) * minutes: file 61 at 1 minute gives 60, so 0100. From 100 hours the hour
// becomes asterisks while the minutes remain. The last row's product exceeds 32 bits.
INSTANTIATE_TEST_SUITE_P(Cases, FileName,
                         ::testing::ValuesIn(std::vector<namecase>{
                             {1, 1, "000000_0000.wav"},
                             {2, 2, "000000_0002.wav"},
                             {61, 1, "000000_0100.wav"},
                             {31, 2, "000000_0100.wav"},
                             {3, 30, "000000_0100.wav"},
                             {6000, 1, "000000_9959.wav"},
                             {6001, 1, "000000_**00.wav"},
                             {2147483647, 30, "000000_**00.wav"},
                         }));

}  // namespace
}  // namespace vesk::driver
