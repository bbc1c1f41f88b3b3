#include "common/require.h"
#include "driver/noise.h"

namespace vesk::driver {

// Polar Box-Muller: a pair (x, y) inside the unit circle gives two Gaussian
// values, y * fac first and then x * fac.
void handout(std::span<const noisepair> pairs, std::span<float> out) {
  require("handout", out.size() == 2 * pairs.size(), "two samples a pair",
          static_cast<long long>(out.size()), static_cast<long long>(pairs.size()));
  for (std::size_t q = 0; q < pairs.size(); ++q) {
    const noisepair& pr = pairs[q];
    const float fac = pr.fac();
    out[2 * q] = pr.y * fac;
    out[2 * q + 1] = pr.x * fac;
  }
}

}  // namespace vesk::driver
