// The run's Gaussian noise: the platform's pseudo-random sequence, pairs of
// uniform values drawn from it, and the hand-out of each pair as two samples.
// Internal to the driver; the synthesizer and the tests use it.
#pragma once

#include <stdlib.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace vesk::driver {

// The platform's pseudo-random sequence (values 0 .. 2147483647), the same
// sequence an unseeded rand() returns.
//
// On the GNU C library each stream has a state of its own and takes no lock:
// the sequence comes from an additive feedback generator (each value the sum
// of the values 3 and 31 places back, halved), which is run here inline; it is
// checked against the library's own reentrant generator when the stream is
// made, and the library's generator, on this stream's own state, is used
// instead should they ever differ.
//
// On other C libraries the sequence can only be had from rand() itself: every
// stream of the process then draws from the one hidden state of rand(), so
// only one stream may be drawn from in a process, and `independent` is false.
class randstream {
 public:
#if defined(__GLIBC__)
  static constexpr bool independent = true;
#else
  static constexpr bool independent = false;
#endif

  randstream();
  randstream(const randstream&) = delete;
  randstream& operator=(const randstream&) = delete;

  // Whether the stream runs the inline copy, and the platform's jump-ahead of
  // that generator lands where the library's own sequence does: then the
  // sequence from words() on can be drawn anywhere ahead, in any order.
  bool jumpable() const;
  // The generator's 31 most recent words, oldest first (see platform::agwords).
  platform::agwords words() const;
  // The next out.size() values.
  void fill(std::span<std::int32_t> out);

  std::int32_t next() {
    if (!inline_) return librarynext();
    const std::uint32_t v = s_[f_] += s_[r_];
    f_ = f_ == 30 ? 0 : f_ + 1;
    r_ = r_ == 30 ? 0 : r_ + 1;
    return static_cast<std::int32_t>(v >> 1);
  }

 private:
  std::int32_t librarynext();
  std::array<std::uint32_t, 31> s_{};
  int f_ = 3, r_ = 0;
  bool inline_ = false;
#if defined(__GLIBC__)
  std::array<char, 128> state_{};
  random_data data_{};
#endif
};

// A pair of uniform values inside the unit circle (0 < rsq < 1), which gives
// the Gaussian values y * fac and x * fac, fac = sqrt(-2 ln rsq / rsq) (see
// handout).
struct noisepair {
  float x = 0, y = 0, rsq = 0;
};

// The accepted pairs of the polar Box-Muller method, in the order of the
// platform's sequence.
class noisesource {
 public:
  // The next out.size() accepted pairs.
  void drawpairs(std::span<noisepair> out);

  // For a reader that draws the rest of the sequence itself, in chunks of
  // candidate pairs: the pairs accepted but not yet handed out, which the
  // source forgets, and its stream, which stands right after them.
  std::vector<noisepair> takepending();
  randstream& stream() { return rand_; }

 private:
  void refill();

  randstream rand_;
  // Pairs are tested in batches: the sequence is read ahead in order, two
  // values per candidate pair, and the accepted pairs wait here in order:
  // the first naccepted_ of accepted_, from next_ on.
  std::vector<noisepair> accepted_;
  std::size_t naccepted_ = 0;
  std::size_t next_ = 0;
};

// The accepted ones among consecutive candidate pairs of the sequence, in
// order: values[2j] gives x and values[2j + 1] gives y of candidate j. They
// are written from the start of `out`, which has room for every candidate;
// returns how many. values holds an even number of values.
std::size_t acceptpairs(std::span<const std::int32_t> values, std::span<noisepair> out);

// The Gaussian samples of `pairs`, two from each: out[2q] = y * fac and
// out[2q + 1] = x * fac of pairs[q]. out holds exactly 2 * pairs.size() samples.
// The logarithms come by `path` (platform::logs): the same by every path.
void handout(std::span<const noisepair> pairs, std::span<float> out,
             platform::logpath path = platform::chosenlog());

}  // namespace vesk::driver
