// deinterleave: the frame-order soft values back into the encoder's order.
#include "demod/demod.h"

namespace vesk::demod {

std::array<std::uint8_t, coding::nsym2> deinterleave(
    const std::array<std::uint8_t, 3 * coding::ndata>& frameorder) {
  std::array<std::uint8_t, coding::nsym2> out{};
  // The 207th value belongs to the filler bit and is not a channel bit.
  coding::interleave9(
      std::span<const std::uint8_t, coding::nsym2>(frameorder.data(), coding::nsym2), -1, out);
  return out;
}

}  // namespace vesk::demod
