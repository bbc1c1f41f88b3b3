// decode: the soft values through decode9.
#include "demod/demod.h"

namespace vesk::demod {

decoded decode(const std::array<std::uint8_t, coding::nsym2>& soft, int maxcyc) {
  decoded d;
  coding::decode9(soft, maxcyc, d.cycles_per_bit, d.message);
  d.ok = !d.message.blank();
  return d;
}

}  // namespace vesk::demod
