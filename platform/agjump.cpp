#include <algorithm>
#include <bit>

#include "platform/platform.h"

namespace vesk::platform {
namespace {

using poly = agwords;  // coefficients of x^0 .. x^30

// a * b modulo x^31 - x^28 - 1, coefficients modulo 2^32: x^31 is replaced by
// x^28 + 1 from the top down, so that every term ends below x^31.
poly mulmod(const poly& a, const poly& b) {
  std::array<std::uint32_t, 61> p{};
  for (int i = 0; i < 31; ++i)
    for (int j = 0; j < 31; ++j)
      p[i + j] += a[i] * b[j];
  for (int k = 60; k >= 31; --k) {
    p[k - 3] += p[k];
    p[k - 31] += p[k];
  }
  poly r;
  std::copy_n(p.begin(), 31, r.begin());
  return r;
}

// a * x modulo the same polynomial.
poly mulx(const poly& a) {
  poly r{};
  const std::uint32_t top = a[30];
  for (int i = 30; i > 0; --i)
    r[i] = a[i - 1];
  r[0] = top;
  r[28] += top;
  return r;
}

}  // namespace

// x^steps by squaring and multiplying, from the top bit of steps down.
agjump::agjump(std::uint64_t steps) : steps_(steps) {
  coef_.fill(0);
  coef_[0] = 1;
  for (int bit = 63 - std::countl_zero(steps | 1); bit >= 0; --bit) {
    coef_ = mulmod(coef_, coef_);
    if ((steps >> bit) & 1) coef_ = mulx(coef_);
  }
}

// With o[0] .. o[30] the state, o[steps + i] = sum of coef[j] * o[i + j]:
// the state and the 30 words after it give the 31 words of the new state.
agwords agjump::operator()(const agwords& state) const {
  std::array<std::uint32_t, 61> o{};
  std::copy(state.begin(), state.end(), o.begin());
  for (int i = 31; i < 61; ++i)
    o[i] = o[i - 31] + o[i - 3];
  agwords r{};
  for (int i = 0; i < 31; ++i) {
    std::uint32_t sum = 0;
    for (int j = 0; j < 31; ++j)
      sum += coef_[j] * o[i + j];
    r[i] = sum;
  }
  return r;
}

void agfill(agwords& state, std::span<std::int32_t> out) {
  // The words in a run of their own: each is the sum of the words 31 and 3
  // places back, so a stretch of them is one loop over a flat array.
  constexpr std::size_t stretch = 2048;
  std::array<std::uint32_t, 31 + stretch> w;
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t n = std::min(stretch, out.size() - done);
    std::copy(state.begin(), state.end(), w.begin());
    // The three newest words stay in registers: each new word needs the one
    // three places back, so three chains run side by side.
    std::uint32_t a = w[28], b = w[29], c = w[30];
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
      a += w[i];
      b += w[i + 1];
      c += w[i + 2];
      w[31 + i] = a;
      w[32 + i] = b;
      w[33 + i] = c;
      out[done + i] = static_cast<std::int32_t>(a >> 1);
      out[done + i + 1] = static_cast<std::int32_t>(b >> 1);
      out[done + i + 2] = static_cast<std::int32_t>(c >> 1);
    }
    for (; i < n; ++i) {
      w[31 + i] = w[i] + w[i + 28];
      out[done + i] = static_cast<std::int32_t>(w[31 + i] >> 1);
    }
    std::copy_n(w.begin() + static_cast<std::ptrdiff_t>(n), 31, state.begin());
    done += n;
  }
}

// The library seeds its 31 words by the multiplicative congruential rule from
// the seed, its front pointer three words ahead of its rear one, and
// discards 310 words.
agwords agstart() {
  std::array<std::uint32_t, 31> r{};
  std::int64_t word = 1;
  r[0] = 1;
  for (int i = 1; i < 31; ++i) {
    word = (16807 * word) % 2147483647;
    r[i] = static_cast<std::uint32_t>(word);
  }
  // The front pointer's word is the oldest: r[3] .. r[30], r[0], r[1], r[2].
  agwords state;
  for (int i = 0; i < 31; ++i)
    state[i] = r[(i + 3) % 31];
  std::array<std::int32_t, 310> discard;
  agfill(state, discard);
  return state;
}

}  // namespace vesk::platform
