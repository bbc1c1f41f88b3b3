// `packtext`, 13 characters of free text as three field values.
#include <string_view>

#include "message/message.h"

namespace vesk::message {

void packtext(const msgtext& msg, std::int32_t& callcode1, std::int32_t& callcode2,
              std::int32_t& gridcode) {
  // The code of position p: its index in the alphabet, 36 (the blank) for
  // any character outside it.
  auto code = [&](std::size_t p) -> std::int32_t {
    const std::size_t i = freetext_alphabet.find(msg.at(p));
    return i == std::string_view::npos ? 36 : static_cast<std::int32_t>(i);
  };

  // Three base-42 numbers, first character most significant.
  std::int32_t a = 0, b = 0, t = 0;
  for (std::size_t p = 1; p <= 5; ++p)
    a = 42 * a + code(p);
  for (std::size_t p = 6; p <= 10; ++p)
    b = 42 * b + code(p);
  for (std::size_t p = 11; p <= 13; ++p)
    t = 42 * t + code(p);

  // T needs 17 bits: its bits 15 and 16 go to the low bits of the callsign
  // fields, the other 15 to the third value.
  callcode1 = 2 * a + ((t >> 15) & 1);
  callcode2 = 2 * b + ((t >> 16) & 1);
  gridcode = t & 32767;
}

}  // namespace vesk::message
