#include <cassert>
#include <cmath>
#include <numbers>

#include "channel/channel.h"

namespace vesk::channel {
namespace {

using std::numbers::pi;
// Half the filter's length in units of its time constant: the Gaussian is cut
// at 4 tau, where it has fallen to exp(-8).
constexpr double span_tau = 4.0;
// Slow samples per time constant: 8, so the filter has 2 x 32 + 1 taps.
constexpr double samples_per_tau = 8.0;

}  // namespace

// A process with power spectrum S(f) = exp(-f^2 / (2 sigma^2)), sigma =
// doppler / 2, comes from white noise through a filter of amplitude response
// sqrt(S(f)) = exp(-f^2 / (4 sigma^2)), whose impulse response is the Gaussian
// exp(-t^2 / (2 tau^2)) with tau = 1 / (2 sqrt 2 pi sigma) = 1 / (sqrt 2 pi
// doppler). (A filter of response S(f) itself would give the spectrum S^2, of
// width sigma / sqrt 2.) The slow rate puts 8 samples in one tau: 8 sqrt 2 pi
// doppler, about 35.5 x doppler per second.
std::int64_t fadingdecimation(double doppler_hz) {
  constexpr double most = 0x1p62;
  const double rate = samples_per_tau * std::sqrt(2.0) * pi * doppler_hz;
  const double d = std::floor(samplerate / rate);
  if (!(d < most)) return static_cast<std::int64_t>(most);  // also no spread at all
  return d < 1 ? 1 : static_cast<std::int64_t>(d);
}

fading::fading(const model& m, std::int64_t nsamples, std::uint64_t seed, domain d,
               std::uint32_t file, std::uint32_t signal) {
  assert(m.paths >= 1 && nsamples >= 0);
  const double power = 1.0 / m.paths;
  if (m.doppler_hz <= 0) {
    decimation_ = nsamples + 1;
    slow_.assign(2, std::complex<double>(std::sqrt(power), 0.0));
    return;
  }
  decimation_ = fadingdecimation(m.doppler_hz);
  if (decimation_ > nsamples) {
    // A process slower than the signal is constant over it: one complex
    // Gaussian value of the path's power.
    decimation_ = nsamples + 1;
    const auto z = stream(seed, d, file, signal).normals(0);
    const double part = std::sqrt(power / 2.0);
    slow_.assign(2, std::complex<double>(part * z[0], part * z[1]));
    return;
  }
  const double slowrate = static_cast<double>(samplerate) / static_cast<double>(decimation_);
  const double tau = 1.0 / (std::sqrt(2.0) * pi * m.doppler_hz);
  const int half = static_cast<int>(std::ceil(span_tau * tau * slowrate));
  std::vector<double> h(static_cast<std::size_t>(2 * half + 1));
  double energy = 0;
  for (int j = -half; j <= half; ++j) {
    const double t = j / slowrate;
    h[j + half] = std::exp(-t * t / (2 * tau * tau));
    energy += h[j + half] * h[j + half];
  }
  // Complex white input whose parts each have variance 1: the output's power,
  // twice the filter's energy, is scaled here to 1 / paths.
  const double scale = std::sqrt(power / energy / 2.0);
  for (double& v : h)
    v *= scale;
  const std::int64_t nslow = nsamples / decimation_ + 2;
  const stream s(seed, d, file, signal);
  std::vector<std::complex<double>> w(static_cast<std::size_t>(nslow + 2 * half));
  for (std::size_t k = 0; k < w.size(); ++k) {
    const auto z = s.normals(static_cast<std::uint32_t>(k));
    w[k] = {z[0], z[1]};
  }
  slow_.resize(static_cast<std::size_t>(nslow));
  for (std::int64_t k = 0; k < nslow; ++k) {
    double re = 0, im = 0;
    for (int j = 0; j <= 2 * half; ++j) {
      re += h[j] * w[k + j].real();
      im += h[j] * w[k + j].imag();
    }
    slow_[k] = {re, im};
  }
}

}  // namespace vesk::channel
