// softsymbols: bit likelihoods from the tone powers. With noise of power n in
// each tone and a tone of energy es, the likelihood of a tone holding the
// signal given its power p is proportional to I0(2 sqrt(es p) / n), whatever
// the phase; each of a data symbol's three bits is the ratio of the summed
// likelihoods of the four tones that carry a 1 there to those that carry a 0.
#include <algorithm>
#include <cmath>

#include "search/internal.h"

namespace vesk::search::detail {
namespace {

double lni0(double x) {
  if (x < 50) return std::log(std::cyl_bessel_i(0.0, x));
  return x - 0.5 * std::log(2 * M_PI * x) + std::log1p(1 / (8 * x));
}

double logsumexp(double a, double b) {
  const double hi = std::max(a, b);
  return hi + std::log1p(std::exp(std::min(a, b) - hi));
}

// valueoftone[t - 1]: the 3-bit value that tone t (1..8) carries.
const std::array<int, 8>& valueoftone() {
  static const auto t = [] {
    std::array<int, 8> v{};
    for (int g = 0; g < 8; ++g)
      v[g] = coding::igray(g, -1);
    return v;
  }();
  return t;
}

}  // namespace

std::array<std::uint8_t, coding::nsym2> softsymbols(const tonepowers& tp, double es, double n,
                                                    double scale) {
  std::array<std::uint8_t, 3 * coding::ndata> scrambled;
  scrambled.fill(128);
  int d = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (coding::isync[j] != 0) continue;
    if (tp.inside[j] && n > 0 && es > 0) {
      std::array<double, 2 * 3> side;  // [bit][value of the bit]
      side.fill(-INFINITY);
      for (int t = 1; t < ntones; ++t) {
        const double ll = lni0(2 * std::sqrt(es * tp.p[j][t]) / n);
        const int v = valueoftone()[t - 1];
        for (int b = 0; b < 3; ++b) {
          double& s = side[2 * b + ((v >> (2 - b)) & 1)];
          s = logsumexp(s, ll);
        }
      }
      for (int b = 0; b < 3; ++b) {
        const double llr = side[2 * b + 1] - side[2 * b];
        const double s = std::clamp(128 + scale * llr, 0.0, 255.0);
        scrambled[3 * d + b] = static_cast<std::uint8_t>(std::lround(s));
      }
    }
    ++d;
  }
  std::array<std::uint8_t, coding::nsym2> out;
  coding::interleave9(std::span<const std::uint8_t, coding::nsym2>(scrambled.data(), coding::nsym2),
                      -1, out);
  return out;
}

fit fittones(const tonepowers& tp, const coding::tones& t) {
  fit f;
  double sig = 0;
  double rest = 0;
  int used = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (!tp.inside[j]) continue;
    const auto& p = tp.p[j];
    const int best = static_cast<int>(std::max_element(p.begin(), p.end()) - p.begin());
    f.agree += best == t[j];
    sig += p[t[j]];
    for (int m = 0; m < ntones; ++m)
      if (m != t[j]) rest += p[m];
    ++used;
  }
  if (used == 0 || rest <= 0) return f;
  const double n = rest / (used * (ntones - 1));
  f.ratio = (sig / used - n) / n;
  return f;
}

}  // namespace vesk::search::detail
