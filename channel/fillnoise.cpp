/*
 * Fills a span through normalquantile, two samples per philox call, so that the value at i depends
 * only on seed, file and i, not on the span's length.
 */
#include <Random123/philox.h>

#include "channel/channel.h"

namespace vesk::channel {

void fillnoise(std::span<float> dat, std::uint64_t seed, std::uint32_t file) {
  const std::size_t n = dat.size();
  for (std::size_t i = 0; i < n; i += 2) {
    const auto w = philox(seed, domain::noise, file, 0, static_cast<std::uint32_t>(i / 2));
    dat[i] = static_cast<float>(normalquantile(uniformopen(w[0], w[1])));
    if (i + 1 < n) dat[i + 1] = static_cast<float>(normalquantile(uniformopen(w[2], w[3])));
  }
}

}  // namespace vesk::channel
