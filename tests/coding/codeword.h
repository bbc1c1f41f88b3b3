// A known codeword of the channel code: the payload words 1..12 and their
// 206 channel bits, as confident soft symbols (138 for a 1, 118 for a 0).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "coding/coding.h"

namespace vesk::coding::examples {

// The channel bits in hexadecimal, first bit most significant, two filler
// bits at the end.
constexpr std::string_view codeword_hex = "00352E615DD70F60C2F43D69BEE20298A55000F3EE3FAFCD50C0";

inline std::vector<std::uint8_t> codeword_soft() {
  std::vector<std::uint8_t> soft;
  for (char h : codeword_hex) {
    const int v = h <= '9' ? h - '0' : h - 'A' + 10;
    for (int b = 3; b >= 0; --b)
      soft.push_back((v >> b) & 1 ? 138 : 118);
  }
  soft.resize(nsym2);
  return soft;
}

}  // namespace vesk::coding::examples
