// Every float, both signs, not-a-number and infinities included, through the
// conversion of whole periods against tosample one value at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <thread>
#include <vector>

#include "samples/samples.h"

#ifndef VESK_SAMPLED_INPUTS
// Step between the bit patterns tried within a block: at 16, each block of 65536 patterns gives
// 4096 inputs.
#define VESK_SAMPLED_INPUTS 1  // every input
#endif

namespace vesk::samples {
namespace {

TEST(ConvertExhaustive, EqualsToSampleForEveryFloat) {
  constexpr std::uint64_t block = 1 << 16;
  constexpr std::uint64_t nblocks = (std::uint64_t{1} << 32) / block;
  // `first` starts at all ones, above every 32-bit pattern, so the first mismatch found replaces
  // it.
  std::atomic<std::uint64_t> next{0}, mismatches{0}, first{~std::uint64_t{0}};
  auto work = [&] {
    std::vector<float> x(block);
    std::vector<std::int16_t> got(block);
    // The shared counter hands each block to one thread; a thread stops when its number is past
    // the last.
    for (std::uint64_t b; (b = next.fetch_add(1)) < nblocks;) {
      std::size_t n = 0;
      // k is 64 bits wide because the last block ends at 2^32, which would wrap to 0 in 32 bits.
      for (std::uint64_t k = b * block; k < (b + 1) * block; k += VESK_SAMPLED_INPUTS)
        x[n++] = std::bit_cast<float>(static_cast<std::uint32_t>(k));
      convert(std::span<const float>(x.data(), n), std::span<std::int16_t>(got.data(), n));
      for (std::size_t i = 0; i < n; ++i)
        if (got[i] != tosample(x[i])) {
          ++mismatches;
          std::uint64_t bits = std::bit_cast<std::uint32_t>(x[i]), seen = first.load();
          // Lowers `first` to the smallest pattern: a failed exchange reloads `seen`, and the loop
          // ends once another thread's is as small.
          while (bits < seen && !first.compare_exchange_weak(seen, bits)) {
          }
        }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    threads.emplace_back(work);
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(mismatches.load(), 0u) << "first at bits 0x" << std::hex << first.load();
}

}  // namespace
}  // namespace vesk::samples
