// Every float of (0, 1), widened to double, through the vector logarithm
// against the process's own log: the inputs the noise source takes the
// logarithm of (rsq of an accepted pair), about 1.07e9 values, on all cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/platform.h"

#ifndef VESK_SAMPLED_INPUTS
#define VESK_SAMPLED_INPUTS 1  // every input
#endif

namespace vesk::platform {
namespace {

TEST(LogsExhaustive, EqualLogToTheBitForEveryFloatBelowOne) {
  const logpath path = chosenlog();
  if (path == logpath::library) GTEST_SKIP() << "no vector path in this process";
  const std::uint32_t top = std::bit_cast<std::uint32_t>(1.0f);  // first input outside
  constexpr std::uint32_t block = 1 << 16;
  const std::uint32_t nblocks = top / block + 1;
  std::atomic<std::uint32_t> next{0};
  std::atomic<std::uint64_t> mismatches{0}, checked{0};
  std::atomic<std::uint32_t> first{~0u};
  auto work = [&] {
    std::vector<double> x(block), got(block);
    for (std::uint32_t b; (b = next.fetch_add(1)) < nblocks;) {
      std::size_t n = 0;
      for (std::uint32_t k = std::max(1u, b * block); k < std::min(top, (b + 1) * block);
           k += VESK_SAMPLED_INPUTS)
        x[n++] = std::bit_cast<float>(k);
      logs(path, std::span<const double>(x.data(), n), std::span<double>(got.data(), n));
      for (std::size_t i = 0; i < n; ++i)
        if (std::bit_cast<std::uint64_t>(got[i]) != std::bit_cast<std::uint64_t>(std::log(x[i]))) {
          ++mismatches;
          std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(x[i]));
          std::uint32_t seen = first.load();
          while (bits < seen && !first.compare_exchange_weak(seen, bits)) {
          }
        }
      checked += n;
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    threads.emplace_back(work);
  for (std::thread& t : threads)
    t.join();
  if (VESK_SAMPLED_INPUTS == 1) {
    EXPECT_EQ(checked.load(), top - 1u);
  }
  EXPECT_EQ(mismatches.load(), 0u) << "first at float bits 0x" << std::hex << first.load();
}

}  // namespace
}  // namespace vesk::platform
