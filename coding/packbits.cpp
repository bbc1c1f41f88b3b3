// packbits: groups a bit stream into words of m bits, earliest bit most
// significant. This is how the 3-bit data symbols and the decoder's 6-bit
// message words are formed, so the bit order is part of the signal format.

#include "coding/coding.h"
#include "common/require.h"

namespace vesk::coding {
namespace {}  // namespace

void packbits(std::span<const std::uint8_t> bits, int n, int m, std::span<std::int32_t> sym) {
  if (n <= 0) return;
  require("packbits", m >= 1 && m <= 31, "width m outside 1..31: m, n", m, n);
  const long long nbit = static_cast<long long>(n) * m;
  require("packbits", nbit <= static_cast<long long>(bits.size()),
          "n*m bits but fewer in the bit array", nbit, static_cast<long long>(bits.size()));
  require("packbits", n <= static_cast<long long>(sym.size()),
          "n words but fewer in the word array", n, static_cast<long long>(sym.size()));

  std::size_t k = 0;
  for (int i = 0; i < n; ++i) {
    // Unsigned, so that a stray byte above 1 cannot overflow the word.
    std::uint32_t w = 0;
    for (int b = 0; b < m; ++b)
      w = (w << 1) | bits[k++];
    sym[i] = static_cast<std::int32_t>(w);
  }
}

}  // namespace vesk::coding
