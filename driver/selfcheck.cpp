#include <array>

#include "driver/driver.h"

namespace vesk::driver {

// Runs the receive side of the channel coding on the clean tones: tone mapping,
// Gray code, grouping and interleaving undone, every code bit a confident soft
// decision (128 +- 10), Fano decoding and unpacking. The decoded text is
// compared with the message as typed, not with the text that was sent.
std::string selfcheck(const msgtext& message, const coding::tones& i4tones) {
  std::array<std::int32_t, coding::ndata> i4datasymnogray{};
  int n = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (coding::isync[j] == 1) continue;
    i4datasymnogray[n++] = coding::igray(i4tones[j] - 1, -1);
  }

  std::array<std::uint8_t, 3 * coding::ndata> unpacked{};
  coding::unpackbits(i4datasymnogray, coding::ndata, 3, unpacked);

  std::array<std::uint8_t, coding::nsym2> codebits{};
  coding::interleave9(std::span<const std::uint8_t, coding::nsym2>(unpacked.data(), coding::nsym2),
                      -1, codebits);

  std::array<std::uint8_t, coding::nsym2 + 1> i1softsymbols{};
  for (int i = 0; i < coding::nsym2; ++i)
    i1softsymbols[i] = codebits[i] == 1 ? 138 : 118;

  int count = 0;
  msgtext decoded;
  coding::decode9(i1softsymbols, 1000, count, decoded);
  if (decoded == message) return {};
  return " Decode error: " + message.str() + " " + decoded.str();
}

}  // namespace vesk::driver
