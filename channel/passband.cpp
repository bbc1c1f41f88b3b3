#include <algorithm>
#include <cmath>
#include <numbers>

#include "channel/channel.h"

namespace vesk::channel {
namespace {

constexpr double beta = 5.653;  // 0.1102 x (60 - 8.7)

// The zeroth-order modified Bessel function of the first kind, by its series.
double besseli0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 60; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < 1e-17 * sum) break;
  }
  return sum;
}

}  // namespace

std::vector<double> passbandfilter(double lo, double hi) {
  const int m = (passbandtaps - 1) / 2;
  std::vector<double> h(passbandtaps);
  const double flo = lo / samplerate, fhi = hi / samplerate;  // cycles per sample
  const double norm = besseli0(beta);
  for (int k = -m; k <= m; ++k) {
    const double t = k;
    auto lowpass = [&](double fc) {
      return k == 0 ? 2 * fc : std::sin(2 * std::numbers::pi * fc * t) / (std::numbers::pi * t);
    };
    const double r = t / m;
    const double w = besseli0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
    h[static_cast<std::size_t>(k + m)] = (lowpass(fhi) - lowpass(flo)) * w;
  }
  return h;
}

void passband(std::span<float> dat, double lo, double hi) {
  const std::vector<double> h = passbandfilter(lo, hi);
  const auto n = static_cast<std::int64_t>(dat.size());
  const std::int64_t m = (passbandtaps - 1) / 2;
  const std::vector<double> x(dat.begin(), dat.end());
  // Tap by tap over a block of output samples, so that the inner loop runs
  // over independent sums (each still adds its taps in order) held in cache.
  constexpr std::int64_t block = 2048;
  std::vector<double> y(dat.size(), 0.0);
  for (std::int64_t b0 = 0; b0 < n; b0 += block) {
    const std::int64_t b1 = std::min(n, b0 + block);
    for (std::int64_t k = 0; k < passbandtaps; ++k) {
      const double hk = h[static_cast<std::size_t>(k)];
      // Outputs i of the block whose input i + k - m is in the file.
      const std::int64_t from = std::max(b0, m - k);
      const std::int64_t to = std::min(b1, n + m - k);  // one past the last
      if (from >= to) continue;
      const double* __restrict xs = x.data() + (from + k - m);
      double* __restrict ys = y.data() + from;
      for (std::int64_t i = 0; i < to - from; ++i)
        ys[i] += hk * xs[i];
    }
  }
  for (std::size_t i = 0; i < dat.size(); ++i)
    dat[i] = static_cast<float>(y[i]);
}

}  // namespace vesk::channel
