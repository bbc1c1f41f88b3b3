// decode and demodulate: the soft values through decode9, and the whole
// receive chain of one transmission at known parameters.
#include "demod/demod.h"

namespace vesk::demod {

decoded decode(const std::array<std::uint8_t, coding::nsym2>& soft, int maxcyc) {
  decoded d;
  coding::decode9(soft, maxcyc, d.cycles_per_bit, d.message);
  d.ok = !d.message.blank();
  return d;
}

decoded demodulate(std::span<const float> x, const placement& p, double noise, int maxcyc,
                   double scale) {
  return decode(deinterleave(softbits(energies(x, p), noise, scale)), maxcyc);
}

}  // namespace vesk::demod
