// `unpacktext`, three field values back to 13 characters of text.
#include <cstdint>

#include "message/message.h"

namespace vesk::message {

// The field values are read as unsigned 32-bit quantities, so any argument
// gives 13 characters of the alphabet.
void unpacktext(std::int32_t callcode1, std::int32_t callcode2, std::int32_t gridcode,
                msgtext& msg) {
  const auto cc1 = static_cast<std::uint32_t>(callcode1);
  const auto cc2 = static_cast<std::uint32_t>(callcode2);
  const auto gc = static_cast<std::uint32_t>(gridcode);

  // The third value's bits 15 and 16 travel in the low bits of the callsign
  // fields; the free-text marker, bit 15 of `gridcode`, is ignored.
  std::uint32_t t = (gc & 32767u) + 32768u * (cc1 & 1u) + 65536u * (cc2 & 1u);
  std::uint32_t a = cc1 / 2;
  std::uint32_t b = cc2 / 2;

  // Base-42 digits, the least significant last; positions 14..22 blank.
  msg = msgtext();
  for (std::size_t p = 5; p >= 1; --p) {
    msg.at(p) = freetext_alphabet[a % 42];
    a /= 42;
  }
  for (std::size_t p = 10; p >= 6; --p) {
    msg.at(p) = freetext_alphabet[b % 42];
    b /= 42;
  }
  for (std::size_t p = 13; p >= 11; --p) {
    msg.at(p) = freetext_alphabet[t % 42];
    t /= 42;
  }
}

}  // namespace vesk::message
