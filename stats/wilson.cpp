// wilson: the Wilson score interval of a decode rate.
#include <algorithm>
#include <cmath>

#include "common/require.h"
#include "stats/stats.h"

namespace vesk::stats {

interval wilson(std::int64_t k, std::int64_t n, double z) {
  require("wilson", k >= 0 && k <= n, "successes outside 0..trials: k, n", k, n);
  if (n == 0) return {0, 1};
  const double nn = static_cast<double>(n);
  const double p = static_cast<double>(k) / nn;
  const double z2 = z * z;
  const double centre = (p + z2 / (2 * nn)) / (1 + z2 / nn);
  const double half = z / (1 + z2 / nn) * std::sqrt(p * (1 - p) / nn + z2 / (4 * nn * nn));
  // At k = 0 and k = n one end is exactly 0 or 1; rounding must not leave it
  // a hair outside.
  return {k == 0 ? 0.0 : std::max(0.0, centre - half), k == n ? 1.0 : std::min(1.0, centre + half)};
}

}  // namespace vesk::stats
