/*
 * Lowers the gain sample by sample wherever a running envelope of the magnitudes exceeds the
 * target.
 */
#include <algorithm>
#include <cmath>

#include "channel/channel.h"

namespace vesk::channel {

void agc(std::span<float> dat, double decay) {
  const double up = 1 - std::exp(-1 / (agcattack * samplerate));
  const double down = std::exp(-1 / (decay * samplerate));
  double e = 0;
  for (float& x : dat) {
    const double a = std::abs(static_cast<double>(x));
    e = a > e ? e + (a - e) * up : e * down;
    // At e = 8 the sample is halved; e is above 4 here, so never 0.
    if (e > agctarget) x = static_cast<float>(x * (agctarget / e));
  }
}

}  // namespace vesk::channel
