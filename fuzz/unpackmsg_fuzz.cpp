// Any twelve 6-bit words through unpackmsg. Checked: the text is 22 printable
// characters; words outside 0..63 read as their low six bits; the same words
// give the same text again, whatever the output held before.
#include <cstdint>
#include <cstring>
#include <string>

#include "check.h"
#include "message/message.h"

using vesk::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  vesk::message::words6 words{};
  vesk::message::words6 wide{};
  for (int i = 0; i < 12; ++i) {
    words[i] = data[i] & 63;
    // Bytes beyond the first twelve set the upper bits of the wide words.
    std::int32_t high = 0;
    if (size >= 12 + 4 * static_cast<std::size_t>(i + 1))
      std::memcpy(&high, data + 12 + 4 * i, sizeof high);
    wide[i] = static_cast<std::int32_t>((static_cast<std::uint32_t>(high) & ~63u) |
                                        static_cast<std::uint32_t>(words[i]));
  }

  vesk::msgtext msg("not written");
  vesk::message::unpackmsg(words, msg);
  require(vesk::fuzz::printable(msg.view()), "unpackmsg: text not printable");

  // Nothing of what the output held before may show through.
  vesk::msgtext again(std::string(22, '#'));
  vesk::message::unpackmsg(words, again);
  require(again == msg, "unpackmsg: same words, different text");

  vesk::msgtext fromwide;
  vesk::message::unpackmsg(wide, fromwide);
  require(fromwide == msg, "unpackmsg: words not read modulo 64");
  return 0;
}
