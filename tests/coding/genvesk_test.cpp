/*
 * Checks genvesk, which turns a message into a frame of channel tones, against a second route
 * built here from the separate coding steps. fromwords takes packed words through byte layout,
 * encoding, interleaving, symbol packing and Gray coding, then places the tones around the sync
 * positions, while run calls genvesk itself. Fixed tables pin fromwords first; other tests then
 * use it to judge genvesk's frames, so an error in fromwords would mislead them too.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string_view>
#include <vector>

#include "coding/coding.h"

namespace vesk::coding {
namespace {

using symbols = std::array<std::int32_t, ndata>;

// Keeping each stage lets a failure show whether the symbols, their Gray codes or the placing of
// the tones went wrong first.
struct chain {
  symbols datasymbols;
  symbols graycodes;
  tones i4tones;
};

// The transmit chain from the packed words on, step by step, with its
// intermediate results.
chain fromwords(const message::words6& words) {
  msgbytes data0;
  entail(words, data0);
  std::array<std::uint8_t, nsym2> encoded{};
  encode232(data0, nsym2, encoded);
  // The 69 symbols take 207 bits, one more than the 206 that the code gives. The array starts at
  // zero and interleave9 gets only its first 206 elements, so the last symbol's last bit stays 0.
  std::array<std::uint8_t, 3 * ndata> scrambled{};
  interleave9(encoded, 1, std::span<std::uint8_t, nsym2>(scrambled.data(), nsym2));
  chain c{};
  packbits(scrambled, ndata, 3, c.datasymbols);
  graycode(c.datasymbols, ndata, 1, c.graycodes);
  // j counts data symbols while i counts frame positions, so isync must have exactly ndata zeros.
  // Adding 1 keeps tone 0 for sync: symbol 6 has Gray code 5 and goes out as tone 6.
  int j = 0;
  for (int i = 0; i < nframe; ++i)
    c.i4tones[i] = isync[i] != 0 ? 0 : c.graycodes[j++] + 1;
  return c;
}

struct generated {
  msgtext msgsent;
  tones i4tones;
  int text;
};

// The tones and the flag start at -1, which is neither a tone nor a flag value, so anything
// genvesk leaves unwritten shows up in the comparisons.
generated run(const msgtext& msg0) {
  generated g{};
  g.i4tones.fill(-1);
  g.text = -1;
  genvesk(msg0, 0, g.msgsent, g.i4tones, g.text);
  return g;
}

generated run(std::string_view msg0) {
  return run(msgtext(msg0));
}

TEST(Genvesk, WordsOneToTwelveGiveTheKnownSymbolsAndTones) {
  message::words6 words{};
  for (int i = 0; i < 12; ++i)
    words[i] = i + 1;
  // The frame opens with two sync positions, so symbols 1, 6, 3 become codes 1, 5, 2 and then
  // tones 0, 0, 2, 6, 0, 3.
  const chain c = fromwords(words);
  EXPECT_EQ(c.datasymbols,
            (symbols{1, 6, 3, 2, 4, 1, 3, 3, 7, 6, 2, 1, 3, 5, 3, 0, 4, 7, 2, 3, 3, 1, 4,
                     1, 6, 6, 0, 1, 5, 2, 4, 2, 1, 5, 4, 1, 5, 0, 4, 3, 7, 5, 4, 6, 2, 4,
                     1, 3, 0, 1, 3, 7, 5, 4, 7, 2, 5, 4, 5, 1, 5, 0, 0, 6, 3, 4, 2, 1, 0}));
  EXPECT_EQ(c.graycodes,
            (symbols{1, 5, 2, 3, 6, 1, 2, 2, 4, 5, 3, 1, 2, 7, 2, 0, 6, 4, 3, 2, 2, 1, 6,
                     1, 5, 5, 0, 1, 7, 3, 6, 3, 1, 7, 6, 1, 7, 0, 6, 2, 4, 7, 6, 5, 3, 6,
                     1, 2, 0, 1, 2, 4, 7, 6, 4, 3, 7, 6, 7, 1, 7, 0, 0, 5, 2, 6, 3, 1, 0}));
  EXPECT_EQ(c.i4tones, (tones{0, 0, 2, 6, 0, 3, 4, 7, 2, 0, 3, 3, 5, 6, 4, 0, 2, 3, 8, 3, 1, 7,
                              0, 5, 4, 3, 3, 2, 7, 2, 6, 6, 0, 1, 0, 2, 8, 4, 7, 4, 2, 8, 7, 2,
                              8, 1, 7, 3, 5, 8, 0, 0, 7, 6, 0, 4, 7, 2, 3, 0, 1, 2, 3, 5, 8, 0,
                              7, 5, 4, 8, 7, 8, 0, 2, 8, 1, 1, 6, 3, 7, 4, 2, 0, 1, 0}));
}

TEST(Genvesk, ZeroWordsGiveTheLowestDataTone) {
  const chain c = fromwords(message::words6{});
  for (int i = 0; i < nframe; ++i)
    EXPECT_EQ(c.i4tones[i], isync[i] != 0 ? 0 : 1) << "position " << i + 1;
}

// The packed words are written out here, so the packing inside genvesk is checked without relying
// on packmsg.
TEST(Genvesk, StandardMessageRunsThroughItsPayload) {
  const generated g = run("CQ K1ABC FN42");
  EXPECT_EQ(g.msgsent, msgtext("CQ K1ABC FN42"));
  EXPECT_EQ(g.text, 0);
  EXPECT_EQ(g.i4tones,
            fromwords(message::words6{62, 32, 32, 49, 39, 55, 3, 2, 14, 5, 33, 40}).i4tones);
}

struct messagecase {
  const char* msg0;
  const char* msgsent;
  int text;
};

std::ostream& operator<<(std::ostream& os, const messagecase& c) {
  return os << '"' << c.msg0 << '"';
}

class GenveskMessage : public ::testing::TestWithParam<messagecase> {};

// Whatever the message, the frame holds the sync tone at exactly the sync
// positions and a data tone everywhere else, and it matches the chain run
// on the payload of msgsent.
TEST_P(GenveskMessage, FrameAndMessageSent) {
  const messagecase& c = GetParam();
  const generated g = run(c.msg0);
  EXPECT_EQ(g.msgsent, msgtext(c.msgsent));
  EXPECT_EQ(g.text, c.text);
  for (int i = 0; i < nframe; ++i) {
    if (isync[i] != 0)
      EXPECT_EQ(g.i4tones[i], 0) << "position " << i + 1;
    else
      EXPECT_TRUE(g.i4tones[i] >= 1 && g.i4tones[i] <= 8) << "position " << i + 1;
  }
  // The words come from the message sent, not the one given, because the two can differ: the frame
  // for HELLO WORLD 12345 carries only HELLO WORLD 1.
  msgtext sent = g.msgsent;
  message::words6 words{};
  int text = -1;
  message::packmsg(sent, words, text);
  EXPECT_EQ(g.i4tones, fromwords(words).i4tones);
}

// Lower case comes out as upper case. Text that is no standard message has flag 1 and is cut to 13
// characters, and an empty message counts as such text.
INSTANTIATE_TEST_SUITE_P(Messages, GenveskMessage,
                         ::testing::ValuesIn(std::vector<messagecase>{
                             {"CQ K1ABC FN42", "CQ K1ABC FN42", 0},
                             {"k1abc w9xyz -15", "K1ABC W9XYZ -15", 0},
                             {"K1ABC W9XYZ RRR", "K1ABC W9XYZ RRR", 0},
                             {"CQ DX K1ABC FN42", "CQ DX K1ABC FN42", 0},
                             {"HELLO WORLD 12345", "HELLO WORLD 1", 1},
                             {"", "", 1},
                         }));

TEST(Genvesk, LeadingBlanksAreDropped) {
  const generated plain = run("CQ K1ABC FN42");
  for (const char* padded : {"  CQ K1ABC FN42", " CQ K1ABC FN42", "         CQ K1ABC FN42"}) {
    const generated g = run(padded);
    EXPECT_EQ(g.msgsent, plain.msgsent) << padded;
    EXPECT_EQ(g.i4tones, plain.i4tones) << padded;
    EXPECT_EQ(g.text, plain.text) << padded;
  }
}

TEST(Genvesk, NulEndsTheMessage) {
  msgtext withnul("CQ K1ABC FN42");
  // Positions count from 1, so this replaces the 1 of K1ABC and leaves CQ K before the NUL.
  withnul.at(5) = '\0';
  const generated g = run(withnul);
  const generated cut = run("CQ K");
  EXPECT_EQ(g.msgsent, cut.msgsent);
  EXPECT_EQ(g.i4tones, cut.i4tones);
  EXPECT_EQ(g.text, cut.text);
}

TEST(Genvesk, CheckOnlyLeavesTheTonesAlone) {
  const generated full = run("K1ABC W9XYZ EN37");
  tones i4tones;
  // 42 lies outside the tones 0 to 8, so a single written element would show.
  i4tones.fill(42);
  msgtext msgsent;
  int text = -1;
  genvesk(msgtext("K1ABC W9XYZ EN37"), 1, msgsent, i4tones, text);
  EXPECT_EQ(msgsent, full.msgsent);
  EXPECT_EQ(text, full.text);
  tones untouched;
  untouched.fill(42);
  EXPECT_EQ(i4tones, untouched);
}

// A different message runs in between, so state left over from it would change the repeated
// result.
TEST(Genvesk, KeepsNothingBetweenCalls) {
  const generated first = run("K1ABC W9XYZ EN37");
  run("HELLO WORLD");
  const generated again = run("K1ABC W9XYZ EN37");
  EXPECT_EQ(again.msgsent, first.msgsent);
  EXPECT_EQ(again.i4tones, first.i4tones);
  EXPECT_EQ(again.text, first.text);
}

}  // namespace
}  // namespace vesk::coding
