/*
 * Checks interleave9, which reorders the nsym2 channel bits by a fixed table, forwards or back.
 * The table is read out by sending the identity through the reverse direction, then compared with
 * known entries. Single bits, a known codeword and random bytes confirm that the two directions
 * agree with it and undo each other.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "coding/coding.h"

namespace vesk::coding {
namespace {

using channelbits = std::array<std::uint8_t, nsym2>;

// Hexadecimal digits to bits, first bit most significant; bits past the
// array only fill the last digit.
channelbits fromhex(const std::string& hex) {
  channelbits bits{};
  for (std::size_t k = 0; k < bits.size(); ++k) {
    // The position in the string is the digit's value, so the digits must be upper case. For k =
    // 10 the digit is hex.at(2) and the shift is 1, which picks its third bit.
    const int d = static_cast<int>(std::string("0123456789ABCDEF").find(hex.at(k / 4)));
    bits[k] = static_cast<std::uint8_t>((d >> (3 - k % 4)) & 1);
  }
  return bits;
}

channelbits interleave(const channelbits& ia, int direction) {
  channelbits ib{};
  interleave9(ia, direction, ib);
  return ib;
}

// De-interleaving the identity picks ib(i) = ia(j0(i)) = j0(i): the table.
std::vector<int> permutation() {
  // Each index fits in a byte because nsym2 is 206.
  channelbits id{};
  for (int i = 0; i < nsym2; ++i)
    id[i] = static_cast<std::uint8_t>(i);
  const auto t = interleave(id, -1);
  return {t.begin(), t.end()};
}

TEST(Interleave9, TableStartAndEnd) {
  const auto j0 = permutation();
  // The entries are the 8-bit reversals of 0, 1, 2 and so on, leaving out those of 206 or more.
  // After 96 the reversal of 7 would be 224, so 16 follows.
  EXPECT_EQ(std::vector(j0.begin(), j0.begin() + 24),
            (std::vector<int>{0,   128, 64,  192, 32,  160, 96,  16,  144, 80,  48, 176,
                              112, 8,   136, 72,  200, 40,  168, 104, 24,  152, 88, 56}));
  EXPECT_EQ(std::vector(j0.end() - 8, j0.end()),
            (std::vector<int>{175, 111, 31, 159, 95, 63, 191, 127}));
}

// Going forward, ia(i) lands at j0(i). Position 16 goes to 200, the reversal of 19, because 224,
// 208 and 240 were left out before it.
TEST(Interleave9, ForwardMovesEachBitToItsReversedPosition) {
  for (auto [from, to] : {std::pair{0, 0}, {1, 128}, {2, 64}, {16, 200}, {205, 127}}) {
    channelbits ia{};
    ia[from] = 1;
    channelbits want{};
    want[to] = 1;
    EXPECT_EQ(interleave(ia, 1), want) << from << " -> " << to;
  }
}

TEST(Interleave9, KnownCodewordScramblesAndRestores) {
  // The scrambled bits start 001 110 011, the symbols 1, 6, 3 that the words 1 to 12 give in the
  // genvesk test.
  const auto encoded = fromhex("00352E615DD70F60C2F43D69BEE20298A55000F3EE3FAFCD50C0");
  const auto scrambled = fromhex("39A85BF917589D3661D81AA2361A23F6650B05FB3AB29A067110");
  EXPECT_EQ(interleave(encoded, 1), scrambled);
  EXPECT_EQ(interleave(scrambled, -1), encoded);
}

// Any direction argument above 0 interleaves, any other de-interleaves; each
// undoes the other, and byte values pass through untouched.
TEST(Interleave9, DirectionsUndoEachOther) {
  std::mt19937 rng(9);
  for (int trial = 0; trial < 20; ++trial) {
    channelbits ia{};
    for (auto& b : ia)
      b = static_cast<std::uint8_t>(rng() & 0xff);
    EXPECT_EQ(interleave(interleave(ia, 1), -1), ia);
    EXPECT_EQ(interleave(interleave(ia, 0), 7), ia);
    EXPECT_EQ(interleave(ia, 7), interleave(ia, 1));
    EXPECT_EQ(interleave(ia, -3), interleave(ia, 0));
  }
}

// The run with ones also shows that every position is written, since interleave starts its output
// at zero.
TEST(Interleave9, EqualBitsComeOutUnchanged) {
  for (const std::uint8_t v : {std::uint8_t{0}, std::uint8_t{1}}) {
    channelbits ia;
    ia.fill(v);
    EXPECT_EQ(interleave(ia, 1), ia);
    EXPECT_EQ(interleave(ia, -1), ia);
  }
}

TEST(Interleave9DeathTest, RejectsOverlappingArrays) {
  // One spare element lets the output start one past the input, a partial overlap. Reordering in
  // place would overwrite bits still to be read.
  std::array<std::uint8_t, nsym2 + 1> buf{};
  EXPECT_DEATH(interleave9(std::span<const std::uint8_t, nsym2>(buf.data(), nsym2), 1,
                           std::span<std::uint8_t, nsym2>(buf.data() + 1, nsym2)),
               "interleave9: input and output overlap");
  channelbits same{};
  EXPECT_DEATH(interleave9(same, -1, same), "interleave9: input and output overlap");
}

}  // namespace
}  // namespace vesk::coding
