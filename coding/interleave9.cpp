// interleave9: reorders the 206 channel bits by 8-bit reversal, so that bits
// the encoder emitted close together land in data symbols far apart and a
// fade or a burst of noise spreads out into errors the decoder can correct.
#include <functional>

#include "coding/coding.h"
#include "common/require.h"

namespace vesk::coding {
namespace {

// j0: the 8-bit reversals of 0, 1, 2, ... 255 in that order, keeping only
// those below 206. Reversal is a bijection on 0..255, so exactly 206 remain.
constexpr std::array<int, nsym2> j0 = [] {
  std::array<int, nsym2> t{};
  int k = 0;
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      r |= ((i >> b) & 1) << (7 - b);
    if (r < nsym2) t[k++] = r;
  }
  return t;
}();

static_assert(j0[0] == 0 && j0[1] == 128 && j0[2] == 64 && j0[3] == 192);
static_assert(j0[9] == 80 && j0[10] == 48 && j0[16] == 200);  // 208 dropped between them
static_assert(j0[198] == 175 && j0[205] == 127);

}  // namespace

void interleave9(std::span<const std::uint8_t, nsym2> ia, int direction,
                 std::span<std::uint8_t, nsym2> ib) {
  // In place would overwrite entries before they are read.
  const std::less<const std::uint8_t*> before;
  require("interleave9",
          before(ia.data() + nsym2 - 1, ib.data()) || before(ib.data() + nsym2 - 1, ia.data()),
          "input and output overlap: distance in bytes", ib.data() - ia.data());

  if (direction > 0) {
    for (int i = 0; i < nsym2; ++i)
      ib[j0[i]] = ia[i];
  } else {
    for (int i = 0; i < nsym2; ++i)
      ib[i] = ia[j0[i]];
  }
}

}  // namespace vesk::coding
