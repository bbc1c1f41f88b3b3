#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

// gran keeps a waiting value between calls. Each test starts by emptying it,
// so that its first call draws a fresh pair.
void drain() {
  std::srand(12345);
  const int first = std::rand();
  std::srand(12345);
  gran();
  if (std::rand() != first) gran();  // it drew a pair: take the waiting value
}

TEST(Gran, HandsOutBothMembersOfAPairYFirst) {
  drain();
  std::srand(4242);
  // Independent reading of the stream: the first pair inside the unit circle.
  float x = 0, y = 0, rsq = 0;
  int used = 0;
  do {
    x = static_cast<float>(2.0 * static_cast<float>(std::rand()) / 2147483647.0 - 1.0);
    y = static_cast<float>(2.0 * static_cast<float>(std::rand()) / 2147483647.0 - 1.0);
    used += 2;
    rsq = x * x + y * y;
  } while (rsq >= 1.0f || rsq == 0.0f);
  const int next = std::rand();
  const float fac = static_cast<float>(std::sqrt(-2.0 * std::log(double{rsq}) / rsq));

  std::srand(4242);
  EXPECT_EQ(gran(), y * fac);
  EXPECT_EQ(gran(), x * fac);  // the waiting value: no rand call
  EXPECT_EQ(std::rand(), next) << "the pair took " << used << " values of rand";
}

TEST(Gran, HasZeroMeanAndUnitVariance) {
  drain();
  std::srand(99);
  const int n = 1000000;
  double sum = 0, sumsq = 0;
  for (int i = 0; i < n; ++i) {
    const double v = gran();
    sum += v;
    sumsq += v * v;
  }
  const double mean = sum / n;
  const double var = sumsq / n - mean * mean;
  EXPECT_NEAR(mean, 0.0, 0.005) << "seed 99";
  EXPECT_NEAR(var, 1.0, 0.01) << "seed 99";
}

}  // namespace
}  // namespace vesk::driver
