/*
 * Checks the metric table and then the whole decoder, from soft symbols to message text. The table
 * tests pin single entries, the flat ends and the mirror symmetry between a sent 0 and a sent 1.
 * The decoder tests build soft symbols from payload words through entail and encode232, run
 * decode9, and compare the text and the cycles per bit with what unpackmsg gives for the same
 * words. Messages holding the dummy call 000AAA must come back blank.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codeword.h"
#include "coding/coding.h"
#include "message/message.h"

namespace vesk::coding {
namespace {

using examples::codeword_hex;
using examples::codeword_soft;

TEST(Mettab, KeyEntries) {
  const metrictable& t = mettab();
  // {s, metric for a sent 0}
  constexpr std::array<std::pair<int, int>, 8> entries = {{
      {118, 0},
      {119, 0},
      {120, 0},
      {128, -5},
      {138, -14},
      // Single precision throughout: double arithmetic would give -40 here.
      {164, -41},
      {200, -105},
      {255, -105},
  }};
  for (auto [s, value] : entries) {
    SCOPED_TRACE(s);
    EXPECT_EQ(t[s][0], value);
  }
}

TEST(Mettab, FullCreditUpTo89) {
  const metrictable& t = mettab();
  for (int s = 0; s <= 89; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(t[s][0], 5);
  }
  EXPECT_LT(t[90][0], 5);
}

// There are 56 values from 200 to 255, and the five listed below lie above the floor, which leaves
// 51.
TEST(Mettab, FloorWithFiveExceptionsFrom200) {
  const metrictable& t = mettab();
  int floor = 0;
  for (int s = 200; s < 256; ++s)
    floor += t[s][0] == -105;
  EXPECT_EQ(floor, 51);
  for (int s : {201, 203, 205, 206, 208}) {
    SCOPED_TRACE(s);
    EXPECT_GT(t[s][0], -105);
  }
}

// Symbol s for a sent 1 scores as 256 - s does for a sent 0, for example 138 as 118. Symbol 0
// would need entry 256, which the table lacks, so it is checked apart.
TEST(Mettab, OneIsTheMirrorOfZeroAbout128) {
  const metrictable& t = mettab();
  for (int s = 1; s < 256; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(t[s][1], t[256 - s][0]);
  }
  EXPECT_EQ(t[0][1], 0);
  EXPECT_EQ(t[128][0], t[128][1]);
}

constexpr message::words6 codeword_words = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Confident soft symbols of the words, through the transmit chain.
std::vector<std::uint8_t> soft_of(const message::words6& words) {
  msgbytes data0;
  entail(words, data0);
  std::vector<std::uint8_t> bits(nsym2);
  encode232(data0, nsym2, bits);
  std::vector<std::uint8_t> soft;
  for (std::uint8_t b : bits)
    soft.push_back(b ? 138 : 118);
  return soft;
}

// Expected texts come from the unpacker itself, so these tests check the decoding and not the
// message format.
msgtext text_of(const message::words6& words) {
  msgtext msg;
  message::unpackmsg(words, msg);
  return msg;
}

bool has_dummy_call(const msgtext& msg) {
  return msg.view().find("000AAA ") != std::string_view::npos;
}

// ncycbit is the search's cycles divided by 103 bits and cut to a whole number: 33087 / 103 gives
// 321 and 1728 / 103 gives 16.
struct DecodeCase {
  std::string name;
  std::vector<std::uint8_t> soft;
  int maxcyc;
  int ncycbit;
  bool decoded;  // the text of words 1..12, else blank
};

std::ostream& operator<<(std::ostream& os, const DecodeCase& c) {
  return os << c.name;
}

std::vector<DecodeCase> decode_cases() {
  const auto clean = codeword_soft();
  auto burst = clean;  // costs the search 33087 cycles
  // 256 - s swaps 138 and 118, which makes a confident symbol confidently wrong.
  for (int p = 100; p <= 107; ++p)
    burst[p] = static_cast<std::uint8_t>(256 - burst[p]);
  auto shortburst = clean;  // costs the search 1728 cycles, exactly 72 x 24
  for (int p = 16; p <= 21; ++p)
    shortburst[p] = static_cast<std::uint8_t>(256 - shortburst[p]);
  // A decode counts only if its cycles stay below 72 x maxcyc. The burst's 33087 lies between 459
  // x 72 = 33048 and 460 x 72 = 33120. The short burst's 1728 equals 24 x 72 and is refused, while
  // limit 25 allows it.
  return {
      {"Clean", clean, 1000, 1, true},
      {"CostlyButWithinLimit460", burst, 460, 321, true},
      {"CostlyBeyondLimit459", burst, 459, 321, false},
      {"CostsOneBoundBelowLimit25", shortburst, 25, 16, true},
      {"CostsExactlyTheBoundOfLimit24", shortburst, 24, 16, false},
      {"NoInformation", std::vector<std::uint8_t>(nsym2, 128), 1000, 1000, false},
      {"LimitZero", clean, 0, 0, false},
      {"NegativeLimit", clean, -1, 0, false},
      {"AllZeroDecodeIsDummyCall", std::vector<std::uint8_t>(nsym2, 118), 1000, 1, false},
  };
}

class Decode9Cases : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode9Cases, MessageAndEffort) {
  const DecodeCase& c = GetParam();
  const msgtext expected = c.decoded ? text_of(codeword_words) : msgtext{};
  // The table is built on the first call and kept: a repeat must agree.
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    // Text left from before must be overwritten, with blanks when the decode fails.
    msgtext msg("LEFT OVER TEXT");
    int ncycbit = -7;
    decode9(c.soft, c.maxcyc, ncycbit, msg);
    EXPECT_EQ(ncycbit, c.ncycbit);
    EXPECT_EQ(msg.str(), expected.str());
  }
}

INSTANTIATE_TEST_SUITE_P(Decode9, Decode9Cases, testing::ValuesIn(decode_cases()),
                         [](const testing::TestParamInfo<DecodeCase>& tested) {
                           return tested.param.name;
                         });

// The dummy call is refused wherever it appears, not only as the first word:
// here "CQ", callsign code 0 and grid FN42.
TEST(Decode9, DummyCallInSecondFieldIsRefused) {
  const message::words6 words = {62, 32, 32, 49, 36, 0, 0, 0, 0, 5, 33, 40};
  const msgtext sent = text_of(words);
  // find also differs from 0 when the call is absent, so the next line is needed to show that it
  // is there, past the start.
  ASSERT_NE(sent.view().find("000AAA "), 0u);
  ASSERT_TRUE(has_dummy_call(sent)) << sent.str();
  msgtext msg("LEFT OVER TEXT");
  int ncycbit = 0;
  decode9(soft_of(words), 1000, ncycbit, msg);
  EXPECT_EQ(ncycbit, 1);
  EXPECT_TRUE(msg.blank()) << msg.str();
}

TEST(Decode9RoundTrip, RandomPayloadsComeBack) {
  std::mt19937 rng(1402);
  std::uniform_int_distribution<std::int32_t> word(0, 63);
  for (int trial = 0; trial < 1000; ++trial) {
    message::words6 words;
    for (auto& w : words)
      w = word(rng);
    SCOPED_TRACE(testing::PrintToString(words));
    const msgtext sent = text_of(words);
    msgtext msg;
    int ncycbit = 0;
    decode9(soft_of(words), 1000, ncycbit, msg);
    EXPECT_EQ(ncycbit, 1);
    // Random words can happen to spell the dummy call; decode9 then has to return a blank message
    // although the search succeeded.
    EXPECT_EQ(msg.str(), has_dummy_call(sent) ? msgtext{}.str() : sent.str());
  }
}

}  // namespace
}  // namespace vesk::coding
