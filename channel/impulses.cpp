/*
 * Draws a Poisson train of impulses: exponential gaps add up to arrival times until the signal
 * ends, and each arrival gets a clipped sample range and a signed power-law peak. The list is
 * ordered by first.
 */
#include <cmath>

#include "channel/channel.h"

namespace vesk::channel {

std::vector<impulse> impulses(const impulselaw& law, std::int64_t nsamples, std::uint64_t seed,
                              std::uint32_t file) {
  std::vector<impulse> v;
  // Written as a negation so that a rate that is not a number also gives no impulses.
  if (!(law.rate > 0) || nsamples <= 0) return v;
  const stream s(seed, domain::impulse, file, 0);
  const double base = std::pow(10.0, law.level_db / 20.0);
  const double end = static_cast<double>(nsamples) / samplerate;
  double t = 0;
  for (std::uint32_t j = 0;; ++j) {
    const auto u = s.uniforms(j);
    t += -std::log(u[0]) / law.rate;
    if (t >= end) break;
    impulse c;
    c.first = static_cast<std::int64_t>(std::floor(t * samplerate));
    // Even with t below end, the product can round up to nsamples.
    if (c.first >= nsamples) break;
    c.last = std::min(c.first + impulselength - 1, nsamples - 1);
    const double a = base * std::pow(u[1], -1.0 / impulsealpha);
    // The sign from the bits below those the amplitude's uniform uses.
    const auto w = philox(seed, domain::impulse, file, 0, j);
    c.peak = (w[3] & 1) != 0 ? -a : a;
    v.push_back(c);
  }
  return v;
}

}  // namespace vesk::channel
