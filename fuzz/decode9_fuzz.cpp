// Any 206 soft symbols and any cycle limit from -1000 to 1000 through decode9.
// Checked: it returns (the sanitizers and libFuzzer's timeout watch the rest)
// within its budget, that is with at most `maxcyc` cycles per bit; the text is
// blank or 22 printable characters; a limit of 0 or less decodes nothing; the
// same input decodes the same way again.
//
// Input: two bytes of cycle limit (little-endian, taken modulo 1001 with its
// sign), then up to 206 soft symbols; missing ones are 128 (no information).
#include <array>
#include <cstdint>
#include <cstring>

#include "check.h"
#include "coding/coding.h"

using namespace vesk;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::int16_t raw = 0;
  std::memcpy(&raw, data, sizeof raw);
  const int maxcyc = raw % 1001;
  std::array<std::uint8_t, coding::nsym2> soft;
  soft.fill(128);
  std::memcpy(soft.data(), data + 2, std::min<std::size_t>(size - 2, soft.size()));

  int ncycbit = -99999;
  msgtext msg("not written");
  coding::decode9(soft, maxcyc, ncycbit, msg);
  require(msg.blank() || fuzz::printable(msg.view()), "decode9: text not printable");
  require(msg.view().find("000AAA ") == std::string_view::npos, "decode9: reserved text kept");
  if (maxcyc <= 0) {
    require(msg.blank(), "decode9: decoded with no cycles allowed");
    require(ncycbit <= 0, "decode9: cycles counted with no cycles allowed");
  } else {
    require(ncycbit >= 1 && ncycbit <= maxcyc, "decode9: cycles per bit beyond the limit");
    if (!msg.blank()) require(ncycbit < 72 * maxcyc / 103 + 1, "decode9: accepted too late");
  }

  int again = -99999;
  msgtext msg2;
  coding::decode9(soft, maxcyc, again, msg2);
  require(again == ncycbit && msg2 == msg, "decode9: same input, different result");
  return 0;
}
