/*
 * Converts between arrays of single bits and arrays of m-bit words, in both directions, and checks
 * that the two conversions agree. Fixed examples pin the bit order, the counts written and the
 * handling of surplus high bits. A sweep over the widths then checks that each direction undoes
 * the other, and death tests check that bad widths and short arrays stop the program.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "coding/coding.h"

namespace vesk::coding {
namespace {

using bits = std::vector<std::uint8_t>;
using words = std::vector<std::int32_t>;

TEST(PackBits, FirstBitOfEachGroupIsMostSignificant) {
  words sym(3, -1);
  // The groups are 101, 011 and 100, which read as 5, 3 and 4.
  packbits(bits{1, 0, 1, 0, 1, 1, 1, 0, 0}, 3, 3, sym);
  EXPECT_EQ(sym, (words{5, 3, 4}));
}

TEST(UnpackBits, MostSignificantBitComesFirst) {
  bits out(8, 9);
  // 165 is 10100101 in binary. The output starts as nines, so a position left unwritten would
  // show.
  unpackbits(words{165}, 1, 8, out);
  EXPECT_EQ(out, (bits{1, 0, 1, 0, 0, 1, 0, 1}));
}

TEST(UnpackBits, IgnoresBitsAboveTheWidth) {
  bits out(3, 9);
  // 13 is 1101, and its low three bits are 101.
  unpackbits(words{13}, 1, 3, out);
  EXPECT_EQ(out, (bits{1, 0, 1}));
  bits wide(31, 9);
  unpackbits(words{-1}, 1, 31, wide);  // bit 31 set too
  EXPECT_EQ(wide, bits(31, 1));
}

// A count of zero or less is a valid request that needs no input, so empty arrays are accepted and
// the 77s must survive.
TEST(BitPacking, NoWordsTouchesNothing) {
  for (int n : {0, -1}) {
    words sym(4, 77);
    packbits(bits{}, n, 3, sym);
    EXPECT_EQ(sym, words(4, 77));
    bits out(4, 77);
    unpackbits(words{}, n, 3, out);
    EXPECT_EQ(out, bits(4, 77));
  }
}

// Writes exactly n words and n*m bits, nothing past them.
TEST(BitPacking, WritesOnlyTheRequestedCount) {
  words sym(5, 77);
  packbits(bits(12, 1), 4, 3, sym);
  EXPECT_EQ(sym, (words{7, 7, 7, 7, 77}));
  bits out(13, 77);
  unpackbits(words{0, 0, 0, 0}, 4, 3, out);
  EXPECT_EQ(out, (bits{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 77}));
}

class BitPackingWidth : public ::testing::TestWithParam<int> {};

// Both directions undo each other for every width: words below 2^m survive
// unpack then pack, and any bit stream survives pack then unpack.
TEST_P(BitPackingWidth, RoundTrips) {
  const int m = GetParam();
  constexpr int n = 40;
  std::mt19937 rng(1234 + m);
  // The shift is unsigned because at width 31 it gives 2^31, which a signed 32-bit value cannot
  // hold; less one, it fits again.
  std::uniform_int_distribution<std::int32_t> value(0, static_cast<std::int32_t>((1u << m) - 1));
  words sym(n);
  for (auto& w : sym)
    w = value(rng);
  // The smallest and largest words are set by hand, since random draws at large widths would
  // hardly hit them.
  sym[0] = 0;
  sym[1] = static_cast<std::int32_t>((1u << m) - 1);

  bits stream(n * m);
  unpackbits(sym, n, m, stream);
  words back(n);
  packbits(stream, n, m, back);
  EXPECT_EQ(back, sym);

  for (auto& b : stream)
    b = static_cast<std::uint8_t>(rng() & 1);
  words packed(n);
  packbits(stream, n, m, packed);
  bits again(n * m);
  unpackbits(packed, n, m, again);
  EXPECT_EQ(again, stream);
}

// Range leaves out its end, so the widths run from 1 to 31.
INSTANTIATE_TEST_SUITE_P(AllWidths, BitPackingWidth, ::testing::Range(1, 32),
                         [](const auto& tested) { return std::to_string(tested.param) + "bits"; });

TEST(BitPackingDeathTest, RejectsBadWidthsAndShortArrays) {
  // 69 words of 3 bits need exactly 207 bits, so each short array below misses by one element and
  // the 70-word request by three bits.
  bits stream(207);
  words sym(69);
  EXPECT_DEATH(packbits(stream, 1, 0, sym), "packbits: width");
  EXPECT_DEATH(packbits(stream, 1, 32, sym), "packbits: width");
  EXPECT_DEATH(unpackbits(sym, 1, 32, stream), "unpackbits: width");
  words longsym(70), shortsym(68);
  bits shortstream(206);
  EXPECT_DEATH(packbits(stream, 70, 3, longsym), "fewer in the bit array");
  EXPECT_DEATH(packbits(stream, 69, 3, shortsym), "fewer in the word array");
  EXPECT_DEATH(unpackbits(sym, 69, 3, shortstream), "fewer in the bit array");
  EXPECT_DEATH(unpackbits(shortsym, 69, 3, stream), "fewer in the word array");
}

}  // namespace
}  // namespace vesk::coding
