// Every single-precision input the vector sine evaluates itself (|x| < 120,
// about 2.25e9 values) against the process's own sinf, on all cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

#ifndef VESK_SAMPLED_INPUTS
#define VESK_SAMPLED_INPUTS 1  // every input
#endif

namespace vesk::platform {
namespace {

TEST(SinesExhaustive, EqualSinfToTheBitOverTheWholeDomain) {
  const sinepath path = chosensine();
  // On the library path the comparison would only set the library against itself.
  if (path == sinepath::library) GTEST_SKIP() << "no vector path in this process";
  // Bit patterns of non-negative floats ascend with their values, so counting from 0 up to top
  // visits zero, the subnormals and every float below vectordomain.
  const std::uint32_t top = std::bit_cast<std::uint32_t>(vectordomain);  // first input outside
  constexpr std::uint32_t block = 1 << 16;
  constexpr std::uint32_t stride = VESK_SAMPLED_INPUTS;
  // The division rounds down, so one more block per sign takes the remainder; when top is a
  // multiple of block, that extra block is empty.
  const std::uint32_t nblocks = 2 * (top / block + 1);  // both signs
  std::atomic<std::uint32_t> next{0};
  std::atomic<std::uint64_t> mismatches{0}, checked{0};
  std::mutex m;
  std::vector<std::uint32_t> examples;
  auto work = [&] {
    std::vector<float> x(block), got(block);
    for (std::uint32_t b; (b = next.fetch_add(1)) < nblocks;) {
      // The low bit of b picks the sign and the rest picks the block: b = 5 is the negative half
      // of block 2, starting at bits 131072.
      const std::uint32_t sign = (b & 1) ? 0x80000000u : 0u;
      const std::uint32_t from = (b >> 1) * block;
      std::size_t n = 0;
      for (std::uint32_t k = from; k < std::min(top, from + block); k += stride)
        x[n++] = std::bit_cast<float>(sign | k);
      sines(path, std::span<const float>(x.data(), n), std::span<float>(got.data(), n));
      std::uint64_t bad = 0;
      for (std::size_t i = 0; i < n; ++i) {
        // Comparing bits rather than values tells -0 from +0, which == would call equal.
        if (std::bit_cast<std::uint32_t>(got[i]) == std::bit_cast<std::uint32_t>(std::sin(x[i])))
          continue;
        ++bad;
        std::lock_guard<std::mutex> lock(m);
        // Keeps the first ten that the threads happen to report, not the ten smallest; the lock is
        // taken only on a mismatch.
        if (examples.size() < 10) examples.push_back(std::bit_cast<std::uint32_t>(x[i]));
      }
      mismatches += bad;
      checked += n;
    }
  };
  std::vector<std::thread> threads;
  const unsigned nthreads = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < nthreads; ++t)
    threads.emplace_back(work);
  for (std::thread& t : threads)
    t.join();
  if (stride == 1) {
    // Both zeros count, one for each sign, hence exactly twice top; a larger stride skips inputs,
    // so the total is checked only at stride 1.
    EXPECT_EQ(checked.load(), 2ull * top);
  }
  EXPECT_EQ(mismatches.load(), 0u) << "path " << static_cast<int>(path) << " on " << vectortarget();
  for (std::uint32_t bits : examples) {
    const float x = std::bit_cast<float>(bits);
    // A whole vector of the one input, so that the vector evaluation runs.
    std::vector<float> xs(64, x), gots(64);
    sines(path, xs, gots);
    const float got = gots[0];
    ADD_FAILURE() << std::hexfloat << "x = " << x << " (0x" << std::hex << bits << "): sinf "
                  << std::sin(x) << ", vector " << got;
  }
}

}  // namespace
}  // namespace vesk::platform
