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

// The blind receiver's tone powers of a signal whose first sample is
// `first`, taken as refine places it (the energy collected from the middle of
// each sixteenth of a symbol: first + decim / 2); the band's centre bin.
std::int64_t blindpowers(const wideband& wb, std::int64_t first, double freq_hz,
                         double drift_hz_per_min, tonepowers& tp) {
  const double spacing = 12000.0 / wb.nsps, drift = drift_hz_per_min / 60;
  const std::int64_t at = first + wb.decim / 2;
  const std::int64_t n0 = at / wb.decim;
  const auto shift = static_cast<double>(at - n0 * wb.decim);
  fft::buffer<cfloat> z = fft::allocate<cfloat>(static_cast<std::size_t>(wb.m));
  fft::buffer<cfloat> y = fft::allocate<cfloat>(static_cast<std::size_t>(wb.m));
  const double fc = extractalong(wb, freq_hz + 4 * spacing, drift, n0, shift, z.get(), y.get());
  mixdown(wb, z.get(), freq_hz + 4 * spacing - fc, drift, n0, y.get());
  powersat(wb, y.get(), n0, tp);
  return std::llround(fc / wb.binhz());
}

// Both receivers' tone powers of a signal at `first`, freq_hz and drift.
both powers(const std::vector<float>& x, const wideband& wb, std::int64_t first, double freq_hz,
            double drift_hz_per_min) {
  both b;
  b.ideal = demod::energies(x, demod::placement{first, freq_hz, drift_hz_per_min, wb.nsps});
  const std::int64_t c = blindpowers(wb, first, freq_hz, drift_hz_per_min, b.blind);
  b.scale = static_cast<double>(wb.m) * wb.m;
  b.nstretches = stretches(wb, freq_hz + 4 * 12000.0 / wb.nsps, drift_hz_per_min / 60,
                           (first + wb.decim / 2) / wb.decim)
                     .size();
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
    const both b = powers(x, makewideband(x, 15360), 12000, 1400, drift);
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
  const wideband wb = makewideband(x, nsps);
  for (const double drift : {0.0, 1.0}) {
    SCOPED_TRACE(drift);
    double ideal = 0, blind = 0;
    int n = 0;
    for (int p = 0; p < 20; ++p) {
      const both b = powers(x, wb, 3000 + 97 * p, 600 + 200.0 * p, drift);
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

// tonenoise on pure noise of unit variance, whose tone powers have the mean
// m^2 nsps: the median of exponential powers is ln 2 of their mean, and
// tonenoise divides it by 0.8, not ln 2, to allow for the one tone in nine
// that carries a signal (0.78 at the 50 % point), so on noise alone it
// gives ln 2 / 0.8 = 0.866 of the mean. The median of M powers has the
// standard deviation mean / sqrt(M) (M large), so the mean of P estimates
// from 765 powers each lies within 4 / (0.8 sqrt(765 P)) of that.
TEST(ToneNoise, IsLn2Over0p8OfTheMeanPowerOnNoise) {
  const int nsps = *coding::samplespersymbol(2);
  const std::vector<float> x = noiseperiod(2, 9);
  const wideband wb = makewideband(x, nsps);
  const double mean = static_cast<double>(wb.m) * wb.m * nsps;
  constexpr int placements = 100;
  double sum = 0;
  for (int p = 0; p < placements; ++p) {
    tonepowers tp;
    blindpowers(wb, 5000 + 31 * p, 300 + 50.0 * p, 0, tp);
    sum += tonenoise(tp) / mean;
  }
  const double m = coding::nframe * ntones * placements;
  EXPECT_NEAR(sum / placements, std::log(2.0) / 0.8, 4 / (0.8 * std::sqrt(m)));
}

// The coarse spectra's noise on pure noise of unit variance: a bin of the
// zero-padded transform of nsps samples has the mean power nsps, and the
// median over ln 2 estimates it. Its standard deviation is mean / (ln 2
// sqrt(M)) for M independent bins; the padding makes pairs of neighbouring
// bins and the hop of a quarter symbol fours of neighbouring windows
// alike, so M is an eighth of the bins. Two periods of 5.0 million bins
// each (200 to 5700 Hz) hold the mean of their estimates within 0.52 %.
TEST(CoarseSpectra, NoiseIsTheMedianOverLn2) {
  const int nsps = *coding::samplespersymbol(2);
  double sum = 0, bins = 0;
  for (const std::uint32_t seed : {11u, 12u}) {
    const spectra s = shorttimespectra(noiseperiod(2, seed), nsps, 200, 5700, 0);
    sum += s.noise / nsps;
    bins += static_cast<double>(s.p.size());
  }
  EXPECT_NEAR(sum / 2, 1, 4 / (std::log(2.0) * std::sqrt(bins / 8)));
}

}  // namespace
}  // namespace vesk::testing
