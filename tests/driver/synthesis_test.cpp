#include <gtest/gtest.h>

#include "../casename.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

using vesk::testing::PrintTo;

struct synthcase {
  const char* name;
  std::int32_t nsps;
  double f;
};

class Synthesis : public ::testing::TestWithParam<synthcase> {};

// At amplitude 1 (0 dB) on an empty period the signal is a unit sine whose
// phase never jumps: from one sample to the next the waveform changes by at
// most one phase increment, also across symbol boundaries where the tone
// changes from 0 to 8 spacings. It starts at position 12001 with sin(dphi).
TEST_P(Synthesis, IsPhaseContinuousAndPlacedInTime) {
  const synthcase& c = GetParam();
  coding::tones t{};
  for (int j = 0; j < coding::nframe; ++j)
    t[j] = (j % 2) * 8;
  const std::int64_t end = signalstart + std::int64_t{coding::nframe} * c.nsps;
  std::vector<float> dat(end + 1000, 0.0f);
  addsignal(dat, c.f, t, 0.0f, c.nsps, false, 0.0f);

  const double spacing = 12000.0 / c.nsps;
  const double maxstep = 2 * std::numbers::pi * (c.f + 8 * spacing) / 12000.0;
  for (std::int64_t i = 0; i < signalstart; ++i)
    ASSERT_EQ(dat[i], 0.0f) << i;
  for (std::int64_t i = end; i < static_cast<std::int64_t>(dat.size()); ++i)
    ASSERT_EQ(dat[i], 0.0f) << i;
  EXPECT_EQ(dat[signalstart],
            std::sin(static_cast<float>(c.f * (2 * std::numbers::pi) * 8.333333333333333e-05)));
  float peak = 0;
  for (std::int64_t i = signalstart; i + 1 < end; ++i) {
    ASSERT_LE(std::fabs(dat[i + 1] - dat[i]), maxstep * 1.0001 + 1e-6) << "sample " << i;
    peak = std::max(peak, std::fabs(dat[i]));
  }
  EXPECT_GT(peak, 0.999f);
  EXPECT_LE(peak, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Periods, Synthesis,
                         ::testing::Values(synthcase{"OneMinute", 6912, 1300.0},
                                           synthcase{"TwoMinutes", 15360, 1400.0},
                                           synthcase{"FiveMinutes", 40960, 1500.5}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Synthesis, SignalsAddOnTopOfWhatIsThere) {
  coding::tones t{};
  std::vector<float> one(signalstart + 85 * 6912, 0.0f);
  addsignal(one, 1400.0, t, -28.0f, 6912, false, 0.0f);
  std::vector<float> two(one.size(), 0.5f);
  addsignal(two, 1400.0, t, -28.0f, 6912, false, 0.0f);
  for (std::size_t i = 0; i < one.size(); i += 997)
    EXPECT_EQ(two[i], one[i] + 0.5f) << i;
  // The amplitude is 10^(0.05 * SNR) computed in single precision: computed
  // in double and then rounded it would be another float at -28 and 62 dB.
  EXPECT_EQ(amplitude(-28.0f), 0x1.462122p-5f);
  EXPECT_EQ(amplitude(62.0f), 0x1.3abb4p+10f);
  EXPECT_EQ(amplitude(-6.0f), 0x1.009b9cp-1f);
  // And addsignal scales by it: the first sample is the amplitude times the
  // sine of the first phase increment.
  EXPECT_EQ(one[signalstart],
            0x1.462122p-5f * std::sin(static_cast<float>(1400.0 * (2 * std::numbers::pi) *
                                                         8.333333333333333e-05)));
}

TEST(Synthesis, PureToneIgnoresTheTones) {
  coding::tones a{}, b{};
  for (int j = 0; j < coding::nframe; ++j)
    b[j] = 1 + j % 8;
  std::vector<float> da(signalstart + 85 * 6912, 0.0f), db(da.size(), 0.0f);
  addsignal(da, 1300.0, a, 0.0f, 6912, true, 1000.0f);
  addsignal(db, 1500.0, b, 0.0f, 6912, true, 1000.0f);
  EXPECT_EQ(da, db);
}

// Sizes that would take the writes out of their buffers stop the program in
// every build, naming the routine.
TEST(SynthesisDeathTest, RefusesBuffersTooShort) {
  coding::tones t{};
  std::vector<float> dat(signalstart + 85 * 6912 - 1, 0.0f);
  EXPECT_DEATH(addsignal(dat, 1400.0, t, 0.0f, 6912, false, 0.0f),
               "addsignalpart: the whole signal inside dat");
}

}  // namespace
}  // namespace vesk::driver
