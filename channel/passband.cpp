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
  const std::vector<float> x(dat.begin(), dat.end());
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t k0 = std::max<std::int64_t>(0, m - i);
    const std::int64_t k1 = std::min<std::int64_t>(passbandtaps - 1, n - 1 - i + m);
    double acc = 0;
    for (std::int64_t k = k0; k <= k1; ++k)
      acc += h[static_cast<std::size_t>(k)] * x[static_cast<std::size_t>(i + k - m)];
    dat[static_cast<std::size_t>(i)] = static_cast<float>(acc);
  }
}

}  // namespace vesk::channel
