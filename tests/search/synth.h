// Test periods made here, independent of any corpus tool: transmissions of
// chosen messages synthesised as continuous-phase 9-tone keying at a chosen
// start, frequency, drift, amplitude and fade, in seeded Gaussian noise of unit
// variance per sample.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "coding/coding.h"
#include "search/search.h"

namespace vesk::testing {

struct placed {
  std::string message;
  double freq_hz = 1400;
  double dt_s = 1;
  double snr_db = -15;  // amplitude 10^(snr / 20)
  double drift_hz_per_min = 0;
  // A fade: the signal is silent from `fadefrom` to `fadeto` seconds after its
  // start (none when they are equal).
  double fadefrom = 0, fadeto = 0;
};

// Adds one transmission to x (a period of `minutes`); samples outside the
// period are dropped. Returns the message as a receiver shows it.
inline msgtext addtransmission(std::vector<float>& x, int minutes, const placed& s) {
  const int nsps = *coding::samplespersymbol(minutes);
  msgtext sent;
  coding::tones tones{};
  int text = 0;
  coding::genvesk(msgtext(s.message), 0, sent, tones, text);
  const double a = std::pow(10.0, s.snr_db / 20);
  const double spacing = 12000.0 / nsps;
  const auto first = static_cast<std::int64_t>(std::llround(s.dt_s * 12000));
  double phase = 0;
  for (std::int64_t i = 0; i < std::int64_t{coding::nframe} * nsps; ++i) {
    const double t = static_cast<double>(i) / 12000;
    const double f = s.freq_hz + s.drift_hz_per_min * t / 60 + tones[i / nsps] * spacing;
    phase = std::remainder(phase + 2 * std::numbers::pi * f / 12000, 2 * std::numbers::pi);
    const std::int64_t k = first + i;
    if (t >= s.fadefrom && t < s.fadeto) continue;
    if (k >= 0 && k < static_cast<std::int64_t>(x.size()))
      x[static_cast<std::size_t>(k)] += static_cast<float>(a * std::sin(phase));
  }
  return sent;
}

// A period of Gaussian noise (unit variance, Box-Muller on mt19937, so the
// same on every standard library), or of silence when `noisy` is false.
inline std::vector<float> noiseperiod(int minutes, std::uint32_t seed, bool noisy = true) {
  std::vector<float> x(static_cast<std::size_t>(coding::samplesperfile(minutes)), 0.0f);
  if (!noisy) return x;
  std::mt19937 g(seed);
  auto uniform = [&] { return (static_cast<double>(g()) + 0.5) / 4294967296.0; };
  for (std::size_t i = 0; i + 1 < x.size(); i += 2) {
    const double r = std::sqrt(-2 * std::log(uniform()));
    const double t = 2 * std::numbers::pi * uniform();
    x[i] = static_cast<float>(r * std::cos(t));
    x[i + 1] = static_cast<float>(r * std::sin(t));
  }
  return x;
}

}  // namespace vesk::testing
