// refine on a candidate the coarse search placed one drift step off a steady
// signal: it goes back the step, and reports the drift as exactly 0.
#include <gtest/gtest.h>

#include "search/internal.h"
#include "synth.h"

namespace vesk::testing {
namespace {

// The candidates' drift step is one bin over the signal's length and
// refine's half a step is half a spacing's worth over it; their rounding
// differs by 4e-19 Hz/s at one step in 2-minute periods, enough to print
// -0.000 Hz/min.
TEST(Refine, TakesASteadySignalsDriftBackToZero) {
  using namespace search::detail;
  const int nsps = search::symbolsamples(2);
  std::vector<float> x = noiseperiod(2, 0, false);
  addtransmission(x, 2, {"K1ABC W9XYZ EN37", 1400, 1.0, 0});
  const wideband wb = makewideband(x, nsps);
  const double binhz = 12000.0 / (2.0 * nsps);
  const double length = 85.0 * nsps / 12000;
  candidate c;
  c.start = 12000;
  c.freqhz = 1400;
  c.drifthzpers = 1 / (length / binhz);  // one step up, as findcandidates puts it
  alignedbuffer<cfloat> z = alloccomplex(static_cast<std::size_t>(wb.m));
  alignedbuffer<cfloat> y = alloccomplex(static_cast<std::size_t>(wb.m));
  tonepowers tp;
  const hypothesis h = refine(wb, c, search::searchparams{}, z.get(), y.get(), tp);
  EXPECT_EQ(h.drifthzpers, 0.0);
  EXPECT_FALSE(std::signbit(h.drifthzpers));
  EXPECT_NEAR(h.freqhz, 1400, 12000.0 / nsps / 8);
}

}  // namespace
}  // namespace vesk::testing
