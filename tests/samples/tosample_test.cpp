// The conversion of a period's values to the 16-bit samples of a file.
#include "samples/samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vesk::samples {
namespace {

// The first float x > 0 whose single-precision product 17.782795 * x is
// exactly `target`, searched from the quotient outwards.
float exactinput(float target) {
  float x = target / 17.782795f;
  for (int step = 0; step < 64; ++step) {
    float up = x, down = x;
    for (int i = 0; i < step; ++i) {
      up = std::nextafter(up, INFINITY);
      down = std::nextafter(down, 0.0f);
    }
    if (17.782795f * up == target) return up;
    if (17.782795f * down == target) return down;
  }
  return std::numeric_limits<float>::quiet_NaN();
}

TEST(Conversion, RoundsHalvesAwayFromZero) {
  for (float half : {0.5f, 1.5f, 2.5f}) {
    const float x = exactinput(half);
    ASSERT_FALSE(std::isnan(x)) << half;
    EXPECT_EQ(tosample(x), static_cast<int>(half + 0.5f)) << half;
    EXPECT_EQ(tosample(-x), -static_cast<int>(half + 0.5f)) << half;
  }
  EXPECT_EQ(tosample(1.0f), 18);  // 17.782795
  EXPECT_EQ(tosample(-1.0f), -18);
  EXPECT_EQ(tosample(0.0f), 0);
}

TEST(Conversion, SaturatesAndMapsNotANumberToZero) {
  const float top = exactinput(32767.0f);
  EXPECT_EQ(tosample(top), 32767);
  // Products that round beyond the range hold at its ends instead of
  // wrapping to the other one.
  for (float beyond : {32767.5f, 32767.75f}) {
    const float x = exactinput(beyond);
    ASSERT_FALSE(std::isnan(x)) << beyond;
    EXPECT_EQ(tosample(x), 32767) << beyond;
    const float y = exactinput(-beyond - 1.0f);
    ASSERT_FALSE(std::isnan(y)) << -beyond - 1.0f;
    EXPECT_EQ(tosample(y), -32768) << -beyond - 1.0f;
  }
  EXPECT_EQ(tosample(2000.0f), 32767);
  EXPECT_EQ(tosample(-2000.0f), -32768);
  EXPECT_EQ(tosample(1e30f), 32767);
  EXPECT_EQ(tosample(INFINITY), 32767);
  EXPECT_EQ(tosample(-INFINITY), -32768);
  EXPECT_EQ(tosample(std::numeric_limits<float>::quiet_NaN()), 0);
}

// Sizes that would take the writes out of their buffer stop the program in
// every build, naming the routine.
TEST(ConversionDeathTest, RefusesBuffersOfTwoSizes) {
  std::vector<float> dat(100, 0.0f);
  std::vector<std::int16_t> iwave(dat.size() - 1);
  EXPECT_DEATH(convert(dat, iwave), "convert: iwave and dat of the same size");
}

}  // namespace
}  // namespace vesk::samples
