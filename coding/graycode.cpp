// graycode and igray: the Gray code of the 3-bit data symbols, so that data
// values on adjacent tones differ in a single bit and the most likely tone
// error costs only one channel bit.
#include <algorithm>

#include "coding/coding.h"
#include "common/require.h"

namespace vesk::coding {
namespace {

constexpr int gray(int value) {
  return value ^ (value >> 1);
}

// Prefix XOR of the value shifted by 1, 2, 4, 8 and 16 places, ending as soon
// as nothing is left to fold in. A shift of 32 places would be undefined;
// with a non-negative 32-bit value it would only ever give 0, so it ends the
// loop instead.
constexpr int binary(int value) {
  for (int s = 1; s < 32; s *= 2) {
    const int t = value >> s;
    if (t == 0) break;
    value ^= t;
  }
  return value;
}

constexpr std::array<int, 8> graytable = [] {
  std::array<int, 8> t{};
  for (int v = 0; v < 8; ++v)
    t[v] = gray(v);
  return t;
}();
static_assert(graytable == std::array<int, 8>{0, 1, 3, 2, 6, 7, 5, 4});
static_assert([] {
  for (int v = 0; v < 8; ++v)
    if (binary(graytable[v]) != v) return false;
  return true;
}());
static_assert(binary(4) == 7 && binary(0x7fffffff) == 0x55555555);

}  // namespace

int igray(int value, int direction) {
  require("igray", value >= 0, "negative value: value, direction", value, direction);
  return direction > 0 ? gray(value) : binary(value);
}

void graycode(std::span<const std::int32_t> in, int n, int direction, std::span<std::int32_t> ib) {
  if (n <= 0) return;
  require("graycode",
          n <= static_cast<long long>(in.size()) && n <= static_cast<long long>(ib.size()),
          "n values but a shorter array: n, shorter size", n,
          static_cast<long long>(std::min(in.size(), ib.size())));
  for (int i = 0; i < n; ++i)
    ib[i] = igray(in[i], direction);
}

}  // namespace vesk::coding
