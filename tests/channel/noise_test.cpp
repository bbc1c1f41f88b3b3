// The seeded noise: its distribution (mean, variance, tails), its keying by
// seed and file, and the keyed random values of the signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../casename.h"
#include "channel/channel.h"

namespace vesk::channel {
namespace {

using vesk::testing::PrintTo;

// Tolerances are 5 standard deviations of each estimate over N samples of a
// standard normal: the mean's is 1/sqrt(N); the sample variance's sqrt(2/N);
// a tail fraction p's sqrt(p (1 - p) / N).
constexpr std::size_t nnoise = 2000000;

TEST(Noise, IsStandardNormalInMeanVarianceAndTails) {
  std::vector<float> d(nnoise);
  fillnoise(d, 1, 1);
  double sum = 0, sq = 0;
  std::size_t over3 = 0, over4 = 0;
  for (float v : d) {
    sum += v;
    sq += static_cast<double>(v) * v;
    over3 += std::fabs(v) > 3;
    over4 += std::fabs(v) > 4;
  }
  const double n = nnoise;
  const double mean = sum / n, var = sq / n - mean * mean;
  EXPECT_LT(std::fabs(mean), 5 / std::sqrt(n));
  EXPECT_LT(std::fabs(var - 1), 5 * std::sqrt(2 / n));
  const double p3 = 0.0026997960632601866, p4 = 6.334248366623996e-05;  // P(|z| > 3), P(|z| > 4)
  EXPECT_NEAR(static_cast<double>(over3) / n, p3, 5 * std::sqrt(p3 * (1 - p3) / n));
  EXPECT_NEAR(static_cast<double>(over4) / n, p4, 5 * std::sqrt(p4 * (1 - p4) / n));
}

// The correlation of two independent unit sequences has standard deviation
// 1/sqrt(N): neighbours (the two values of a pair and those of consecutive
// pairs), other files and other seeds must look independent.
TEST(Noise, NeighboursFilesAndSeedsAreUncorrelated) {
  constexpr std::size_t n = 500000;
  std::vector<float> a(n), b(n), c(n);
  fillnoise(a, 1, 1);
  fillnoise(b, 1, 2);
  fillnoise(c, 2, 1);
  auto corr = [&](const std::vector<float>& x, const std::vector<float>& y, std::size_t lag) {
    double s = 0;
    for (std::size_t i = 0; i + lag < n; ++i)
      s += static_cast<double>(x[i]) * y[i + lag];
    return s / static_cast<double>(n - lag);
  };
  const double tol = 5 / std::sqrt(static_cast<double>(n));
  EXPECT_LT(std::fabs(corr(a, a, 1)), tol);
  EXPECT_LT(std::fabs(corr(a, a, 2)), tol);
  EXPECT_LT(std::fabs(corr(a, b, 0)), tol);
  EXPECT_LT(std::fabs(corr(a, c, 0)), tol);
}

TEST(Noise, FileNoiseIsThePureFunctionOfSeedFileAndSample) {
  std::vector<float> whole(1001), part(10);
  fillnoise(whole, 7, 3);
  fillnoise(part, 7, 3);
  for (std::size_t i = 0; i < part.size(); ++i)
    EXPECT_EQ(part[i], whole[i]);
  const auto w = philox(7, domain::noise, 3, 0, 500);
  EXPECT_EQ(whole[1000], static_cast<float>(normalquantile(uniformopen(w[0], w[1]))));
}

// The quantile against the normal distribution function, 0.5 erfc(-x / sqrt 2)
// (the C library's, accurate to a few units in the last place): the tail
// probability of the value found is the one asked within 1e-13 relative,
// across the centre, both tail pieces and their joins, out to the smallest
// uniform value.
TEST(NormalQuantile, InvertsTheDistributionFunction) {
  std::vector<double> ps = {0x1p-54, 1e-15, 1e-10, 1e-7, 1e-5, 1e-3,  0.02, 0.0749,  0.075,
                            0.0751,  0.2,   0.4,   0.5,  0.6,  0.925, 0.99, 1 - 1e-9};
  for (int i = 1; i < 2000; ++i)
    ps.push_back(i / 2000.0);
  for (double p : ps) {
    const double x = normalquantile(p);
    const double tail = 0.5 * std::erfc(std::fabs(x) / std::sqrt(2.0));
    const double want = std::min(p, 1 - p);
    EXPECT_NEAR(tail / want, 1.0, 1e-13) << "p " << p << " x " << x;
    EXPECT_EQ(x < 0, p < 0.5) << p;
  }
  EXPECT_EQ(normalquantile(0.5), 0.0);
  EXPECT_NEAR(normalquantile(0.975), 1.959963984540054, 1e-15);
  EXPECT_LT(normalquantile(uniformopen(0, 0)), -8.1);
  EXPECT_GT(normalquantile(uniformopen(0xffffffffu, 0xffffffffu)), 8.1);
}

struct keycase {
  const char* name;
  std::uint64_t seed;
  domain d;
  std::uint32_t file, signal, draw;
};

class Keying : public ::testing::TestWithParam<keycase> {};

// Each part of the key and counter changes every word of the output.
TEST_P(Keying, EveryPartOfTheKeyMatters) {
  const keycase& c = GetParam();
  const auto base = philox(1, domain::signal, 1, 1, 0);
  const auto other = philox(c.seed, c.d, c.file, c.signal, c.draw);
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(base[i], other[i]) << "word " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, Keying,
                         ::testing::ValuesIn(std::vector<keycase>{
                             {"Seed", 2, domain::signal, 1, 1, 0},
                             {"SeedHighHalf", 1 + (std::uint64_t{1} << 32), domain::signal, 1, 1,
                              0},
                             {"Domain", 1, domain::fading1, 1, 1, 0},
                             {"File", 1, domain::signal, 2, 1, 0},
                             {"Signal", 1, domain::signal, 1, 2, 0},
                             {"Draw", 1, domain::signal, 1, 1, 1},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Uniform, Spans0To1AndIntegersCoverTheirRangeEvenly) {
  EXPECT_EQ(uniform53(0, 0), 0x1p-53);
  EXPECT_EQ(uniform53(0xffffffffu, 0xffffffffu), 1.0);
  EXPECT_EQ(uniformopen(0, 0), 0x1p-53);
  EXPECT_EQ(uniformopen(0xffffffffu, 0xffffffffu), 1 - 0x1p-53);
  const stream s(5, domain::signal, 1, 1);
  // Counts of 0..9 over 100000 draws: each binomial with sd sqrt(N p (1-p)) = 94.9.
  std::vector<int> count(10);
  for (std::uint32_t n = 0; n < 100000; ++n) {
    const std::int64_t v = s.integer(n, 0, 9);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 9);
    ++count[v];
  }
  for (int c : count)
    EXPECT_NEAR(c, 10000, 5 * 94.9);
  for (std::uint32_t n = 0; n < 1000; ++n) {
    const double u = s.uniform(n, -2, 3);
    EXPECT_GE(u, -2);
    EXPECT_LT(u, 3);
  }
}

}  // namespace
}  // namespace vesk::channel
