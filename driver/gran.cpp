#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "common/require.h"
#include "driver/driver.h"
#include "driver/noise.h"

namespace vesk::driver {

#if defined(__GLIBC__)
// An unseeded rand() behaves as if seeded with 1; random_r on a state of the
// same size (128 bytes: the 31-value generator) and seed gives its sequence.
randstream::randstream() {
  initstate_r(1, state_.data(), state_.size(), &data_);
  // The same generator run inline: the 31 values from the seed by the
  // multiplicative congruential rule, then 310 values discarded.
  std::int64_t word = 1;
  s_[0] = 1;
  for (int i = 1; i < 31; ++i) {
    word = (16807 * word) % 2147483647;
    s_[i] = static_cast<std::uint32_t>(word);
  }
  inline_ = true;
  for (int i = 0; i < 310; ++i)
    next();
  // Both must agree; the check runs a copy so that this stream stays at its
  // start, and the library's state is rewound to its own start afterwards.
  std::array<std::uint32_t, 31> s = s_;
  const int f = f_, r = r_;
  for (int i = 0; i < 1000 && inline_; ++i)
    inline_ = next() == librarynext();
  s_ = s;
  f_ = f;
  r_ = r;
  initstate_r(1, state_.data(), state_.size(), &data_);
}

std::int32_t randstream::librarynext() {
  std::int32_t r = 0;
  random_r(&data_, &r);
  return r;
}
bool randstream::jumpable() const {
  return inline_ && platform::agmatcheslibrary();
}
#else
bool randstream::jumpable() const {
  return false;
}
#endif

platform::agwords randstream::words() const {
  platform::agwords w;
  for (int i = 0; i < 31; ++i)
    w[i] = s_[(f_ + i) % 31];
  return w;
}

void randstream::fill(std::span<std::int32_t> out) {
  if (!inline_) {
    for (std::int32_t& v : out)
      v = librarynext();
    return;
  }
  // The copy runs on a flat array of its own, and the ring is put back.
  platform::agwords w = words();
  platform::agfill(w, out);
  for (int i = 0; i < 31; ++i)
    s_[(f_ + i) % 31] = w[i];
}

#if !defined(__GLIBC__)
// The one sequence of the process (see `independent`).
randstream::randstream() = default;
std::int32_t randstream::librarynext() {
  return std::rand();
}
#endif

namespace {
constexpr std::size_t batchpairs = 2048;  // candidate pairs in one batch
}  // namespace

// Draws candidate pairs (x, y) from consecutive values of the sequence and
// keeps those strictly inside the unit circle, other than the centre.
void noisesource::refill() {
  std::array<std::int32_t, 2 * batchpairs> raw;
  rand_.fill(raw);
  accepted_.resize(batchpairs);
  next_ = 0;
  naccepted_ = acceptpairs(raw, accepted_);
}

std::vector<noisepair> noisesource::takepending() {
  std::vector<noisepair> pending(accepted_.begin() + static_cast<std::ptrdiff_t>(next_),
                                 accepted_.begin() + static_cast<std::ptrdiff_t>(naccepted_));
  naccepted_ = 0;
  next_ = 0;
  return pending;
}

void noisesource::drawpairs(std::span<noisepair> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (next_ == naccepted_) refill();
    const std::size_t n = std::min(out.size() - done, naccepted_ - next_);
    std::copy_n(accepted_.begin() + static_cast<std::ptrdiff_t>(next_), n, out.begin() + done);
    next_ += n;
    done += n;
  }
}

noisesource& runnoise() {
  static noisesource source;
  return source;
}

}  // namespace vesk::driver
