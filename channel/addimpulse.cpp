/*
 * Adds one crash to the samples in place: its signed peak, then a random tail that shrinks
 * exponentially.
 */
#include <cmath>

#include "channel/channel.h"

namespace vesk::channel {

void addimpulse(std::span<float> dat, const impulse& c, std::uint64_t seed, std::uint32_t file,
                std::uint32_t j) {
  const auto n = static_cast<std::int64_t>(dat.size());
  // An empty dat returns here too, as n is 0.
  if (c.first < 0 || c.first >= n) return;
  dat[static_cast<std::size_t>(c.first)] += static_cast<float>(c.peak);
  const stream s(seed, domain::impulseshape, file, j + 1);
  const double a = std::abs(c.peak);
  for (std::int64_t k = 1; k < impulselength && c.first + k < n; ++k) {
    // Draw k depends on k alone, so a tail cut by the file's end keeps its values.
    const double v = 2 * s.uniform(static_cast<std::uint32_t>(k), 0, 1) - 1;
    const double x = a * std::exp(-static_cast<double>(k) / impulsetau) * v;
    dat[static_cast<std::size_t>(c.first + k)] += static_cast<float>(x);
  }
}

}  // namespace vesk::channel
