/*
 * Holds the platform's array logarithm to std::log, bit for bit. One test checks which path
 * chosenlog() picks; the other runs one input array through logs() on the library path and on the
 * chosen one, first into a separate buffer and then in place. expectlog() works out the expected
 * values with std::log at run time, so the reference is the C library the test runs with.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include "platform/platform.h"

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace vesk::platform {
namespace {

// Equal to the bit, or both not a number.
void expectlog(std::span<const double> x, std::span<const double> got) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double want = std::log(x[i]);
    if (std::isnan(want) && std::isnan(got[i])) continue;
    // Comparing bits tells 0.0 from -0.0, which == would not. A mismatch ends this function only,
    // so the caller goes on to its next check.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(want))
        << "input " << i << " = " << std::hexfloat << x[i] << ", log " << want << ", got "
        << got[i];
  }
}

TEST(Logs, TheProvenLibraryGetsAVectorPath) {
#if defined(__GLIBC__)
  if (std::string_view(gnu_get_libc_version()) != provenlibc)
    GTEST_SKIP() << "C library " << gnu_get_libc_version();
  if (!runnable(logpath::fused)) GTEST_SKIP() << "no fused multiply-add";
  EXPECT_EQ(chosenlog(), logpath::fused);
#else
  EXPECT_EQ(chosenlog(), logpath::library);
#endif
}

// The inputs the library takes other paths for, in every lane position among
// ordinary ones, and doubles that are no floats, above 1 too.
TEST(Logs, EveryInputIsTheLibrarysLog) {
  const double inf = std::numeric_limits<double>::infinity();
  const double special[] = {0.0,
                            -0.0,
                            -1.0,
                            inf,
                            -inf,
                            std::numeric_limits<double>::quiet_NaN(),
                            1.0,
                            0.9375,
                            1.0 + 0x1.09p-4,
                            std::nextafter(0.9375, 0.0),
                            0.99999,
                            1.03,
                            4.9e-324,
                            2.2e-308,
                            1e-300,
                            1e300,
                            0.6875,
                            1.375,
                            2.0,
                            0.5,
                            123456.789};
  // Blocks of eight, one per special value and lane: lane 2 gives 0.1, 0.2, v, 0.4 and so on to
  // 0.8.
  std::vector<double> x;
  for (double v : special)
    for (int lane = 0; lane < 8; ++lane)
      for (int k = 0; k < 8; ++k)
        x.push_back(k == lane ? v : 0.1 * (k + 1));
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> any(1e-6, 50.0);
  for (int i = 0; i < 10000; ++i)
    x.push_back(any(gen));
  // Where chosenlog() is the library path, both rounds run the same path.
  for (logpath path : {logpath::library, chosenlog()}) {
    std::vector<double> got(x.size());
    logs(path, x, got);
    expectlog(x, got);
    // A copy, since x must stay unchanged to work out the expected values.
    std::vector<double> same = x;
    logs(path, same, same);
    expectlog(x, same);
  }
}

}  // namespace
}  // namespace vesk::platform
