/*
 * Checks readint and readreal, which read one number from the start of a free-form text and report
 * a value, no value or an error. The tables pair each text with its status and with what the
 * variable holds afterwards. Separate tests cover NaN, infinities and rounding to single
 * precision, which exact table comparisons do not suit.
 */
#include "common/readnum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace vesk {
namespace {

struct intcase {
  const char* text;
  readstatus status;
  std::int32_t value;  // the result; 77 when the variable keeps its value
};

std::ostream& operator<<(std::ostream& os, const intcase& c) {
  return os << '"' << c.text << '"';
}

class ReadInt : public ::testing::TestWithParam<intcase> {};

TEST_P(ReadInt, ReadsTheFreeFormInteger) {
  const intcase& c = GetParam();
  // 77 is no case's result, so finding it afterwards shows that the variable was left alone.
  std::int32_t v = 77;
  EXPECT_EQ(readint(c.text, v), c.status);
  EXPECT_EQ(v, c.value);
}

// A blank, comma or slash ends the number, so "5,AB" gives 5, while "1A" is an error because the
// letter touches the digit. A comma or slash before any digit means no value, but an empty or
// blank text is an error. Numbers one past either 32-bit limit are errors.
INSTANTIATE_TEST_SUITE_P(Cases, ReadInt,
                         ::testing::ValuesIn(std::vector<intcase>{
                             {"20", readstatus::value, 20},
                             {"   -28", readstatus::value, -28},
                             {"+7", readstatus::value, 7},
                             {"5,AB", readstatus::value, 5},
                             {"12/3", readstatus::value, 12},
                             {"12 garbage", readstatus::value, 12},
                             {"2147483647", readstatus::value, 2147483647},
                             {"-2147483648", readstatus::value, -2147483647 - 1},
                             {"2147483648", readstatus::error, 77},
                             {"-2147483649", readstatus::error, 77},
                             {"99999999999999999999", readstatus::error, 77},
                             {"", readstatus::error, 77},
                             {"    ", readstatus::error, 77},
                             {"-", readstatus::error, 77},
                             {"+ 5", readstatus::error, 77},
                             {"2.5", readstatus::error, 77},
                             {"1e3", readstatus::error, 77},
                             {"1A", readstatus::error, 77},
                             {"AB", readstatus::error, 77},
                             {",5", readstatus::novalue, 77},
                             {"  /5", readstatus::novalue, 77},
                         }));

struct realcase {
  const char* text;
  readstatus status;
  double value;  // 77 when the variable keeps its value
};

std::ostream& operator<<(std::ostream& os, const realcase& c) {
  return os << '"' << c.text << '"';
}

class ReadReal : public ::testing::TestWithParam<realcase> {};

TEST_P(ReadReal, ReadsTheFreeFormReal) {
  const realcase& c = GetParam();
  double d = 77;
  EXPECT_EQ(readreal(c.text, d), c.status);
  EXPECT_EQ(d, c.value);
  // The same text is read again as a float. The table's values are all exact in single precision,
  // so the cast loses nothing and equality is a fair test.
  float f = 77;
  EXPECT_EQ(readreal(c.text, f), c.status);
  EXPECT_EQ(f, static_cast<float>(c.value));
}

// D marks an exponent as E does, so "1D3" is 1000. A point needs a digit on at least one side, and
// an exponent mark needs digits after it. 1e999 is beyond a double's range and counts as an error,
// not as infinity.
INSTANTIATE_TEST_SUITE_P(Cases, ReadReal,
                         ::testing::ValuesIn(std::vector<realcase>{
                             {"200", readstatus::value, 200},
                             {" -28", readstatus::value, -28},
                             {"1.5", readstatus::value, 1.5},
                             {".5", readstatus::value, 0.5},
                             {"5.", readstatus::value, 5},
                             {"-2.5e2", readstatus::value, -250},
                             {"1D3", readstatus::value, 1000},
                             {"1e+2,x", readstatus::value, 100},
                             {"", readstatus::error, 77},
                             {".", readstatus::error, 77},
                             {"-", readstatus::error, 77},
                             {"1e", readstatus::error, 77},
                             {"1e+", readstatus::error, 77},
                             {"1.5x", readstatus::error, 77},
                             {"0x10", readstatus::error, 77},
                             {"1e999", readstatus::error, 77},
                             {",", readstatus::novalue, 77},
                         }));

// The names are taken in mixed case and with a sign, and they count as values, unlike the
// overflowing 1e999.
TEST(ReadReal, AcceptsNotANumberAndInfinities) {
  double d = 0;
  EXPECT_EQ(readreal("NaN", d), readstatus::value);
  EXPECT_TRUE(std::isnan(d));
  EXPECT_EQ(readreal("-inf", d), readstatus::value);
  EXPECT_EQ(d, -INFINITY);
  float f = 0;
  EXPECT_EQ(readreal("Infinity", f), readstatus::value);
  EXPECT_EQ(f, INFINITY);
}

TEST(ReadReal, RoundsOnceToSinglePrecision) {
  // 16777217 lies exactly halfway between two floats and rounds to even.
  float f = 0;
  EXPECT_EQ(readreal("16777217", f), readstatus::value);
  EXPECT_EQ(f, 16777216.0f);
  // 0.1 has no exact binary form, so the result must be the same nearest float that the compiler
  // picks for 0.1f.
  EXPECT_EQ(readreal("0.1", f), readstatus::value);
  EXPECT_EQ(f, 0.1f);
  // Just above the halfway point between 1500 and the next float: read
  // directly it rounds up; read through a double it would first round to the
  // halfway point itself and then to even, 1500.
  EXPECT_EQ(readreal("1500.00006103515626", f), readstatus::value);
  // Floats near 1500 are 2^-13 apart, which puts the halfway point at 1500.00006103515625. The
  // text lies 1e-14 above it, far less than the 2^-42 between doubles there, so only a direct
  // reading sees the difference.
  EXPECT_EQ(f, std::nextafter(1500.0f, 2000.0f));  // 1500.000122
}

}  // namespace
}  // namespace vesk
