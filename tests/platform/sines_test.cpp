/*
 * Holds the platform's array sine to the float std::sin, bit for bit. The first two tests look at
 * the choice of path: what chosensine() picks, and whether passescheck() accepts just one of the
 * fused and unfused evaluations. The other two compare results through expectsinf(), one with
 * special values on a named path, the other over many lengths and start offsets with the sines()
 * overload that takes no path.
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

std::uint32_t bits(float v) {
  return std::bit_cast<std::uint32_t>(v);
}

// Equal to the bit, or both not a number.
void expectsinf(std::span<const float> x, std::span<const float> got, const char* what) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    // A float argument selects the float overload, so the expected value is not a double sine
    // rounded afterwards.
    const float want = std::sin(x[i]);
    if (std::isnan(want) && std::isnan(got[i])) continue;
    ASSERT_EQ(bits(got[i]), bits(want)) << what << ": input " << i << " = " << std::hexfloat << x[i]
                                        << ", sinf " << want << ", got " << got[i];
  }
}

TEST(Sines, TheProvenLibraryGetsAVectorPath) {
#if defined(__GLIBC__)
  if (std::string_view(gnu_get_libc_version()) != provenlibc)
    GTEST_SKIP() << "C library " << gnu_get_libc_version();
  if (!runnable(sinepath::fused) && !runnable(sinepath::unfused))
    GTEST_SKIP() << "no vector instruction set";
  EXPECT_NE(chosensine(), sinepath::library) << vectortarget();
  EXPECT_TRUE(passescheck(chosensine()));
#else
  EXPECT_EQ(chosensine(), sinepath::library);
#endif
}

// The check must tell the two evaluations apart: only one of them can be the
// library's on a given processor.
TEST(Sines, TheCheckTellsFusedFromUnfused) {
  if (!runnable(sinepath::fused) || !runnable(sinepath::unfused)) GTEST_SKIP();
  // Both results are bool, so unequal means that exactly one evaluation passes.
  EXPECT_NE(passescheck(sinepath::fused), passescheck(sinepath::unfused));
}

TEST(Sines, InputsOutsideTheDomainAndSpecialValuesAreSinfs) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float special[] = {nan,    inf,   -inf,       120.0f,      -120.0f,  1e6f,   -3e38f,
                           0.0f,   -0.0f, 1e-45f,     -1e-40f,     0x1p-12f, 0.75f,  119.99999f,
                           -0.75f, 3.0f,  6.2831855f, -6.2831855f, 1e-20f,   100.0f, -100.5f};
  std::vector<float> x;
  // Each special value once in every lane position, among ordinary inputs.
  for (float v : special)
    for (int lane = 0; lane < 16; ++lane)
      for (int k = 0; k < 16; ++k)
        x.push_back(k == lane ? v : 0.1f * static_cast<float>(k + 1));
  for (sinepath path : {sinepath::library, sinepath::unfused, sinepath::fused}) {
    // A vector path that was not chosen is passed over, as its last bits may rightly differ from
    // the library's here.
    if (path != sinepath::library && path != chosensine()) continue;
    std::vector<float> got(x.size());
    sines(path, x, got);
    expectsinf(x, got, "path");
  }
}

TEST(Sines, EveryLengthAndOffsetAndInPlace) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> phase(-7.0f, 7.0f);
  std::vector<float> x(80);
  for (float& v : x)
    v = phase(gen);
  // Each offset moves the input's start by one float, and n runs from empty to the end of x: at
  // offset 3, from 0 to 77.
  for (std::size_t off = 0; off < 4; ++off)
    for (std::size_t n = 0; n + off <= x.size(); ++n) {
      const std::span<const float> in(x.data() + off, n);
      std::vector<float> got(n);
      sines(in, got);
      expectsinf(in, got, "copy");
      // The in-place run overwrites its input, so it gets a copy and the expected values still
      // come from x.
      std::vector<float> same(in.begin(), in.end());
      sines(same, same);
      expectsinf(in, same, "in place");
    }
}

}  // namespace
}  // namespace vesk::platform
