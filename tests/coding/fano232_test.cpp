/*
 * Runs the sequential decoder fano232 on soft symbols and checks the bytes, cycles, metric and
 * error flag it returns. The table of cases starts from one known codeword, inverts chosen symbols
 * and sets limits around the point where the search runs out. The round trips then encode random
 * payloads and decode them with the real metric table, first clean and then with a few symbols
 * inverted. A death test checks that a request longer than the node arrays stops.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "codeword.h"
#include "coding/coding.h"
#include "message/message.h"

namespace vesk::coding {
namespace {

using examples::codeword_hex;
using examples::codeword_soft;

// The words 1 to 12 at six bits each fill nine bytes: 000001 000010 000011 000100 gives 04 20 C4.
// The other four bytes are the zero tail.
constexpr msgbytes codeword_bytes = {0x04, 0x20, 0xC4, 0x14, 0x61, 0xC8, 0x24,
                                     0xA2, 0xCC, 0x00, 0x00, 0x00, 0x00};

// 256 - s turns 118 into 138 and back and leaves 128 alone. A position listed twice would end up
// unchanged.
std::vector<std::uint8_t> inverted(std::vector<std::uint8_t> soft, std::vector<int> positions) {
  for (int p : positions)
    soft[p] = static_cast<std::uint8_t>(256 - soft[p]);
  return soft;
}

// Only the entries that the soft values 118, 128 and 138 reach.
metrictable small_table() {
  // These entries agree with mettab: a right confident symbol scores 0, a wrong one -14, and an
  // undecided one -5 either way.
  metrictable t{};
  t[118] = {0, -14};
  t[128] = {-5, -5};
  t[138] = {-14, 0};
  return t;
}

// dat is empty where the search is expected to fail, and the test then makes no claim about the
// output bytes.
struct FanoCase {
  std::string name;
  std::vector<std::uint8_t> soft;
  int limit;
  std::optional<msgbytes> dat;  // not compared after a failed search
  int ncycles;
  int metric;
  int ierr;
};

std::ostream& operator<<(std::ostream& os, const FanoCase& c) {
  return os << c.name;
}

std::vector<FanoCase> fano_cases() {
  const auto clean = codeword_soft();
  // A clean word takes one cycle for each of its 103 bits. Each inverted symbol costs 14, so four
  // give -56 and eight give -112. The budget is limit x 103 cycles, and a search that runs out
  // reports one more: 1000 x 103 + 1 = 103001, 1 for limit 0, and -102 for limit -1.
  return {
      {"StraightDownTheTree", clean, 1000, codeword_bytes, 103, 0, 0},
      {"FirstFourInverted", inverted(clean, {0, 1, 2, 3}), 1000, codeword_bytes, 350, -56, 0},
      {"FiveScatteredInverted", inverted(clean, {10, 50, 90, 130, 170}), 1000, codeword_bytes, 1176,
       -70, 0},
      {"BurstOfEightInverted", inverted(clean, {100, 101, 102, 103, 104, 105, 106, 107}), 1000,
       codeword_bytes, 33087, -112, 0},
      {"AllConfidentZeros", std::vector<std::uint8_t>(nsym2, 118), 1000, msgbytes{}, 103, 0, 0},
      {"NoInformationTimesOut", std::vector<std::uint8_t>(nsym2, 128), 1000, std::nullopt, 103001,
       -150, -1},
      {"LimitOneIsEnoughForACleanWord", clean, 1, codeword_bytes, 103, 0, 0},
      // This pair costs exactly 206 cycles: with a budget of 206 the search
      // completes in its last cycle, which still counts as spent.
      {"CompletionInTheLastCycleIsFlagged", inverted(clean, {38, 39}), 2, std::nullopt, 207, -28,
       -1},
      {"OneMoreBudgetStepAccepts", inverted(clean, {38, 39}), 3, codeword_bytes, 207, -28, 0},
      {"LimitZeroMakesNoSearch", clean, 0, std::nullopt, 1, 0, -1},
      {"NegativeLimitMakesNoSearch", clean, -1, std::nullopt, -102, 0, -1},
  };
}

class Fano232Cases : public testing::TestWithParam<FanoCase> {};

TEST_P(Fano232Cases, DecodesWithExpectedEffort) {
  const FanoCase& c = GetParam();
  msgbytes dat;
  // The output and the results start from values that no case expects, so one left unset would
  // show as a mismatch.
  dat.fill(0x5A);
  int ncycles = 0, metric = 99, ierr = 99;
  fano232(c.soft, nencoded, small_table(), 17, c.limit, dat, ncycles, metric, ierr);
  EXPECT_EQ(ncycles, c.ncycles);
  EXPECT_EQ(metric, c.metric);
  EXPECT_EQ(ierr, c.ierr);
  if (c.dat) {
    EXPECT_EQ(dat, *c.dat);
  }
}

INSTANTIATE_TEST_SUITE_P(Fano232, Fano232Cases, testing::ValuesIn(fano_cases()),
                         [](const testing::TestParamInfo<FanoCase>& tested) {
                           return tested.param.name;
                         });

// The node arrays hold 103 nodes; a longer request must stop, not overrun them.
TEST(Fano232DeathTest, MoreThan103BitsStops) {
  // The symbols are enough for 104 bits, so only the bit count can stop the call.
  const std::vector<std::uint8_t> soft(2 * 104, 118);
  msgbytes dat{};
  int ncycles = 0, metric = 0, ierr = 0;
  EXPECT_DEATH(fano232(soft, 104, small_table(), 17, 1, dat, ncycles, metric, ierr), "fano232");
}

// The bytes that went into the encoder are kept beside the symbols, as the answer the decoder must
// return.
struct Encoded {
  msgbytes data0;
  std::vector<std::uint8_t> soft;
};

// A random payload through the transmit chain, as confident soft symbols.
Encoded random_codeword(std::mt19937& rng) {
  // A payload word has six bits, hence the range 0 to 63.
  std::uniform_int_distribution<std::int32_t> word(0, 63);
  message::words6 words;
  for (auto& w : words)
    w = word(rng);
  Encoded e;
  entail(words, e.data0);
  std::vector<std::uint8_t> bits(nsym2);
  encode232(e.data0, nsym2, bits);
  for (std::uint8_t b : bits)
    e.soft.push_back(b ? 138 : 118);
  return e;
}

TEST(Fano232RoundTrip, CleanCodewordsComeStraightBack) {
  // The fixed seed gives the same payloads on every run, so a failing trial number can be
  // reproduced.
  std::mt19937 rng(20240531);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const Encoded e = random_codeword(rng);
    msgbytes dat;
    dat.fill(0xFF);
    int ncycles = 0, metric = 99, ierr = 99;
    fano232(e.soft, nencoded, mettab(), 17, 1000, dat, ncycles, metric, ierr);
    ASSERT_EQ(dat, e.data0);
    // Without errors the search never backs up, so it spends exactly one cycle per bit and loses
    // nothing in the metric.
    EXPECT_EQ(ncycles, nencoded);
    EXPECT_EQ(metric, 0);
    EXPECT_EQ(ierr, 0);
  }
}

// Three wrong decisions anywhere are far inside the code's distance; the
// search has to back up to correct them.
TEST(Fano232RoundTrip, FewWrongSymbolsAreCorrected) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> position(0, nsym2 - 1);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    Encoded e = random_codeword(rng);
    for (int k = 0; k < 3; ++k) {
      // The same position can be drawn twice, and the second inversion undoes the first, so a
      // trial has either three wrong symbols or one.
      auto& s = e.soft[position(rng)];
      s = static_cast<std::uint8_t>(256 - s);
    }
    msgbytes dat{};
    int ncycles = 0, metric = 0, ierr = 0;
    fano232(e.soft, nencoded, mettab(), 17, 1000, dat, ncycles, metric, ierr);
    // The flag is checked first, because the bytes mean nothing after a failed search. Cycles and
    // metric are not compared, since they depend on where the errors fall.
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(dat, e.data0);
  }
}

}  // namespace
}  // namespace vesk::coding
