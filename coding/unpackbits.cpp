// unpackbits: spreads the low m bits of each word into the bit stream, most
// significant first; the inverse of packbits. Bits above the width are
// ignored, so a caller need not clear them.

#include "coding/coding.h"
#include "common/require.h"

namespace vesk::coding {
namespace {}  // namespace

void unpackbits(std::span<const std::int32_t> sym, int n, int m, std::span<std::uint8_t> bits) {
  if (n <= 0) return;
  require("unpackbits", m >= 1 && m <= 31, "width m outside 1..31: m, n", m, n);
  const long long nbit = static_cast<long long>(n) * m;
  require("unpackbits", nbit <= static_cast<long long>(bits.size()),
          "n*m bits but fewer in the bit array", nbit, static_cast<long long>(bits.size()));
  require("unpackbits", n <= static_cast<long long>(sym.size()),
          "n words but fewer in the word array", n, static_cast<long long>(sym.size()));

  std::size_t k = 0;
  for (int i = 0; i < n; ++i) {
    const auto w = static_cast<std::uint32_t>(sym[i]);
    for (std::uint32_t mask = 1u << (m - 1); mask != 0; mask >>= 1)
      bits[k++] = (w & mask) != 0 ? 1 : 0;
  }
}

}  // namespace vesk::coding
