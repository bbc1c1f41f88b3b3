/*
 * Multiplies each sample by a random gain, picked by inverting a Poisson distribution of mean a,
 * so that the noise level jumps from sample to sample.
 */
#include <cmath>

#include "channel/channel.h"

namespace vesk::channel {

void classanoise(std::span<float> dat, double a, double gamma, std::uint64_t seed,
                 std::uint32_t file) {
  // The scale of m = 0, 1, ... up to where the Poisson tail is below 2^-53.
  std::vector<double> scale, cdf;
  double p = std::exp(-a), sum = 0;
  for (int m = 0; m < 200; ++m) {
    sum += p;
    // m has mean a, so the squared scales average to 1 and the mean power is kept.
    scale.push_back(std::sqrt((m / a + gamma) / (1 + gamma)));
    cdf.push_back(sum);
    if (1 - sum < 0x1p-53 && m > a) break;
    p *= a / (m + 1);
  }
  const stream s(seed, domain::classa, file, 0);
  for (std::size_t i = 0; i < dat.size(); ++i) {
    const double u = s.uniforms(static_cast<std::uint32_t>(i))[0];
    std::size_t m = 0;
    // The bound on m gives a u above the last cdf entry the last scale.
    while (m + 1 < cdf.size() && u > cdf[m])
      ++m;
    dat[i] = static_cast<float>(dat[i] * scale[m]);
  }
}

}  // namespace vesk::channel
