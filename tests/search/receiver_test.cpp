// The blind receiver on periods made in the test: signals anywhere in the
// search range, with and without drift, neighbours, noise alone.
#include <gtest/gtest.h>

#include <random>

#include "search/search.h"
#include "synth.h"

namespace vesk::testing {
namespace {

TEST(Receiver, DecodesOneSignal) {
  std::vector<float> x = noiseperiod(2, 1);
  const msgtext sent = addtransmission(x, 2, {"CQ K1ABC FN42", 1400.3, 1.7, -22});
  const auto d = search::decodeperiod(x, 2, {});
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].message, sent);
  EXPECT_NEAR(d[0].freqhz, 1400.3, 0.2);
  EXPECT_NEAR(d[0].dts, 1.7, 0.32);
}

}  // namespace
}  // namespace vesk::testing
