#include <algorithm>
#include <array>
#include <cmath>

#include "common/require.h"
#include "driver/noise.h"

namespace vesk::driver {

// Polar Box-Muller: a pair (x, y) inside the unit circle gives two Gaussian
// values, y * fac first and then x * fac, with fac = sqrt(-2 ln rsq / rsq) in
// double precision (rsq widened) rounded to single. The logarithms of a
// stretch of pairs come at once, by the vector copy of the library's log
// where it is in use.
void handout(std::span<const noisepair> pairs, std::span<float> out, platform::logpath path) {
  require("handout", out.size() == 2 * pairs.size(), "two samples a pair",
          static_cast<long long>(out.size()), static_cast<long long>(pairs.size()));
  constexpr std::size_t stretch = 256;
  std::array<double, stretch> r, l;
  for (std::size_t from = 0; from < pairs.size(); from += stretch) {
    const std::size_t n = std::min(stretch, pairs.size() - from);
    for (std::size_t q = 0; q < n; ++q)
      r[q] = pairs[from + q].rsq;
    platform::logs(path, std::span<const double>(r.data(), n), std::span<double>(l.data(), n));
    for (std::size_t q = 0; q < n; ++q) {
      const noisepair& pr = pairs[from + q];
      const float fac = static_cast<float>(std::sqrt(-2.0 * l[q] / r[q]));
      out[2 * (from + q)] = pr.y * fac;
      out[2 * (from + q) + 1] = pr.x * fac;
    }
  }
}

}  // namespace vesk::driver
