// The sync score is in standard deviations of noise, so that one threshold
// serves every period and noise level: on noise alone it must have mean 0 and
// standard deviation 1, whatever the scale of the samples.
#include <gtest/gtest.h>

#include <cmath>

#include "search/internal.h"
#include "synth.h"

namespace vesk::testing {
namespace {

TEST(SyncScore, IsStandardNormalOnNoise) {
  // Positions ten spacings apart in separate periods are independent: 8
  // periods of 40 give 320 scores. The tolerances are four standard errors.
  std::vector<double> v;
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    std::vector<float> x = noiseperiod(1, seed);
    const float scale = seed % 2 == 0 ? 17.78f : 1.0f;
    for (float& s : x)
      s *= scale;
    const auto sp = search::detail::shorttimespectra(x, 6912, 1000, 1800, 0);
    for (int i = 0; i < 40; ++i)
      v.push_back(search::detail::syncscore(sp, 0, sp.klo + 20 * i, 0));
  }
  double mean = 0;
  for (double s : v)
    mean += s;
  mean /= static_cast<double>(v.size());
  double var = 0;
  for (double s : v)
    var += (s - mean) * (s - mean);
  const double sd = std::sqrt(var / static_cast<double>(v.size() - 1));
  const double n = static_cast<double>(v.size());
  EXPECT_NEAR(mean, 0, 4 / std::sqrt(n));
  EXPECT_NEAR(sd, 1, 4 / std::sqrt(2 * n));
}

// A clean signal scores at its start and frequency, and far less half a
// symbol or a tone spacing away.
TEST(SyncScore, PeaksAtTheSignal) {
  std::vector<float> x = noiseperiod(1, 3);
  addtransmission(x, 1, {"CQ K1ABC FN42", 1400, 6912.0 * 4 / 12000, -20});
  const auto sp = search::detail::shorttimespectra(x, 6912, 1300, 1500, 0);
  const int k = static_cast<int>(std::lround(1400 / sp.binhz()));
  const double at = search::detail::syncscore(sp, 16, k, 0);
  EXPECT_GT(at, 10);
  EXPECT_LT(search::detail::syncscore(sp, 18, k, 0), at / 2);
  EXPECT_LT(search::detail::syncscore(sp, 16, k + 2, 0), at / 2);
  EXPECT_LT(search::detail::syncscore(sp, 16, k - 2, 0), at / 2);
}

}  // namespace
}  // namespace vesk::testing
