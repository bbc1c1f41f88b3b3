// The ends of the coarse search's grids: its starts round outwards (the
// windows on either side of a start at the range's end are searched), its
// frequencies and drifts inwards (no bin or drift step beyond the range is),
// and the drifts are Hz per minute.
#include <gtest/gtest.h>

#include "../casename.h"

#include "search/internal.h"
#include "synth.h"

namespace vesk::testing {
namespace {

using namespace search::detail;

// In 2-minute periods: windows 3840 samples (0.32 s) apart, bins 0.390625 Hz
// (half a spacing), drift steps of a bin over the signal's 108.8 s.
constexpr int nsps = 15360;
constexpr double hop = 0.32;                   // s
constexpr double bin = 12000.0 / (2 * nsps);   // Hz
constexpr double step = bin / 108.8 * 60;      // Hz per minute
constexpr double fourth = 4 * hop, k0 = 3584;  // window 4 (1.28 s), bin 3584 (1400 Hz)

struct gridcase {
  const char* name;
  double dt_s, bins, steps;  // the signal: start, bin of tone 0, drift steps
  double dtlo, dthi;         // the search range, s
  double binlo, binhi;       // bins
  double steplo, stephi;     // drift steps
  int window, at, drift;     // where the strongest candidate is
};
using vesk::testing::PrintTo;

class Grids : public ::testing::TestWithParam<gridcase> {};

TEST_P(Grids, EndWhereTheRangeSays) {
  const gridcase& c = GetParam();
  std::vector<float> x = noiseperiod(2, 21);
  addtransmission(x, 2, {"K1ABC W9XYZ EN37", c.bins * bin, c.dt_s, -10, c.steps * step});
  search::searchparams p;
  p.dtlo = c.dtlo;
  p.dthi = c.dthi;
  p.freqlo = c.binlo * bin;
  p.freqhi = c.binhi * bin;
  p.driftlo = c.steplo * step;
  p.drifthi = c.stephi * step;
  const spectra s = shorttimespectra(x, nsps, p.freqlo, p.freqhi, 4);
  const std::vector<candidate> found = findcandidates(s, p, 3.0, 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].start, c.window * std::int64_t{3840});
  EXPECT_NEAR(found[0].freq_hz, c.at * bin, 1e-9);
  EXPECT_NEAR(found[0].drift_hz_per_s * 60, c.drift * step, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, Grids,
                         ::testing::Values(
                             // A start range of one point between windows 3 and 4 searches both.
                             gridcase{"LatestStartRoundsUp", fourth, k0, 0, 3.75 * hop, 3.75 * hop,
                                      k0 - 8, k0 + 8, 0, 0, 4, 3584, 0},
                             gridcase{"EarliestStartRoundsDown", fourth, k0, 0, 4.25 * hop,
                                      4.25 * hop, k0 - 8, k0 + 8, 0, 0, 4, 3584, 0},
                             // A signal half a spacing beside a one-bin range is found on the bin
                             // inside it.
                             gridcase{"LowestFrequencyRoundsUp", fourth, k0 - 1, 0, fourth, fourth,
                                      k0 - 0.5, k0 + 0.5, 0, 0, 4, 3584, 0},
                             gridcase{"HighestFrequencyRoundsDown", fourth, k0 + 1, 0, fourth,
                                      fourth, k0 - 0.5, k0 + 0.5, 0, 0, 4, 3584, 0},
                             // A signal drifting one step, searched up to nine tenths of it either
                             // way: the steps inside are 0 only (a range read in Hz per second,
                             // 60 times wider, would reach the signal's).
                             gridcase{"HighestDriftRoundsDown", fourth, k0, 1, fourth, fourth,
                                      k0 - 8, k0 + 8, 0, 0.9, 4, 3584, 0},
                             gridcase{"LowestDriftRoundsUp", fourth, k0, -1, fourth, fourth, k0 - 8,
                                      k0 + 8, -0.9, 0, 4, 3584, 0},
                             // and with the whole step in the range, the signal's drift.
                             gridcase{"ADriftAtTheRangesEnd", fourth, k0, 1, fourth, fourth, k0 - 8,
                                      k0 + 8, 0, 1, 4, 3584, 1}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vesk::testing
