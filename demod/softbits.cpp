// softbits: soft decisions for the three bits of every data symbol from the
// energies of its eight data tones.
//
// With the energies scaled by the noise (a noise-only tone has mean 1) and a
// signal of energy s per symbol, the likelihood of data value v against
// noise alone is exp(-s) I0(2 sqrt(s e_t)), t the tone that carries v. A
// bit's log-likelihood ratio sums these over the four values with the bit 1
// against the four with it 0.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "demod/demod.h"

namespace vesk::demod {
namespace {

// ln(exp(a) + exp(b)) without overflow.
double logadd(double a, double b) {
  const double hi = std::max(a, b), lo = std::min(a, b);
  return hi + std::log1p(std::exp(lo - hi));
}

std::uint8_t softvalue(double llr, double scale) {
  const double v = 128 + scale * llr;
  if (std::isnan(v)) return erased;
  if (v < 1) return 1;
  if (v > 255) return 255;
  return static_cast<std::uint8_t>(std::lround(v));
}

// The three soft values of a data symbol from the log-likelihoods (up to a
// common constant) of its eight data values, written at `out`.
void symbolbits(const std::array<double, 8>& metric, double scale, std::uint8_t* out) {
  for (int b = 0; b < 3; ++b) {
    const int mask = 4 >> b;
    double one = -std::numeric_limits<double>::infinity(), zero = one;
    for (int v = 0; v < 8; ++v) {
      double& side = (v & mask) != 0 ? one : zero;
      side = logadd(side, metric[v]);
    }
    out[b] = softvalue(one - zero, scale);
  }
}

// The signal's mean energy per present symbol beyond the noise, in units of
// the noise: each symbol holds one tone of the signal and nine tones' worth of
// noise. A noise-free period gets a noise far below the signal, which keeps
// the ratios finite and decisive. Nothing when no symbol holds energy (every
// soft value then stays erased).
std::optional<double> meanenergy(const toneenergies& te, double& noise) {
  double total = 0;
  int present = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (!te.present[j]) continue;
    for (double e : te.e[j])
      total += e;
    ++present;
  }
  if (present == 0 || !(total > 0)) return std::nullopt;
  if (!(noise > 0)) noise = 1e-12 * total / (present * ntones);
  return std::max(0.0, total / noise / present - ntones);
}

}  // namespace

std::array<std::uint8_t, 3 * coding::ndata> softbits(const toneenergies& te, double noise,
                                                     double scale) {
  std::array<std::uint8_t, 3 * coding::ndata> soft;
  soft.fill(erased);

  const std::optional<double> mean = meanenergy(te, noise);
  if (!mean) return soft;
  const double s = *mean;

  int n = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (coding::isync[j] != 0) continue;
    if (te.present[j]) {
      std::array<double, 8> metric;
      for (int v = 0; v < 8; ++v) {
        const int tone = coding::igray(v, 1) + 1;
        metric[v] = lni0(2 * std::sqrt(s * (te.e[j][tone] / noise)));
      }
      symbolbits(metric, scale, &soft[3 * n]);
    }
    ++n;
  }
  return soft;
}

