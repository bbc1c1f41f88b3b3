// Several signals added at once against each signal added alone by the
// recurrence written out here, one sample at a time with the C library's sinf.
#include <gtest/gtest.h>

#include "../casename.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "driver/driver.h"
#include "reference.h"

namespace vesk::driver {
namespace {

using vesk::testing::onesignal;
using vesk::testing::PrintTo;

struct groupcase {
  const char* name;
  int nsigs;
  std::int64_t first, last;  // samples, relative to the signals' start
  double fmin, fstep;        // Hz
  bool puretone;
  double phase0 = 0;  // added to every signal's starting phase
};

class AddSignals : public ::testing::TestWithParam<groupcase> {};

TEST_P(AddSignals, EqualEachSignalAddedAloneInOrder) {
  const groupcase& c = GetParam();
  constexpr std::int32_t nsps = 6912;  // one minute
  const std::int64_t npts = samplesperfile(1);
  std::mt19937 gen(5);
  std::vector<signalparams> group(c.nsigs);
  std::vector<double> phi0(c.nsigs), want(c.nsigs);
  for (int s = 0; s < c.nsigs; ++s) {
    group[s].f = c.fmin + c.fstep * s + 0.01 * static_cast<double>(gen() % 100);
    for (int j = 0; j < coding::nframe; ++j)
      group[s].i4tones[j] = static_cast<int>(gen() % 9);
    phi0[s] = want[s] = static_cast<double>(gen() % 2000) * 0.006 - 6.0 + c.phase0;
  }
  std::vector<float> start(npts);
  std::normal_distribution<float> noise;
  for (float& v : start)
    v = noise(gen);
  std::vector<float> expected = start;
  const float a = 0.0398f, ptf = 1234.5f;
  const std::int64_t first = signalstart + c.first, last = signalstart + c.last;
  for (int s = 0; s < c.nsigs; ++s)
    want[s] = onesignal(expected, first, last, group[s], a, nsps, c.puretone, ptf, want[s]);
  // Every path of the sines gives the same samples.
  for (platform::sinepath path : {platform::sinepath::library, platform::chosensine()}) {
    std::vector<float> got = start;
    std::vector<double> phi = phi0;
    addsignals(got, first, last, group, a, nsps, c.puretone, ptf, phi, true, path);
    for (int s = 0; s < c.nsigs; ++s)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(phi[s]), std::bit_cast<std::uint64_t>(want[s]))
          << "phase of signal " << s;
    for (std::int64_t i = 0; i < npts; ++i)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
          << "sample " << i << ", sine path " << static_cast<int>(path);
    // Only the phases advance without adding.
    std::vector<double> moved = phi0;
    addsignals(got, first, last, group, a, nsps, c.puretone, ptf, moved, false, path);
    EXPECT_EQ(moved, want);
  }
}

// Phases that start right at the edge of crossing 2 pi in their first step:
// the least double that crosses it and the one below, for increments of
// several sizes, side by side against the recurrence.
TEST(AddSignals, PhasesAtTheEdgeOfCrossingTwoPi) {
  constexpr std::int32_t nsps = 6912;
  const double twopi = 2 * std::numbers::pi, dt = 8.333333333333333e-05;
  std::vector<signalparams> group;
  std::vector<double> phi0;
  for (const double f : {0.0, 1e-3, 1.0, 1399.87, 1500.0, 5999.0}) {
    const double dp = (f * twopi) * dt;  // tone 0 in the first symbol
    double least = twopi - dp;
    while (least + dp > twopi)
      least = std::nextafter(least, -1e300);
    while (!(least + dp > twopi))
      least = std::nextafter(least, 1e300);
    for (const double p : {least, std::nextafter(least, -1e300)}) {
      signalparams s;
      s.f = f;
      group.push_back(s);
      phi0.push_back(p);
    }
  }
  const std::int64_t npts = samplesperfile(1), first = signalstart, last = signalstart + 50;
  std::vector<float> expected(npts, 0.25f), got = expected;
  std::vector<double> want = phi0, phi = phi0;
  for (std::size_t s = 0; s < group.size(); ++s)
    want[s] = onesignal(expected, first, last, group[s], 0.5f, nsps, false, 0.0f, want[s]);
  addsignals(got, first, last, group, 0.5f, nsps, false, 0.0f, phi);
  for (std::size_t s = 0; s < group.size(); ++s)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(phi[s]), std::bit_cast<std::uint64_t>(want[s]))
        << "phase of signal " << s;
  for (std::int64_t i = first; i < last; ++i)
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
        << "sample " << i;
}

constexpr std::int64_t whole = std::int64_t{coding::nframe} * 6912;

INSTANTIATE_TEST_SUITE_P(
    Cases, AddSignals,
    ::testing::Values(
        groupcase{"OneSignalWhole", 1, -500, whole + 500, 1400.0, 0.0, false},
        groupcase{"FiveSignalsOddRange", 5, 6911, 6912 * 3 + 5, 1300.0, 40.0, false},
        groupcase{"ALaneOfSignals", 4, 3, 3 + 4 * 1000, 1000.0, 10.0, false},
        groupcase{"OneSample", 3, 6911, 6912, 1500.0, 1.0, false},
        groupcase{"BeforeAndAfterTheSignal", 2, -100, 0, 1500.0, 1.0, false},
        groupcase{"SeventySignalsPastTheEnd", 70, whole - 20000, whole + 77, 200.0, 60.0, false},
        groupcase{"NegativeAndHugeFrequencies", 9, 100, 30000, -5e5, 1.3e5, false},
        groupcase{"PureTone", 6, 17, 20000, 1400.0, 5.0, true},
        // Rising phases, some starting below -2 pi (which gain 2 pi
        // at first) and some above.
        groupcase{"PhasesFromBelowMinusTwoPi", 7, 6900, 7000, 1300.0, 30.0, false, -8.0}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vesk::driver
