// The blind receiver's tone powers (a 16-point sum over the baseband of the
// band of 16 tone spacings around the signal) against the ideal receiver's
// (a correlation with the exact tone over the full-rate samples), on the
// same signal: the two differ only by what the band leaves out.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "demod/demod.h"
#include "search/internal.h"
#include "synth.h"

namespace vesk::testing {
namespace {

using namespace search::detail;

struct both {
  demod::toneenergies ideal;
  tonepowers blind;
  double scale = 0;    // the blind powers' units over the ideal's: m^2
  double outside = 0;  // share of the samples' energy outside the band
  std::size_t nstretches = 0;
};

// Both receivers' tone powers of a signal whose first sample is `first`,
// the blind one's taken as refine places it (the energy collected from the
// middle of each sixteenth of a symbol: first + decim / 2).
both powers(const std::vector<float>& x, int minutes, std::int64_t first, double freq_hz,
            double drift_hz_per_min) {
  const int nsps = *coding::samplespersymbol(minutes);
  both b;
  b.ideal = demod::energies(x, demod::placement{first, freq_hz, drift_hz_per_min, nsps});
  const wideband wb = makewideband(x, nsps);
  const double spacing = 12000.0 / nsps, drift = drift_hz_per_min / 60;
  const std::int64_t at = first + wb.decim / 2;
  const std::int64_t n0 = at / wb.decim;
  const auto shift = static_cast<double>(at - n0 * wb.decim);
  fft::buffer<cfloat> z = fft::allocate<cfloat>(static_cast<std::size_t>(wb.m));
  fft::buffer<cfloat> y = fft::allocate<cfloat>(static_cast<std::size_t>(wb.m));
  const double fc = extractalong(wb, freq_hz + 4 * spacing, drift, n0, shift, z.get(), y.get());
  mixdown(wb, z.get(), freq_hz + 4 * spacing - fc, drift, n0, y.get());
  powersat(wb, y.get(), n0, b.blind);
  b.scale = static_cast<double>(wb.m) * wb.m;
  b.nstretches = stretches(wb, freq_hz + 4 * spacing, drift, n0).size();
  const auto c = std::llround(fc / wb.binhz());
  double in = 0, all = 0;
  for (std::int64_t k = 1; k < wb.nfft / 2; ++k) {
    const double e = std::norm(wb.bins[static_cast<std::size_t>(k)]);
    all += e;
    if (k >= c - wb.m / 2 && k < c + wb.m - wb.m / 2) in += e;
  }
  b.outside = (all - in) / all;
  return b;
}

// The share of a tone pulse one symbol long (spectrum sinc^2 in spacings)
// that falls outside a band from `lo` to `hi` spacings of it.
double pulseoutside(double lo, double hi) {
  const int steps = 200000;
  double in = 0;
  const double du = (hi - lo) / steps;
  for (int i = 0; i < steps; ++i) {
    const double u = lo + (i + 0.5) * du;
    const double s = u == 0 ? 1 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
    in += s * s * du;
  }
  return 1 - in;
}

// A noise-free signal. Within a symbol the signal's analytic part is (a / 2)
// times its tone, so the exact 16-point sum on the symbol's tone is 16 a / 2
// and on the others 0; the baseband is that part less w, what lies outside
// the band. By Cauchy-Schwarz the nine sums of a symbol move by at most
// 16 sum |w|^2 together, and summed over the symbols that is the share
// `outside` of the signal's energy (to the baseband grid's sampling of w):
// the mean over the symbols of (amplitude on the tone / its ideal - 1)^2
// plus the other tones' powers over the tone's is at most `outside`.
// Without drift, and with 1 Hz/min (one stretch, the band fixed).
TEST(ToneEnergies, NoiseFreeDifferByNoMoreThanTheBandLeavesOut) {
  for (const double drift : {0.0, 1.0}) {
    SCOPED_TRACE(drift);
    std::vector<float> x = noiseperiod(2, 0, false);
    addtransmission(x, 2, {"K1ABC W9XYZ EN37", 1400, 1.0, 0, drift});
    const both b = powers(x, 2, 12000, 1400, drift);
    ASSERT_EQ(b.nstretches, 1u);
    msgtext sent;
    coding::tones t{};
    int text = 0;
    coding::genvesk(msgtext("K1ABC W9XYZ EN37"), 0, sent, t, text);
    double sum = 0;
    for (int j = 0; j < coding::nframe; ++j) {
      const double own = b.ideal.e[j][t[j]];
      sum += std::pow(std::sqrt(b.blind.e[j][t[j]] / b.scale / own) - 1, 2);
      for (int k = 0; k < ntones; ++k) {
        if (k == t[j]) continue;
        sum += b.blind.e[j][k] / b.scale / own;
        // The ideal's tones are orthogonal over a symbol: only the real
        // signal's image at -f leaks, 1 / (nsps 4 pi f / 12000) of the amplitude.
        EXPECT_LT(b.ideal.e[j][k] / own, 1e-6) << j << " " << k;
      }
    }
    EXPECT_LE(sum / coding::nframe, b.outside);
  }
}

// Pure noise of unit variance: every power of either receiver is
// exponential with mean nsps (the ideal's units) and m^2 nsps (the blind
// one's). Both correlate the same noise with the same tone pulse, the blind
// one with only its part inside the band, so normalised to mean 1 the two
// powers of an entry differ with variance 2 tau (tau that pulse's share
// outside the band, whose ends lie 4 + k spacings below tone k and 12 - k
// above it, averaged over the nine tones): over N entries their means differ by at most 4 sqrt(2
// tau / N) (four standard deviations) and each lies within 4 / sqrt(N) of 1. Twenty placements,
// without and with drift.
TEST(ToneEnergies, OnNoiseAgreeWithEachOtherAndWithTheirKnownMean) {
  const int nsps = *coding::samplespersymbol(2);
  double tau = 0;
  for (int k = 0; k < ntones; ++k)
    tau += pulseoutside(-8.0 - (k - 4), 8.0 - (k - 4)) / ntones;
  const std::vector<float> x = noiseperiod(2, 7);
  for (const double drift : {0.0, 1.0}) {
    SCOPED_TRACE(drift);
    double ideal = 0, blind = 0;
    int n = 0;
    for (int p = 0; p < 20; ++p) {
      const both b = powers(x, 2, 3000 + 97 * p, 600 + 200.0 * p, drift);
      for (int j = 0; j < coding::nframe; ++j)
        for (int k = 0; k < ntones; ++k) {
          ideal += b.ideal.e[j][k] / nsps;
          blind += b.blind.e[j][k] / b.scale / nsps;
          ++n;
        }
    }
    ideal /= n;
    blind /= n;
    EXPECT_NEAR(ideal, 1, 4 / std::sqrt(n));
    EXPECT_NEAR(blind, 1, 4 / std::sqrt(n));
    EXPECT_NEAR(blind, ideal, 4 * std::sqrt(2 * tau / n)) << "tau " << tau;
  }
}

}  // namespace
}  // namespace vesk::testing
