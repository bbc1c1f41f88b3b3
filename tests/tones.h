// Tones for tests of sampling: a tone made exactly, and a tone's frequency
// measured from its phase.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace vesk::testing {

// A tone of amplitude a at f Hz and phase 0 at time 0, n samples at `rate`.
inline std::vector<float> tone(double f, double a, double rate, std::int64_t n, double from = 0) {
  std::vector<float> x(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(
        a * std::sin(2 * std::numbers::pi * f * (from + static_cast<double>(i) / rate)));
  return x;
}

// The frequency of a tone from its phase: the least-squares slope of the
// unwrapped phase of the samples mixed down by `f0`, over Hann-windowed
// blocks of 0.1 s half a block apart (the window keeps the mixing's image at
// 2 f0 out of the phase).
inline double frequency(std::span<const float> x, double rate, double f0) {
  constexpr std::size_t block = 1200, hop = block / 2;
  std::vector<double> t, ph;
  double last = 0, turns = 0;
  for (std::size_t b = 0; b + block <= x.size(); b += hop) {
    double re = 0, im = 0;
    for (std::size_t i = b; i < b + block; ++i) {
      const double w = 2 * std::numbers::pi * f0 * static_cast<double>(i) / rate;
      const double hann =
          0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i - b) / block);
      re += hann * x[i] * std::cos(w);
      im -= hann * x[i] * std::sin(w);
    }
    double p = std::atan2(im, re) / (2 * std::numbers::pi);
    if (!ph.empty()) {
      while (p + turns - last > 0.5)
        turns -= 1;
      while (p + turns - last < -0.5)
        turns += 1;
    }
    last = p + turns;
    ph.push_back(last);
    t.push_back((static_cast<double>(b) + block / 2.0) / rate);
  }
  double mt = 0, mp = 0;
  for (std::size_t i = 0; i < t.size(); ++i)
    mt += t[i], mp += ph[i];
  mt /= static_cast<double>(t.size()), mp /= static_cast<double>(t.size());
  double num = 0, den = 0;
  for (std::size_t i = 0; i < t.size(); ++i)
    num += (t[i] - mt) * (ph[i] - mp), den += (t[i] - mt) * (t[i] - mt);
  return f0 + num / den;
}

}  // namespace vesk::testing
