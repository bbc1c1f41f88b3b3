// The callsign field (nchar, packcall, unpackcall).
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "helpers.h"

namespace vesk::message {
namespace {

using testing::padded;
using testing::shown;

// Digits give 0 to 9, letters 10 to 35 in either case, and everything else from code 32 up gives
// 36. That makes 37 values, hence the base of the packed affixes.
TEST(Nchar, DigitsLettersAndTheRest) {
  for (char ch = '0'; ch <= '9'; ++ch)
    EXPECT_EQ(nchar(ch), ch - '0');
  for (char ch = 'A'; ch <= 'Z'; ++ch) {
    EXPECT_EQ(nchar(ch), ch - 'A' + 10);
    EXPECT_EQ(nchar(static_cast<char>(ch + 32)), ch - 'A' + 10);  // lower case
  }
  for (int code = 32; code <= 255; ++code) {
    const char ch = static_cast<char>(code);  // negative for 128..255 here
    const bool alnum =
        (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    if (!alnum) {
      EXPECT_EQ(nchar(ch), 36) << code;
    }
  }
}

// The code is printed in decimal, so a tab ends the line with 9. line() carries the whole text
// even with a NUL in it, whereas what() is a C string.
TEST(Nchar, ControlCharacterStopsWithTheErrorLine) {
  for (int code = 0; code <= 31; ++code) {
    const char ch = static_cast<char>(code);
    try {
      nchar(ch);
      ADD_FAILURE() << "no stop for code " << code;
    } catch (const invalid_character& e) {
      // One blank, the text with its trailing blank, the character, one
      // blank, then the code with no padding (our choice of columns).
      std::string want = " Invalid character in callsign ";
      want += ch;
      want += ' ';
      want += std::to_string(code);
      // The fixed text with its two blanks is 31 characters long, so for code 0 the NUL sits at
      // index 31 and what() ends just before it.
      EXPECT_EQ(e.line(), want) << shown(e.line());
      // what() is the same line, except that a NUL character ends it early.
      EXPECT_EQ(std::string(e.what()), code == 0 ? want.substr(0, 31) : want);
    }
  }
  try {
    nchar('\t');
  } catch (const invalid_character& e) {
    EXPECT_EQ(std::string(e.what()), std::string(" Invalid character in callsign \t 9"));
  }
}

// A row with callcode -1 must leave unpacked null: callcode then still holds 4711, and unpackcall
// would be run on a number that did not come from the field.
struct packcase {
  const char* field;
  std::int32_t callcode;  // -1: text flag set, callcode not written
  const char* after;      // the field after packcall (nullptr: unchanged)
  const char* unpacked;   // unpackcall of the value (nullptr: not checked)
};

void PrintTo(const packcase& c, std::ostream* os) {
  *os << '"' << c.field << '"';
}

class PackCall : public ::testing::TestWithParam<packcase> {};

// Packs the field, checks what packcall did to it and, where the row gives a word, sends the value
// back through unpackcall. callform 0 goes with a plain callsign that has no affix.
TEST_P(PackCall, EdgeCaseTable) {
  const packcase& t = GetParam();
  calltext field(t.field);
  std::int32_t callcode = 4711;
  bool text = false;
  packcall(field, callcode, text);
  if (t.callcode < 0) {
    EXPECT_TRUE(text);
    EXPECT_EQ(callcode, 4711) << "callcode must not be written";
  } else {
    EXPECT_FALSE(text);
    EXPECT_EQ(callcode, t.callcode);
  }
  EXPECT_EQ(field.str(), padded<12>(t.after ? t.after : t.field));
  if (t.unpacked) {
    calltext word;
    int callform = -1;
    affixtext psfx("    ");
    unpackcall(callcode, word, callform, psfx);
    EXPECT_EQ(word.str(), padded<12>(t.unpacked));
    EXPECT_EQ(callform, 0);
  }
}

// The digit is lined up with the third of six positions, so K1ABC packs as " K1ABC": 36, then *36
// + 20, *10 + 1, *27 + 0, *27 + 1 and *27 + 2 give 259047992. In the last three positions a blank
// counts 26, as in A1. 3DA0XY is shortened to 3D0XY to fit this pattern. CQ with three digits is
// 262177563 plus the number, so CQ 050 gives 262177613; CQ 1 lacks the three digits and packs as
// plain CQ.
INSTANTIATE_TEST_SUITE_P(Table, PackCall,
                         ::testing::ValuesIn(std::vector<packcase>{
                             {"K1ABC", 259047992, nullptr, "K1ABC"},
                             {"KA1ABC", 143705612, nullptr, "KA1ABC"},
                             {"W9XYZ", 261584827, nullptr, "W9XYZ"},
                             {"k1abc", 259047992, nullptr, "K1ABC"},
                             {"1A0A", 9054908, nullptr, "1A0A"},
                             {"A1", 257099345, nullptr, "A1"},
                             {"3DA0XY", 23833871, "3D0XY", "3DA0XY"},
                             {"CQ", 262177561, nullptr, nullptr},
                             {"CQ 050", 262177613, nullptr, nullptr},
                             {"CQ 999", 262178562, nullptr, nullptr},
                             {"CQ 1", 262177561, nullptr, nullptr},
                             {"QRZ", 262177562, nullptr, nullptr},
                             {"DE", 267796945, nullptr, nullptr},
                             {"K1ABCD", -1, nullptr, nullptr},
                             {"K1A1", -1, nullptr, nullptr},
                             {"K1/ABC", -1, nullptr, nullptr},
                             {"ABCDEF", -1, nullptr, nullptr},
                             {"K", -1, nullptr, nullptr},
                             {"cq", -1, nullptr, nullptr},
                             {"cq 050", -1, nullptr, nullptr},
                             {"qrz", -1, nullptr, nullptr},
                             {"de", -1, nullptr, nullptr},
                             {"", -1, nullptr, nullptr},
                             {"KA1ABCD", 143705612, nullptr,
                              "KA1ABC"},                        // seventh character ignored
                             {"3da0xy", -1, nullptr, nullptr},  // "3DA0" in upper case only
                         }));

// Closing 3DA0 up to 3D0 moves the letters left and puts a blank at position 6, while the \x01 at
// position 7 neither stops the packing nor moves.
TEST(PackCall, CharactersBeyondTheSixthAreNeitherReadNorChanged) {
  calltext field("3DA0XY\x01\xff/ABC");
  std::int32_t callcode = 0;
  bool text = true;
  packcall(field, callcode, text);
  EXPECT_FALSE(text);
  EXPECT_EQ(callcode, 23833871);
  EXPECT_EQ(field.str(), std::string("3D0XY \x01\xff/ABC"));
}

TEST(UnpackCall, StandardAndSpecialValues) {
  calltext word;
  int callform = -1;
  affixtext psfx("    ");
  unpackcall(0, word, callform, psfx);
  EXPECT_EQ(word.str(), padded<12>("000AAA"));
  // The highest standard value: blank, Z, 9 and three blanks, returned without the leading blank.
  unpackcall(262177559, word, callform, psfx);
  EXPECT_EQ(word.str(), padded<12>("Z9"));
  EXPECT_EQ(callform, 0);
  EXPECT_EQ(psfx.str(), "    ");

  word = calltext("UNCHANGED");
  // 262178563, the first prefix value, plus 1292520, the code of PJ4. Such a value carries an
  // affix and no callsign, so the word is left alone.
  unpackcall(263471083, word, callform, psfx);
  EXPECT_EQ(callform, 1);
  EXPECT_EQ(psfx.str(), "PJ4 ");
  EXPECT_EQ(word.str(), padded<12>("UNCHANGED"));

  psfx = affixtext("    ");
  // 267649090, the first suffix value, plus 35593, the code of P.
  unpackcall(267684683, word, callform, psfx);
  EXPECT_EQ(callform, 4);
  EXPECT_EQ(psfx.str(), "P   ");

  psfx = affixtext("XXXX");
  unpackcall(267684683, word, callform, psfx);
  EXPECT_EQ(psfx.str(), "P  X") << "position 4 is not written for a suffix";

  psfx = affixtext("XXXX");
  // The value packcall gives for DE. It blanks all four positions of psfx, the fourth included,
  // unlike a suffix.
  unpackcall(267796945, word, callform, psfx);
  EXPECT_EQ(callform, 7);
  EXPECT_EQ(psfx.str(), "    ");
}

// The values of CQ, QRZ and the numbered CQ are among these, so callform 0 alone does not tell a
// caller that word was written; it has to recognise those values itself.
TEST(UnpackCall, ValuesThatStandForNothingChangeNothing) {
  for (std::int32_t v :
       {262177560, 262177561, 262177562, 262177563, 262178562, 267796946, 268435455}) {
    calltext word("KEEP");
    affixtext psfx("ABCD");
    int callform = -1;
    unpackcall(v, word, callform, psfx);
    EXPECT_EQ(callform, 0) << v;
    EXPECT_EQ(word.str(), padded<12>("KEEP")) << v;
    EXPECT_EQ(psfx.str(), "ABCD") << v;
  }
}

// Callforms 1 to 3 each span 36*37^3 + 1 = 1823509 prefix codes and 4 to 6 each span 36*37^2 + 1 =
// 49285 suffix codes, laid end to end. The first value of a range is therefore code 0, which reads
// as zeros.
TEST(UnpackCall, RangeBoundsAndCallforms) {
  struct r {
    std::int32_t first, last;
    int callform;
  };
  for (r t : {r{262178563, 264002071, 1}, r{264002072, 265825580, 2}, r{265825581, 267649089, 3},
              r{267649090, 267698374, 4}, r{267698375, 267747659, 5}, r{267747660, 267796944, 6}}) {
    calltext word;
    affixtext psfx("    ");
    int callform = -1;
    unpackcall(t.first, word, callform, psfx);
    EXPECT_EQ(callform, t.callform);
    EXPECT_EQ(psfx.str(), t.callform <= 3 ? "0000" : "000 ");
    psfx = affixtext("    ");
    unpackcall(t.last, word, callform, psfx);
    EXPECT_EQ(callform, t.callform);
    // The last code, 36*37^3 (36*37^2): a blank and zeros.
    EXPECT_EQ(psfx.str(), t.callform <= 3 ? " 000" : " 00 ");
  }
}

TEST(UnpackCall, RoundTripOfEveryStandardForm) {
  // packcall(unpackcall(v)) == v over a sweep of the standard range, except
  // for "3D0" and three letters: it reads "3DA0" and three letters, seven
  // characters, and packcall keeps only six of them.
  for (std::int32_t v = 0; v < ncalls; v += 9973) {
    calltext word;
    affixtext psfx("    ");
    int callform = -1;
    unpackcall(v, word, callform, psfx);
    // 3DA0 with up to two letters still fits in six characters and is checked; a character at
    // position 7 marks the case that cannot come back.
    if (word.view().substr(0, 4) == "3DA0" && word.at(7) != ' ') continue;
    std::int32_t back = -1;
    bool text = true;
    // packcall rewrites a field that starts with 3DA0, so it gets a copy and word stays as
    // unpacked for the messages.
    calltext field = word;
    packcall(field, back, text);
    ASSERT_FALSE(text) << v << " " << word.str();
    ASSERT_EQ(back, v) << word.str();
  }
}

}  // namespace
}  // namespace vesk::message
