#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "coding/coding.h"

namespace vesk::coding {
namespace {

// Bits as hexadecimal digits, first bit most significant, zero-filled to
// complete the last digit.
std::string tohex(std::span<const std::uint8_t> bits) {
  std::string s;
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    int d = 0;
    for (std::size_t k = i; k < i + 4; ++k)
      d = 2 * d + (k < bits.size() ? bits[k] : 0);
    s += "0123456789ABCDEF"[d];
  }
  return s;
}

message::words6 onetotwelve() {
  message::words6 w{};
  for (int i = 0; i < 12; ++i)
    w[i] = i + 1;
  return w;
}

std::array<std::uint8_t, nsym2> encode(const msgbytes& dat) {
  std::array<std::uint8_t, nsym2> out{};
  encode232(dat, nsym2, out);
  return out;
}

// ---- entail -----------------------------------------------------------------

TEST(Entail, WordsOneToTwelveGiveTheirBytesAndAZeroTail) {
  msgbytes data0;
  data0.fill(0xee);
  entail(onetotwelve(), data0);
  EXPECT_EQ(data0, (msgbytes{0x04, 0x20, 0xC4, 0x14, 0x61, 0xC8, 0x24, 0xA2, 0xCC, 0, 0, 0, 0}));
}

// Bit b of word w is stream bit 6w + 5 - b, and byte k holds stream bits
// 8k..8k+7 from its top bit down.
TEST(Entail, EveryPayloadBitLandsInItsStreamPosition) {
  for (int w = 0; w < 12; ++w) {
    for (int b = 0; b < 6; ++b) {
      message::words6 words{};
      words[w] = 1 << b;
      msgbytes data0;
      entail(words, data0);
      const int pos = 6 * w + 5 - b;
      msgbytes want{};
      want[pos / 8] = static_cast<std::uint8_t>(0x80 >> (pos % 8));
      EXPECT_EQ(data0, want) << "word " << w + 1 << " bit " << b;
    }
  }
}

// ---- encode232 --------------------------------------------------------------

TEST(Encode232, AllZeroInputGivesAllZeroBits) {
  EXPECT_EQ(encode(msgbytes{}), (std::array<std::uint8_t, nsym2>{}));
}

TEST(Encode232, ImpulseResponseIsThePolynomialsInterleaved) {
  msgbytes dat{};
  dat[0] = 128;
  const auto out = encode(dat);
  EXPECT_EQ(std::vector(out.begin(), out.begin() + 16),
            (std::vector<std::uint8_t>{1, 1, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}));
  for (int j = 0; j < nsym2 / 2; ++j) {
    const int want1 = j < 32 ? (poly1 >> j) & 1 : 0;
    const int want2 = j < 32 ? (poly2 >> j) & 1 : 0;
    EXPECT_EQ(out[2 * j], want1) << "pair " << j;
    EXPECT_EQ(out[2 * j + 1], want2) << "pair " << j;
  }
}

TEST(Encode232, WordsOneToTwelveGiveTheKnownCodeword) {
  msgbytes data0;
  entail(onetotwelve(), data0);
  EXPECT_EQ(tohex(encode(data0)), "00352E615DD70F60C2F43D69BEE20298A55000F3EE3FAFCD50C0");
}

// The code is linear over GF(2): flipping input bit j of any input flips, in
// pair j + d, exactly the bits whose polynomial has bit d set, and nothing
// else. Checked for every one of the 103 encoded input bits, with the tail
// bits included, so every message bit reaches its 32 pairs.
TEST(Encode232, FlippingAnInputBitFlipsExactlyItsTaps) {
  msgbytes base;
  entail(onetotwelve(), base);
  const auto ref = encode(base);
  for (int j = 0; j < nencoded; ++j) {
    msgbytes dat = base;
    dat[j / 8] ^= static_cast<std::uint8_t>(0x80 >> (j % 8));
    const auto out = encode(dat);
    std::array<std::uint8_t, nsym2> want{};
    for (int d = 0; d < 32 && j + d < nencoded; ++d) {
      want[2 * (j + d)] = (poly1 >> d) & 1;
      want[2 * (j + d) + 1] = (poly2 >> d) & 1;
    }
    std::array<std::uint8_t, nsym2> flipped{};
    for (int k = 0; k < nsym2; ++k)
      flipped[k] = out[k] ^ ref[k];
    EXPECT_EQ(tohex(flipped), tohex(want)) << "input bit " << j;
  }
}

TEST(Encode232, WritesOnlyWhatIsAskedFor) {
  msgbytes dat{};
  dat[0] = 128;
  for (int nsym : {0, -5}) {
    std::vector<std::uint8_t> out(4, 77);
    encode232(dat, nsym, out);
    EXPECT_EQ(out, std::vector<std::uint8_t>(4, 77)) << nsym;
  }
  // An odd count completes its pair.
  std::vector<std::uint8_t> out(8, 77);
  encode232(dat, 5, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 1, 0, 1, 0, 1, 77, 77}));
}

// 208 bits encode the last bit of byte 13 too, the one the system leaves out.
TEST(Encode232, FullLengthEncodesTheLastTailBit) {
  msgbytes dat{};
  dat[12] = 1;
  std::array<std::uint8_t, 208> out{};
  encode232(dat, 208, out);
  EXPECT_EQ(tohex(std::span(out).first(206)), std::string(52, '0'));
  EXPECT_EQ(out[206], 1);
  EXPECT_EQ(out[207], 1);
}

TEST(Encode232DeathTest, RejectsTooManyBitsOrAShortOutput) {
  msgbytes dat{};
  std::vector<std::uint8_t> out(500);
  EXPECT_DEATH(encode232(dat, 209, out), "encode232: nsym");
  std::vector<std::uint8_t> shortout(205);
  EXPECT_DEATH(encode232(dat, 206, shortout), "encode232: bits to write");
  std::vector<std::uint8_t> exact(5);
  EXPECT_DEATH(encode232(dat, 5, exact), "encode232: bits to write");
}

}  // namespace
}  // namespace vesk::coding
