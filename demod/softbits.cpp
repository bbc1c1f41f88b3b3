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

#include "demod/demod.h"

namespace vesk::demod {
namespace {

// ln I0(x) for x >= 0: the library's Bessel function where it is finite and
// accurate, its asymptotic series beyond.
double lni0(double x) {
  if (x < 50) return std::log(std::cyl_bessel_i(0.0, x));
  return x - 0.5 * std::log(2 * M_PI * x) + std::log1p(1 / (8 * x) + 9 / (128 * x * x));
}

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

}  // namespace

std::array<std::uint8_t, 3 * coding::ndata> softbits(const toneenergies& te, double noise,
                                                     double scale) {
  std::array<std::uint8_t, 3 * coding::ndata> soft;
  soft.fill(erased);

  double total = 0;
  int present = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (!te.present[j]) continue;
    for (double e : te.e[j])
      total += e;
    ++present;
  }
  if (present == 0 || !(total > 0)) return soft;

  // A noise-free period: a noise far below the signal keeps the ratios
  // finite and decisive.
  if (!(noise > 0)) noise = 1e-12 * total / (present * ntones);

  // The signal energy per symbol beyond the noise: each symbol holds one tone
  // of the signal and nine tones' worth of noise.
  const double s = std::max(0.0, total / noise / present - ntones);

  int n = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (coding::isync[j] != 0) continue;
    if (te.present[j]) {
      std::array<double, 8> metric;
      for (int v = 0; v < 8; ++v) {
        const int tone = coding::igray(v, 1) + 1;
        metric[v] = lni0(2 * std::sqrt(s * (te.e[j][tone] / noise)));
      }
      for (int b = 0; b < 3; ++b) {
        const int mask = 4 >> b;
        double one = -std::numeric_limits<double>::infinity(), zero = one;
        for (int v = 0; v < 8; ++v) {
          double& side = (v & mask) != 0 ? one : zero;
          side = logadd(side, metric[v]);
        }
        soft[3 * n + b] = softvalue(one - zero, scale);
      }
    }
    ++n;
  }
  return soft;
}

}  // namespace vesk::demod
