// unpackbits: spreads the low m bits of each word into the bit stream, most
// significant first; the inverse of packbits. Bits above the width are
// ignored, so a caller need not clear them.
#include <cstdio>
#include <cstdlib>

#include "coding/coding.h"

namespace vesk::coding {
namespace {

// A bad width or a short array is a caller's bug; stop before any access.
void require(bool ok, const char* what, long long a, long long b) {
  if (ok) return;
  std::fprintf(stderr, "unpackbits: %s (%lld, %lld)\n", what, a, b);
  std::abort();
}

}  // namespace

void unpackbits(std::span<const std::int32_t> sym, int n, int m, std::span<std::uint8_t> bits) {
  if (n <= 0) return;
  require(m >= 1 && m <= 31, "width m outside 1..31: m, n", m, n);
  const long long nbit = static_cast<long long>(n) * m;
  require(nbit <= static_cast<long long>(bits.size()), "n*m bits but fewer in the bit array", nbit,
          static_cast<long long>(bits.size()));
  require(n <= static_cast<long long>(sym.size()), "n words but fewer in the word array", n,
          static_cast<long long>(sym.size()));

  std::size_t k = 0;
  for (int i = 0; i < n; ++i) {
    const auto w = static_cast<std::uint32_t>(sym[i]);
    for (std::uint32_t mask = 1u << (m - 1); mask != 0; mask >>= 1)
      bits[k++] = (w & mask) != 0 ? 1 : 0;
  }
}

}  // namespace vesk::coding
