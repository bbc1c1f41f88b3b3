// Test signals for the receiver: transmissions synthesised sample by sample
// from the placement's own frequency law, and seeded Gaussian noise.
#pragma once

#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <string_view>

#include "coding/coding.h"
#include "demod/demod.h"

namespace vesk::testing {

// Adds a continuous-phase transmission of amplitude `a` with tones `t` at
// `p` to x; the samples outside x are skipped.
inline void addtransmission(std::span<float> x, const demod::placement& p, const coding::tones& t,
                            double a) {
  double phi = 0;
  for (int j = 0; j < coding::nframe; ++j)
    for (int m = 0; m < p.nsps; ++m) {
      const std::int64_t i = p.start + std::int64_t{j} * p.nsps + m;
      phi += 2 * std::numbers::pi * demod::tonefrequency(p, t[j], i) / demod::samplerate;
      if (i >= 0 && i < static_cast<std::int64_t>(x.size()))
        x[static_cast<std::size_t>(i)] += static_cast<float>(a * std::sin(phi));
    }
}

// Unit-variance Gaussian values (Box-Muller on a fixed-seed Mersenne
// twister, so the values are the same on every platform).
class gaussian {
 public:
  explicit gaussian(std::uint64_t seed) : r_(seed) {}
  double next() {
    if (has_) {
      has_ = false;
      return spare_;
    }
    double u1 = 0;
    while (u1 == 0)
      u1 = uniform();
    const double u2 = uniform(), rad = std::sqrt(-2 * std::log(u1));
    spare_ = rad * std::sin(2 * std::numbers::pi * u2);
    has_ = true;
    return rad * std::cos(2 * std::numbers::pi * u2);
  }
  void fill(std::span<float> x) {
    for (float& v : x)
      v = static_cast<float>(next());
  }

 private:
  double uniform() { return static_cast<double>(r_() >> 11) * 0x1.0p-53; }
  std::mt19937_64 r_;
  bool has_ = false;
  double spare_ = 0;
};

inline coding::tones tonesof(std::string_view msg) {
  msgtext sent;
  coding::tones t{};
  int text = 0;
  coding::genvesk(msgtext(msg), 0, sent, t, text);
  return t;
}

}  // namespace vesk::testing
