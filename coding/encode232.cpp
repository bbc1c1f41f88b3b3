// encode232: the rate-1/2, constraint-length-32 convolutional encoder. Each
// input bit shifts into a 32-bit register; the parities of the register
// masked by the two generator polynomials are the two channel bits it yields.

#include "coding/coding.h"
#include "common/require.h"

namespace vesk::coding {
namespace {}  // namespace

void encode232(const msgbytes& dat, int nsym, std::span<std::uint8_t> symbol) {
  if (nsym <= 0) return;
  constexpr int nmax = 2 * 8 * static_cast<int>(std::tuple_size_v<msgbytes>);  // 208
  require("encode232", nsym <= nmax, "nsym beyond the two bits of every input bit: nsym, limit",
          nsym, nmax);
  // An odd count still completes its pair.
  const long long nwritten = nsym + (nsym & 1);
  require("encode232", nwritten <= static_cast<long long>(symbol.size()),
          "bits to write but fewer in the output: count, size", nwritten,
          static_cast<long long>(symbol.size()));

  std::uint32_t state = 0;
  int k = 0;
  for (std::uint8_t byte : dat) {
    for (int b = 7; b >= 0; --b) {
      state = (state << 1) | ((byte >> b) & 1u);
      symbol[k++] = static_cast<std::uint8_t>(parity(state & poly1));
      symbol[k++] = static_cast<std::uint8_t>(parity(state & poly2));
      if (k >= nsym) return;
    }
  }
}

}  // namespace vesk::coding