// fadingsoftbits: the same detection with the signal's energy estimated
// symbol by symbol and a part of it taken as Rayleigh faded.
//
// With the energies scaled by the noise, a signal whose amplitude over a
// symbol is a steady part of energy c plus a complex Gaussian part of mean
// energy d (s = c + d, K = c / d) gives its tone the likelihood against noise
// alone
//
//   1 / (1 + d) exp((e d - c) / (1 + d)) I0(2 sqrt(c e) / (1 + d)),
//
// the steady signal of softbits when d = 0, and Rayleigh fading when c = 0.
// The common factor 1 / (1 + d) cancels in the ratios.
//
// The signal energy of a symbol is estimated by what its tones hold beyond
// the noise: tone 0 less 1 at a sync symbol, the eight data tones less 8 at a
// data symbol; g is their mean over the transmission. A steady signal of
// energy g leaves 8 + 2 g of variance from the noise in a data symbol's
// estimate; what varies beyond that is the signal's. Its fast part, how far
// the data symbols stray from the mean of their neighbours (within
// fadingwindow, themselves left out), is taken as the Rayleigh-faded share:
// a Rician signal's energy varies by F g^2 with F = (2 K + 1) / (K + 1)^2,
// which gives K (K = 0 from F = 1 on). Its slow part, how far the means over
// the window (themselves included) stray from g beyond their own noise, is
// followed: a symbol's s is g moved towards its window's mean as far as that
// variation stands above the noise of the mean. A steady signal keeps g,
// the least noisy estimate, and softbits' values.
std::array<std::uint8_t, 3 * coding::ndata> fadingsoftbits(const toneenergies& te, double noise,
                                                           double scale) {
  std::array<std::uint8_t, 3 * coding::ndata> soft;
  soft.fill(erased);
  const std::optional<double> mean = meanenergy(te, noise);
  if (!mean) return soft;
  const double g = *mean;

  // Each present symbol's estimate of the signal energy.
  std::array<double, coding::nframe> est{};
  for (int j = 0; j < coding::nframe; ++j) {
    if (!te.present[j]) continue;
    if (coding::isync[j] != 0) {
      est[j] = te.e[j][0] / noise - 1;
    } else {
      double sum = 0;
      for (int k = 1; k < ntones; ++k)
        sum += te.e[j][k];
      est[j] = sum / noise - (ntones - 1);
    }
  }
  // The mean estimate of the present symbols within the window of j.
  auto around = [&](int j, bool self) {
    double sum = 0;
    int n = 0;
    for (int i = std::max(0, j - fadingwindow); i <= std::min(coding::nframe - 1, j + fadingwindow);
         ++i)
      if (te.present[i] && (self || i != j)) {
        sum += est[i];
        ++n;
      }
    return std::pair{sum, n};
  };

  // F: the fast variation of the symbol energy beyond the noise's, over g^2.
  double stray = 0;
  int nstray = 0, nneighbours = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (!te.present[j] || coding::isync[j] != 0) continue;
    const auto [sum, n] = around(j, false);
    if (n == 0) continue;
    const double r = est[j] - sum / n;
    stray += r * r;
    ++nstray;
    nneighbours += n;
  }
  double depth = 1;
  if (nstray > 0 && g > 0) {
    const double fromnoise = (8 + 2 * g) * (1 + static_cast<double>(nstray) / nneighbours);
    depth = std::max(0.0, stray / nstray - fromnoise) / (g * g);
  }
  // The faded share of the energy, u = d / s = 1 / (K + 1):
  // (2 K + 1) / (K + 1)^2 = 2 u - u^2 = F.
  const double u = 1 - std::sqrt(1 - std::min(depth, 1.0));

  // How far the local means stray from g beyond their own noise: the slow
  // variation of the signal's energy.
  std::array<double, coding::nframe> local{}, localnoise{};
  double slow = 0, meannoise = 0;
  int nslow = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (!te.present[j]) continue;
    const auto [sum, count] = around(j, true);
    local[j] = sum / count;
    localnoise[j] = (8 + 2 * g) / count;
    slow += (local[j] - g) * (local[j] - g);
    meannoise += localnoise[j];
    ++nslow;
  }
  const double varied = std::max(0.0, (slow - meannoise) / nslow);

  int n = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (coding::isync[j] != 0) continue;
    if (te.present[j]) {
      const double trust = varied / (varied + localnoise[j]);
      const double s = std::max(0.0, g + trust * (local[j] - g));
      const double d = u * s, c = s - d;
      std::array<double, 8> metric;
      for (int v = 0; v < 8; ++v) {
        const double e = te.e[j][coding::igray(v, 1) + 1] / noise;
        metric[v] = (e * d - c) / (1 + d) + lni0(2 * std::sqrt(c * e) / (1 + d));
      }
      symbolbits(metric, scale, &soft[3 * n]);
    }
    ++n;
  }
  return soft;
}

}  // namespace vesk::demod
