#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

TEST(RandStream, IsTheSequenceOfAnUnseededRand) {
  randstream r;
  std::srand(1);  // the state of a program that never seeds
  for (int i = 0; i < 3000000; ++i)
    ASSERT_EQ(r.next(), std::rand()) << "value " << i;
}

TEST(Gran, HandsOutBothMembersOfAPairYFirst) {
  noisesource source;
  randstream oracle;
  for (int pair = 0; pair < 1000; ++pair) {
    // Independent reading of the sequence: the next pair inside the unit circle.
    float x = 0, y = 0, rsq = 0;
    do {
      x = static_cast<float>(2.0 * static_cast<float>(oracle.next()) / 2147483647.0 - 1.0);
      y = static_cast<float>(2.0 * static_cast<float>(oracle.next()) / 2147483647.0 - 1.0);
      rsq = x * x + y * y;
    } while (rsq >= 1.0f || rsq == 0.0f);
    const float fac = static_cast<float>(std::sqrt(-2.0 * std::log(double{rsq}) / rsq));
    ASSERT_FALSE(source.waiting());
    ASSERT_EQ(source.gran(), y * fac) << "pair " << pair;
    ASSERT_TRUE(source.waiting());
    ASSERT_EQ(source.gran(), x * fac) << "pair " << pair;
  }
}

TEST(Gran, HasZeroMeanAndUnitVariance) {
  noisesource source;
  const int n = 1000000;
  double sum = 0, sumsq = 0;
  for (int i = 0; i < n; ++i) {
    const double v = source.gran();
    sum += v;
    sumsq += v * v;
  }
  const double mean = sum / n;
  const double var = sumsq / n - mean * mean;
  EXPECT_NEAR(mean, 0.0, 0.005);
  EXPECT_NEAR(var, 1.0, 0.01);
}

}  // namespace
}  // namespace vesk::driver
