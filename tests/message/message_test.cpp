// Message packing and unpacking.
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "helpers.h"

namespace vesk::message {
namespace {

using testing::fields;
using testing::fields_of;
using testing::pack;
using testing::padded;
using testing::shown;
using testing::unpack;
using testing::words_of;
using testing::words_text;

struct knownmsg {
  const char* message;
  int text;
  fields values;
  const char* words;
  const char* unpacked;
};

void PrintTo(const knownmsg& c, std::ostream* os) {
  *os << '"' << c.message << '"';
}

class KnownMessage : public ::testing::TestWithParam<knownmsg> {};

TEST_P(KnownMessage, PacksToItsFieldsWordsAndText) {
  const knownmsg& t = GetParam();
  int text = -1;
  const words6 w = pack(t.message, text);
  EXPECT_EQ(text, t.text);
  EXPECT_EQ(fields_of(w), t.values);
  EXPECT_EQ(words_text(w), t.words);
  EXPECT_EQ(words_of(t.values), w);
  EXPECT_EQ(unpack(w), padded(t.unpacked));
}

INSTANTIATE_TEST_SUITE_P(Table, KnownMessage,
                         ::testing::ValuesIn(std::vector<knownmsg>{
                             {"CQ K1ABC FN42",
                              0,
                              {262177561, 259047992, 22632},
                              "62 32 32 49 39 55 3 2 14 5 33 40",
                              "CQ K1ABC FN42"},
                             {"K1ABC W9XYZ EN37",
                              0,
                              {259047992, 261584827, 24617},
                              "61 48 48 35 35 57 29 55 46 54 0 41",
                              "K1ABC W9XYZ EN37"},
                             {"W9XYZ K1ABC -11",
                              0,
                              {261584827, 259047992, 32412},
                              "62 23 29 59 47 55 3 2 14 7 58 28",
                              "W9XYZ K1ABC -11"},
                             {"CQ 050 K1ABC FN42",
                              0,
                              {262177613, 259047992, 22632},
                              "62 32 32 52 55 55 3 2 14 5 33 40",
                              "CQ 050 K1ABC FN42"},
                             {"DE K1ABC FN42",
                              0,
                              {267796945, 259047992, 22632},
                              "63 54 16 29 7 55 3 2 14 5 33 40",
                              "DE K1ABC FN42"},
                             {"CQ PJ4/K1ABC FN42",
                              0,
                              {263471083, 259047992, 22632},
                              "62 52 15 62 47 55 3 2 14 5 33 40",
                              "CQ PJ4/K1ABC FN42"},
                             {"DE K1ABC/P FN42",
                              0,
                              {267783253, 259047992, 22632},
                              "63 54 3 5 23 55 3 2 14 5 33 40",
                              "DE K1ABC/P FN42"},
                             {"CQ DX K1ABC FN42",
                              0,
                              {90328121, 259047992, 22632},
                              "21 34 19 3 39 55 3 2 14 5 33 40",
                              "CQ DX K1ABC FN42"},
                             {"TNX BOB 73 GL",
                              1,
                              {184005887, 151118946, 64197},
                              "43 55 45 15 62 16 7 36 24 47 43 5",
                              "TNX BOB 73 GL"},
                         }));

TEST(KnownMessage, CqK1abcFn42LaysItsFieldsOutMostSignificantBitFirst) {
  int text = -1;
  const words6 w = pack("CQ K1ABC FN42", text);
  std::string bits;
  for (std::int32_t x : w)
    for (int b = 5; b >= 0; --b)
      bits += static_cast<char>('0' + ((x >> b) & 1));
  EXPECT_EQ(bits, std::string("1111101000001000001100011001") + "1111011100001100001000111000" +
                      "0101100001101000");
}

// A message, the free-text flag, and the text a receiver shows.
struct edge {
  const char* message;
  int text;
  const char* unpacked;
};

std::ostream& operator<<(std::ostream& os, const edge& e) {
  return os << shown(e.message);
}

class EdgeCase : public ::testing::TestWithParam<edge> {};

TEST_P(EdgeCase, PacksAndUnpacks) {
  const edge& t = GetParam();
  int text = -1;
  const words6 w = pack(t.message, text);
  EXPECT_EQ(text, t.text);
  EXPECT_EQ(unpack(w), padded(t.unpacked)) << words_text(w);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EdgeCase,
    ::testing::ValuesIn(std::vector<edge>{
        {"cq k1abc fn42", 0, "CQ K1ABC FN42"},
        {"K1ABC   W9XYZ   EN37", 0, "K1ABC W9XYZ EN37"},
        {"K1ABC       W9XYZ", 1, "K1ABC  W9XYZ"},
        {" K1ABC W9XYZ EN37", 1, " K1ABC W9XYZ "},
        {"K1ABC W9XYZ EN37 RRR", 0, "K1ABC W9XYZ EN37"},
        {"K1ABC W9XYZ OOO", 0, "K1ABC W9XYZ"},
        {"CQ K1ABC", 0, "CQ K1ABC"},
        {"K1ABC VP2E/WA1ABC FN42", 1, "K1ABC VP2E/WA"},
        {"K1ABC/P PJ4/W9XYZ 73", 0, "K1ABC W9XYZ 73"},
        // By the splitting rules the first word is "CQ 123" (position 7 is
        // not examined) and the second word is empty: free text.
        {"CQ 1234 K1ABC", 1, "CQ 1234 K1ABC"},
        {"1234567890123456789012", 1, "1234567890123"},
        {"HELLO WORLD!", 1, "HELLO WORLD"},
        {"", 1, ""},
        {"W9XYZ PJ4/K1ABC -11", 0, "W9XYZ K1ABC -11"},
        {"CQ 050 PJ4/K1ABC FN42", 0, "CQ PJ4/K1ABC FN42"},
        {"CQ PJ4/HELLO FN42", 1, "CQ PJ4/HELLO "},
        {"CQ PJ4/K1ABC HELLO", 1, "CQ PJ4/K1ABC "},
        {"K1ABC W9XYZ RR95", 0, "1A/K1ABC W9XYZ"},
        {"K1ABC W9XYZ JR95", 0, "K1ABC/P W9XYZ"},
        {"K1ABC W9XYZ AR95", 0, "K1ABC W9XYZ/P"},
        {"K1ABC W9XYZ JR15", 0, "K1ABC W9XYZ"},
        {"CQ DX HELLO WORLD", 1, "CQ DX HELLO W"},
        {"cq dx k1abc fn42", 0, "CQ DX K1ABC FN42"},
        {"QRZ K1ABC/P", 0, "QRZ K1ABC/P"},
        {"QRZ VE3/K1ABC R-15", 0, "QRZ VE3/K1ABC R-15"},
        {"DE PJ4/K1ABC", 0, "DE PJ4/K1ABC"},
        {"CQ K1ABC/QRP FN42", 0, "CQ K1ABC/QRP FN42"},
        {"CQ KA1ABC/QRPP FN42", 1, "CQ KA1ABC/QRP"},  // a slash form that does not code
        {"W9XYZ/PA K1ABC", 1, "W9XYZ/PA K1AB"},       // a suffix of two characters
        {"CQ9DXA K1ABC", 0, "CQ9DXA K1ABC"},          // a callsign, not "CQ DX"
        {"K1ABC 3DA0XY -05", 0, "K1ABC 3DA0XY -05"},
        {"K1ABC W9XYZ 5", 0, "K1ABC W9XYZ +05"},
        {"K1ABC W9XYZ R-45", 0, "K1ABC W9XYZ R-45"},
        {"K1ABC W9XYZ RO", 0, "K1ABC W9XYZ RO"},
        {"K1ABC W9XYZ RRR", 0, "K1ABC W9XYZ RRR"},
        {"K1ABC W9XYZ 73", 0, "K1ABC W9XYZ 73"},
        {"KA1ABC WB9XYZ -100", 0, "KA1ABC WB9XYZ -10"},
        {"K1ABC W9XYZ ABCDEFG", 1, "K1ABC W9XYZ A"},     // c3 is cut to "ABCD": no grid
        {"K1ABC W9XYZ FN42XYZ", 0, "K1ABC W9XYZ FN42"},  // c3 is cut to "FN42"
        {"KA1ABCD W9XYZ FN42", 0, "KA1ABC W9XYZ FN42"},  // seventh character ignored
    }));

TEST(PackMsg, NormalisesInPlace) {
  struct n {
    const char* in;
    const char* out;
  };
  for (n t :
       {n{"cq k1abc fn42", "CQ K1ABC FN42"}, n{"K1ABC   W9XYZ   EN37", "K1ABC W9XYZ EN37"},
        n{"K1ABC       W9XYZ", "K1ABC  W9XYZ"}, n{"CQ DX K1ABC", "CQ9DX K1ABC"},
        n{"cq dx", "CQ9DX"}, n{"CQ  DX K1ABC", "CQ9DX K1ABC"}, n{"", ""},
        n{" A  B  C  D  E  F  G", " A B C D E F  G"}, n{"\xe9t\xe9 \x01x", "\xe9T\xe9 \x01X"}}) {
    msgtext m;
    int text = -1;
    pack(t.in, text, &m);
    EXPECT_EQ(m.str(), padded(t.out)) << shown(t.in);
  }
  // At most five surplus blanks go.
  msgtext m;
  int text = -1;
  pack("A" + std::string(20, ' ') + "B", text, &m);
  EXPECT_EQ(m.str(), padded("A" + std::string(15, ' ') + "B"));
}

TEST(PackMsg, AllBlankMessage) {
  int text = -1;
  const words6 w = pack("", text);
  EXPECT_EQ(text, 1);
  EXPECT_EQ(fields_of(w), (fields{229506553, 229506552, 32284 + 32768}));
  EXPECT_EQ(unpack(w), padded(""));
}

TEST(PackMsg, CqNoThirdWordGivesEmptyGrid) {
  int text = -1;
  EXPECT_EQ(fields_of(pack("CQ K1ABC", text)).gridcode, 32401);
}

TEST(PackMsg, FreeTextCqDx) {
  int text = -1;
  msgtext m;
  const words6 w = pack("CQ DX HELLO WORLD", text, &m);
  EXPECT_EQ(text, 1);
  EXPECT_EQ(m.str(), padded("CQ9DX HELLO WORLD"));
  std::int32_t a = 0, b = 0, t = 0;
  packtext(msgtext("CQ9DX HELLO W"), a, b, t);
  EXPECT_EQ(fields_of(w), (fields{a, b, t + 32768}));
  EXPECT_EQ(unpack(w), padded("CQ DX HELLO W"));
}

// ---- Our choices --------------------------------------------------------

// A first callsign with a "/" prefix or suffix while the second has none:
// the table code in the grid field when the prefix is an entry of `pfx` (or
// the suffix a character of `sfx`) and no grid or report is displaced; free
// text otherwise.
TEST(FirstCallAffix, TableCodeWhenLosslessElseFreeText) {
  struct fc {
    const char* message;
    int text;
    std::int32_t tablecode;  // expected in the grid field (0: free text)
    const char* unpacked;
  };
  for (fc t : {
           fc{"W9XYZ/P K1ABC", 0, 401, "W9XYZ/P K1ABC"},
           fc{"W9XYZ/7 K1ABC", 0, 409, "W9XYZ/7 K1ABC"},
           fc{"W9XYZ/A K1ABC", 0, 412, "W9XYZ/A K1ABC"},
           fc{"VE/K1ABC W9XYZ", 0, 272, "VE/K1ABC W9XYZ"},
           fc{"1A/K1ABC W9XYZ", 0, 1, "1A/K1ABC W9XYZ"},
           fc{"E5/K1ABC W9XYZ", 0, 339, "E5/K1ABC W9XYZ"},
           fc{"F/K1ABC W9XYZ", 0, 113, "F/K1ABC W9XYZ"},
           fc{"KH6/W9XYZ K1ABC", 0, 185, "KH6/W9XYZ K1ABC"},
           fc{"ZK1N/3DA0XY K1ABC", 0, 327, "ZK1N/3DA0XY K1ABC"},
           fc{"ve/k1abc w9xyz", 0, 272, "VE/K1ABC W9XYZ"},
           fc{"W9XYZ/P K1ABC OOO", 0, 401, "W9XYZ/P K1ABC"},  // "OOO" is no grid
           fc{"QRZ/P K1ABC", 0, 401, "QRZ/P K1ABC"},
           // Not in the tables: free text.
           fc{"PJ4/K1ABC W9XYZ", 1, 0, "PJ4/K1ABC W9X"},
           fc{"W9XYZ/MM K1ABC", 1, 0, "W9XYZ/MM K1AB"},
           fc{"W9XYZ/B K1ABC", 1, 0, "W9XYZ/B K1ABC"},
           // A grid or report would be displaced: free text.
           fc{"W9XYZ/P K1ABC FN42", 1, 0, "W9XYZ/P K1ABC"},
           fc{"VE/K1ABC W9XYZ -15", 1, 0, "VE/K1ABC W9XY"},
           fc{"VE/K1ABC W9XYZ 73", 1, 0, "VE/K1ABC W9XY"},
           // A word that does not pack: free text.
           fc{"VE/K1ABC HELLO", 1, 0, "VE/K1ABC HELL"},
           fc{"VE/HELLO W9XYZ", 1, 0, "VE/HELLO W9XY"},
       }) {
    int text = -1;
    const words6 w = pack(t.message, text);
    EXPECT_EQ(text, t.text) << t.message;
    if (t.tablecode > 0) {
      gridtext g;
      unpackgrid(fields_of(w).gridcode, g);
      std::int32_t k = -1;
      grid2k(loctext(g.str() + "ma"), k);
      EXPECT_EQ(k, t.tablecode) << t.message;
    }
    EXPECT_EQ(unpack(w), padded(t.unpacked)) << t.message;
  }
}

TEST(FirstCallAffix, SecondCallAffixStillSteers) {
  // When both carry one, the second's affix steers (not our choice).
  int text = -1;
  EXPECT_EQ(unpack(pack("VE/K1ABC W9XYZ/P", text)), padded("K1ABC W9XYZ"));
  EXPECT_EQ(text, 0);
}

// The table-code form of a first-callsign affix loses what the callsign
// field cannot hold (a seventh character, "3D0" read back as "3DA0", a third
// word "OOO"). Free text goes instead when it carries the message whole;
// when neither form does, the table code stays.
struct affixloss {
  const char* name;
  const char* message;
  int text;
  const char* unpacked;
};

void PrintTo(const affixloss& c, std::ostream* os) {
  *os << c.name;
}

class FirstCallAffixLoss : public ::testing::TestWithParam<affixloss> {};

TEST_P(FirstCallAffixLoss, SendsTheFormThatArrivesWhole) {
  const affixloss& t = GetParam();
  int text = -1;
  const words6 w = pack(t.message, text);
  EXPECT_EQ(text, t.text);
  EXPECT_EQ(unpack(w), padded(t.unpacked)) << words_text(w);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstCallAffixLoss,
    ::testing::ValuesIn(std::vector<affixloss>{
        {"SeventhCharacterFitsFreeText", "KA1ABCD/P K1A", 1, "KA1ABCD/P K1A"},
        {"SeventhCharacterInLowerCase", "ka1abcd/p k1a", 1, "KA1ABCD/P K1A"},
        {"ThreeD0WithSuffixFitsFreeText", "3D0AB/P K1ABC", 1, "3D0AB/P K1ABC"},
        {"ThreeD0WithPrefixFitsFreeText", "VE/3D0AB K1A", 1, "VE/3D0AB K1A"},
        {"OooFitsFreeText", "K1A/P W1A OOO", 1, "K1A/P W1A OOO"},
        {"SeventhCharacterTooLongForFreeText", "KA1ABCD/P W9XYZ", 0, "KA1ABC/P W9XYZ"},
        {"ThreeD0TooLongForFreeText", "3D0ABC/P W9XYZ", 0, "3DA0ABC/P W9XYZ"},
        {"OooTooLongForFreeText", "W9XYZ/P K1ABC OOO", 0, "W9XYZ/P K1ABC"},
        {"ThreeDA0ComesBackWhole", "ZK1N/3DA0XY K1ABC", 0, "ZK1N/3DA0XY K1ABC"},
        {"WholeTableCodeFormFitsFreeTextToo", "W9XYZ/P K1ABC", 0, "W9XYZ/P K1ABC"},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

// A callsign field that has no word of its own.
TEST(EmptyField, SecondFieldShowsItsWord) {
  struct sc {
    const char* message;
    const char* unpacked;
  };
  for (sc t :
       {sc{"K1ABC CQ FN42", "K1ABC CQ FN42"}, sc{"K1ABC QRZ", "K1ABC QRZ"},
        sc{"K1ABC DE -15", "K1ABC DE -15"}, sc{"CQ CQ", "CQ CQ"}, sc{"DE DE 73", "DE DE 73"}}) {
    int text = -1;
    const words6 w = pack(t.message, text);
    EXPECT_EQ(text, 0) << t.message;
    EXPECT_EQ(unpack(w), padded(t.unpacked)) << t.message;
  }
  // "CQ" with a number is never packed into the second field, but shows its
  // whole word when it arrives there.
  EXPECT_EQ(unpack(words_of({259047992, 262177613, 22632})), padded("K1ABC CQ 050 FN42"));
  EXPECT_EQ(unpack(words_of({262177613, 262178562, 32401})), padded("CQ 050 CQ 999"));
}

TEST(EmptyField, ValuesThatStandForNothingShowNothing) {
  const std::int32_t k1abc = 259047992;
  struct vc {
    fields f;
    const char* unpacked;
  };
  for (vc t : {
           vc{{ncalls, k1abc, 22632}, " K1ABC FN42"},
           vc{{267796946, k1abc, 22632}, " K1ABC FN42"},
           vc{{268435455, k1abc, 32401}, " K1ABC"},
           vc{{k1abc, ncalls, 22632}, "K1ABC  FN42"},
           vc{{k1abc, 268435455, 32416}, "K1ABC  -15"},
           // The first field's prefix and suffix ranges mean nothing in the second.
           vc{{k1abc, 263471083, 22632}, "K1ABC  FN42"},
           vc{{k1abc, 267783253, 22632}, "K1ABC  FN42"},
           vc{{ncalls, ncalls, 32401}, ""},
       }) {
    EXPECT_EQ(unpack(words_of(t.f)), padded(t.unpacked)) << t.f;
  }
}

TEST(UnpackMsg, CallformTexts) {
  const std::int32_t k1abc = 259047992;
  struct cf {
    std::int32_t callcode1;
    const char* unpacked;
  };
  // PJ4 prefix 1292520, P suffix 35593; the grid shows all four characters.
  for (cf t :
       {cf{262178563 + 1292520, "CQ PJ4/K1ABC FN42"}, cf{264002072 + 1292520, "QRZ PJ4/K1ABC FN42"},
        cf{265825581 + 1292520, "DE PJ4/K1ABC FN42"}, cf{267649090 + 35593, "CQ K1ABC/P FN42"},
        cf{267698375 + 35593, "QRZ K1ABC/P FN42"}, cf{267747660 + 35593, "DE K1ABC/P FN42"},
        cf{267796945, "DE K1ABC FN42"}}) {
    EXPECT_EQ(unpack(words_of({t.callcode1, k1abc, 22632})), padded(t.unpacked));
  }
  // A polar locator is shown as a grid after CQ, QRZ or DE with an affix.
  EXPECT_EQ(unpack(words_of({267796945, k1abc, 175})), padded("DE K1ABC RR95"));
  // The longest: a four-character prefix and "3DA0" with three letters.
  EXPECT_EQ(unpack(words_of({264002072 + 243737, 23833870, 32446})),
            padded("QRZ 4U1I/3DA0XYZ R-15"));
}

TEST(UnpackMsg, FirstWordWithoutBlank) {
  // "3D0XYZ" reads "3DA0XYZ"; with the polar prefix ZK1N (327) it fills all
  // twelve characters of c1, so j = 13 and position 13 stays blank.
  loctext polar;
  k2grid(327, polar);
  gridtext g = polar.sub<4>(1, 4);
  std::int32_t gridcode = 0;
  bool text = true;
  packgrid(g, gridcode, text);
  ASSERT_FALSE(text);
  EXPECT_EQ(unpack(words_of({23833870, 259047992, gridcode})), padded("ZK1N/3DA0XYZ K1ABC"));
  EXPECT_EQ(unpack(words_of({23833871, 23833870, 22632})), padded("3DA0XY 3DA0XYZ FN42"));
}

TEST(UnpackMsg, CqNumberFollowedByAPolarPrefix) {
  // Positions 1-12 take c1 and the second word starts at position 8.
  int text = -1;
  const words6 w = pack("CQ 050 K1ABC RR95", text);
  EXPECT_EQ(text, 0);
  EXPECT_EQ(unpack(w), padded("1A/CQ 0K1ABC"));
}

TEST(UnpackMsg, FreeTextCqDxTurnsBack) {
  std::int32_t a = 0, b = 0, t = 0;
  packtext(msgtext("CQ9DX K1ABC F"), a, b, t);
  EXPECT_EQ(unpack(words_of({a, b, t + 32768})), padded("CQ DX K1ABC F"));
  // And a standard "CQ9DX" callsign message shows "CQ DX" too.
  EXPECT_EQ(unpack(words_of({90328121, 259047992, 32401})), padded("CQ DX K1ABC"));
}

}  // namespace
}  // namespace vesk::message

namespace vesk::message {
namespace {

using testing::fields;
using testing::fields_of;
using testing::pack;
using testing::padded;
using testing::unpack;

TEST(BadInput, ControlCharacterInAPrefixOrSuffixStops) {
  for (std::string_view m :
       {std::string_view("CQ K1ABC/\x01 FN42"), std::string_view("CQ \x1f/K1ABC"),
        std::string_view("K1ABC/\x7 W9XYZ"), std::string_view("CQ K1ABC/\0 FN42", 16)}) {
    int text = -1;
    EXPECT_THROW(pack(m, text), invalid_character) << testing::shown(m);
  }
}

TEST(BadInput, ControlCharactersElsewhereAreFreeTextBlanks) {
  struct bc {
    std::string_view message;
    const char* unpacked;
  };
  for (bc t : {bc{"K1ABC\x01 W9XYZ", "K1ABC  W9XYZ"},
               bc{std::string_view("K1ABC\0W9XYZ", 11), "K1ABC W9XYZ"}, bc{"\x80\x81\xfe\xff", ""},
               bc{"CQ K1ABC \xe9\xe9\xe9\xe9", "CQ K1ABC"}, bc{"\t\t\t", ""},
               bc{"NOBLANKATALLXXXXXXXXXX", "NOBLANKATALLX"}, bc{"                      ", ""}}) {
    int text = -1;
    const words6 w = pack(t.message, text);
    EXPECT_EQ(unpack(w), padded(t.unpacked)) << testing::shown(t.message);
  }
}

// A prefix or suffix that does not begin with a letter or digit has a code
// beyond its block of the callsign field, and lands in the next one. msgsent shows what a receiver
// will show.
TEST(BadInput, AffixCodesBeyondTheirBlock) {
  int text = -1;
  words6 w = pack("CQ .X/K1ABC FN42", text);
  EXPECT_EQ(text, 0);
  EXPECT_EQ(fields_of(w).callcode1, 262178563 + 1870053);
  EXPECT_EQ(unpack(w), padded("QRZ 0X Z/K1ABC FN42"));
  w = pack("DE K1ABC/. FN42", text);
  EXPECT_EQ(fields_of(w).callcode1, 267747660 + 50652);  // above 267796945: stands for nothing
  EXPECT_EQ(unpack(w), padded(" K1ABC FN42"));
}

}  // namespace
}  // namespace vesk::message
