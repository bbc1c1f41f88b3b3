#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "driver/noise.h"
#include "reference.h"

namespace vesk::driver {
namespace {

TEST(RandStream, IsTheSequenceOfAnUnseededRand) {
  if (!randstream::independent) GTEST_SKIP() << "the stream is rand() itself here";
  randstream r;
  std::srand(1);  // the state of a program that never seeds
  for (int i = 0; i < 3000000; ++i)
    ASSERT_EQ(r.next(), std::rand()) << "value " << i;
}

// The stream's words, stepped by the platform's copy of the generator, go on
// as the stream does; filling is stepping.
TEST(RandStream, FillsAndHandsOverItsWords) {
  if (!randstream::independent) GTEST_SKIP() << "the stream is rand() itself here";
  randstream a, b;
  EXPECT_TRUE(a.jumpable());
  std::vector<std::int32_t> filled(12345);
  for (int i = 0; i < 100; ++i)
    b.next();
  a.fill(std::span<std::int32_t>(filled).first(100));
  platform::agwords w = a.words();
  a.fill(std::span<std::int32_t>(filled).subspan(100));
  std::vector<std::int32_t> copied(12245);
  platform::agfill(w, copied);
  for (std::size_t i = 100; i < filled.size(); ++i) {
    const std::int32_t v = b.next();
    ASSERT_EQ(filled[i], v) << "value " << i;
    ASSERT_EQ(copied[i - 100], v) << "value " << i;
  }
}

// The pairs drawn in batches of odd sizes and handed out as samples are the
// noise of the one-sample-at-a-time reference, y * fac of each pair first.
TEST(Noise, HandsOutBothMembersOfEachPairYFirst) {
  if (!randstream::independent) GTEST_SKIP() << "two streams share rand() here";
  noisesource source;
  vesk::testing::onesample oracle;
  std::size_t n = 0;
  for (std::size_t npairs : {1, 7, 2048, 2049, 1, 5000, 3}) {
    std::vector<noisepair> pairs(npairs);
    source.drawpairs(pairs);
    std::vector<float> out(2 * npairs);
    handout(pairs, out);
    for (std::size_t i = 0; i < out.size(); ++i, ++n)
      ASSERT_EQ(out[i], oracle.next()) << "sample " << n;
  }
}

TEST(Noise, HasZeroMeanAndUnitVariance) {
  noisesource source;
  const int n = 1000000;
  std::vector<noisepair> pairs(n / 2);
  source.drawpairs(pairs);
  std::vector<float> out(n);
  handout(pairs, out);
  double sum = 0, sumsq = 0;
  for (const double v : out) {
    sum += v;
    sumsq += v * v;
  }
  const double mean = sum / n;
  const double var = sumsq / n - mean * mean;
  // Five standard errors: 1/sqrt(n) for the mean, sqrt(2/n) for the variance.
  EXPECT_NEAR(mean, 0.0, 0.005);
  EXPECT_NEAR(var, 1.0, 0.0071);
}

TEST(NoiseDeathTest, HandOutNeedsTwoSamplesAPair) {
  const std::vector<noisepair> pairs(3);
  std::vector<float> out(5);
  EXPECT_DEATH(handout(pairs, out), "handout: two samples a pair");
}

}  // namespace
}  // namespace vesk::driver
