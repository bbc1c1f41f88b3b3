/*
 * Gives the first fault found in a message's text, or an empty string when there is none.
 */
#include <cstdio>

#include "corpus/corpus.h"

namespace vesk::corpus {

std::string messagefault(std::string_view message) {
  if (message.find_first_not_of(' ') == std::string_view::npos) return "an empty message";
  for (std::size_t i = 0; i < message.size(); ++i) {
    // As a signed char the byte 0xC3 would be negative and pass for a control character.
    const auto c = static_cast<unsigned char>(message[i]);
    if (c < 32 || c == 127) return "holds a control character (code " + std::to_string(c) + ")";
    if (c > 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", c);
      return "holds the byte " + std::string(hex) + " (character " + std::to_string(i + 1) +
             "), which is not ASCII: the mode sends only ASCII letters, digits and signs";
    }
  }
  return {};
}

}  // namespace vesk::corpus
