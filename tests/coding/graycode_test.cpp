/*
 * Checks the Gray code on single values with igray and on arrays with graycode, in both
 * directions. Expected codes come from a small table and from two properties, that decoding undoes
 * coding and that neighbours differ in one bit. Guard elements and death tests cover the array
 * bounds and the rejected arguments.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "coding/coding.h"

namespace vesk::coding {
namespace {

TEST(Igray, ThreeBitTable) {
  // The code of v is v ^ (v >> 1): for 5 that is 101 ^ 010 = 111, or 7.
  const std::vector<int> gray{0, 1, 3, 2, 6, 7, 5, 4};
  for (int v = 0; v < 8; ++v) {
    EXPECT_EQ(igray(v, 1), gray[v]) << v;
    EXPECT_EQ(igray(gray[v], -1), v) << gray[v];
  }
}

// Any direction above 0 codes, any other decodes.
TEST(Igray, DirectionIsBySign) {
  EXPECT_EQ(igray(7, 5), 4);
  EXPECT_EQ(igray(4, 0), 7);
  EXPECT_EQ(igray(4, -9), 7);
}

// Adjacent values differ in exactly one bit of their codes, and decoding
// undoes coding, for every value up to 2^16 and across the 31-bit range.
TEST(Igray, RoundTripsAndNeighboursDifferInOneBit) {
  for (int v = 0; v < 65536; ++v) {
    ASSERT_EQ(igray(igray(v, 1), -1), v);
    ASSERT_EQ(igray(igray(v, -1), 1), v);
    ASSERT_EQ(std::popcount(static_cast<unsigned>(igray(v, 1) ^ igray(v + 1, 1))), 1) << v;
  }
  std::vector<int> big{1000000, 1 << 16, 1 << 30, (1 << 30) + 1, INT32_MAX, INT32_MAX - 1};
  // The fixed seed repeats the same values on each run. Shifting the 32-bit output right by one
  // leaves 31 bits, so the cast never gives the negative value that igray rejects.
  std::mt19937 rng(3);
  for (int i = 0; i < 1000; ++i)
    big.push_back(static_cast<int>(rng() >> 1));
  for (int v : big) {
    EXPECT_EQ(igray(igray(v, 1), -1), v) << v;
    EXPECT_EQ(igray(igray(v, -1), 1), v) << v;
  }
  // Each decoded bit is the XOR of the code bits from the top down to it, so 31 ones decode to
  // alternating ones and zeros.
  EXPECT_EQ(igray(INT32_MAX, -1), 0x55555555);
}

TEST(Graycode, CodesEachElementAndNothingMore) {
  const std::vector<std::int32_t> in{0, 1, 2, 3, 4, 5, 6, 7, 1000000};
  // The extra element must still be 77 afterwards, which shows that graycode stops at n.
  std::vector<std::int32_t> ib(in.size() + 1, 77);
  graycode(in, static_cast<int>(in.size()), 1, ib);
  EXPECT_EQ(ib, (std::vector<std::int32_t>{0, 1, 3, 2, 6, 7, 5, 4, igray(1000000, 1), 77}));
  std::vector<std::int32_t> back(in.size(), 77);
  graycode(ib, static_cast<int>(in.size()), -1, back);
  EXPECT_EQ(back, in);
}

TEST(Graycode, NoElementsWritesNothing) {
  std::vector<std::int32_t> ib(3, 77);
  graycode(std::vector<std::int32_t>{1, 2, 3}, 0, 1, ib);
  graycode(std::vector<std::int32_t>{1, 2, 3}, -2, -1, ib);
  EXPECT_EQ(ib, std::vector<std::int32_t>(3, 77));
}

TEST(GraycodeDeathTest, RejectsNegativeValuesAndShortArrays) {
  EXPECT_DEATH(igray(-1, -1), "igray: negative value");
  EXPECT_DEATH(igray(-8, 1), "igray: negative value");
  // One array is an element short of n, tried first as the output and then as the input.
  std::vector<std::int32_t> in(5), ib(4);
  EXPECT_DEATH(graycode(in, 5, 1, ib), "graycode: n values");
  EXPECT_DEATH(graycode(ib, 5, 1, in), "graycode: n values");
}

}  // namespace
}  // namespace vesk::coding
