// refine on a candidate the coarse search placed one drift step off a steady
// signal: it goes back the step, and reports the drift as exactly 0; and the
// shortcuts its inner loop takes (powers slid from one start to the next, the
// mixing turn by rotation) against the plain sums.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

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
  const int nsps = *coding::samplespersymbol(2);
  std::vector<float> x = noiseperiod(2, 0, false);
  addtransmission(x, 2, {"K1ABC W9XYZ EN37", 1400, 1.0, 0});
  const wideband wb = makewideband(x, nsps);
  const double binhz = 12000.0 / (2.0 * nsps);
  const double length = 85.0 * nsps / 12000;
  candidate c;
  c.start = 12000;
  c.freq_hz = 1400;
  c.drift_hz_per_s = 1 / (length / binhz);  // one step up, as findcandidates puts it
  fft::buffer<cfloat> z = fft::allocate<cfloat>(static_cast<std::size_t>(wb.m));
  fft::buffer<cfloat> y = fft::allocate<cfloat>(static_cast<std::size_t>(wb.m));
  tonepowers tp;
  const hypothesis h = refine(wb, c, search::searchparams{}, z.get(), y.get(), tp);
  EXPECT_EQ(h.drift_hz_per_s, 0.0);
  EXPECT_FALSE(std::signbit(h.drift_hz_per_s));
  EXPECT_NEAR(h.freq_hz, 1400, 12000.0 / nsps / 8);
}

// Starts from before the period's first sample (symbols coming into it) to
// past its end (symbols leaving it): every power within float rounding of
// powersat's, and the same symbols present.
TEST(Refine, SlidPowersAreThePlainOnes) {
  using namespace search::detail;
  const wideband wb = makewideband(noiseperiod(2, 0, false), *coding::samplespersymbol(2));
  std::mt19937 g(4);
  std::normal_distribution<float> n;
  std::vector<cfloat> y(static_cast<std::size_t>(wb.m));
  for (cfloat& v : y)
    v = {n(g), n(g)};
  const std::int64_t last = wb.nvalid - std::int64_t{coding::nframe} * perbaseband;
  for (std::int64_t n0 :
       {std::int64_t{-20}, std::int64_t{-3}, std::int64_t{5}, last - 3, last + 10}) {
    std::vector<tonepowers> slid(7);
    powersfrom(wb, y.data(), n0, 7, slid.data());
    for (int s = 0; s < 7; ++s) {
      tonepowers plain;
      powersat(wb, y.data(), n0 + s, plain);
      for (int j = 0; j < coding::nframe; ++j) {
        ASSERT_EQ(slid[s].present[j], plain.present[j]) << n0 + s << " " << j;
        for (int m = 0; m < ntones; ++m)
          ASSERT_NEAR(slid[s].e[j][m], plain.e[j][m], 1e-4 * (1 + plain.e[j][m]))
              << "start " << n0 + s << ", symbol " << j << ", tone " << m;
      }
    }
  }
}

// The turn exp(-i 2 pi (f t + r u^2 / 2)) of every sample of the period, by
// rotation, against the phase computed afresh: within 1e-5 everywhere, with a
// drift of 8 Hz a minute and a start late in the period.
TEST(Refine, MixingByRotationIsThePlainTurn) {
  using namespace search::detail;
  const wideband wb = makewideband(noiseperiod(2, 0, false), *coding::samplespersymbol(2));
  std::vector<cfloat> z(static_cast<std::size_t>(wb.m), cfloat(1, 0));
  std::vector<cfloat> y(z.size());
  const double offset = 2.3, drift = 8.0 / 60;
  const std::int64_t n0 = 400;
  mixdown(wb, z.data(), offset, drift, n0, y.data());
  const double dt = static_cast<double>(wb.decim) / 12000;
  for (std::int64_t i = 0; i < wb.nvalid; ++i) {
    const double t = static_cast<double>(i) * dt, u = static_cast<double>(i - n0) * dt;
    const double ph = 2 * std::numbers::pi * (offset * t + 0.5 * drift * u * u);
    ASSERT_NEAR(y[static_cast<std::size_t>(i)].real(), std::cos(ph), 1e-5) << i;
    ASSERT_NEAR(y[static_cast<std::size_t>(i)].imag(), -std::sin(ph), 1e-5) << i;
  }
}

}  // namespace
}  // namespace vesk::testing
