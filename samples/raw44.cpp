/*
 * Splits each sample into bytes by shifts, so the host's byte order has no effect.
 */
#include "samples/raw44.h"

namespace vesk::samples {

void littleendian(std::span<const std::int16_t> samples, std::span<unsigned char> bytes) {
  for (std::size_t j = 0; j < samples.size(); ++j) {
    // Wraps modulo 2^16: -2 becomes 0xfffe, stored as fe, ff.
    const auto u = static_cast<std::uint16_t>(samples[j]);
    bytes[2 * j] = static_cast<unsigned char>(u & 0xff);
    bytes[2 * j + 1] = static_cast<unsigned char>(u >> 8);
  }
}

}  // namespace vesk::samples
