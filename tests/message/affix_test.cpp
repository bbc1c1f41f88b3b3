// Callsign prefixes and suffixes.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "helpers.h"

namespace vesk::message {
namespace {

using testing::padded;
using testing::shown;

// One row of the getpfx1 table. affixform is 0 when nothing is split off, 1 for a prefix and 2 for
// a suffix. affixcode is then the four-character prefix or three-character suffix read as a base
// 37 number, or 0 or -1 where the word stays whole.
struct pfx1case {
  const char* word;
  const char* after;  // nullptr: unchanged
  std::int32_t affixcode;
  int affixform;
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// pfx1case; without it a failing row would be shown as raw bytes.
void PrintTo(const pfx1case& c, std::ostream* os) {
  *os << '"' << c.word << '"';
}

class GetPfx1 : public ::testing::TestWithParam<pfx1case> {};

// Both outputs start at 4711, which no row expects, so a row that wants 0 fails unless getpfx1
// writes the 0 itself.
TEST_P(GetPfx1, EdgeCaseTable) {
  const pfx1case& t = GetParam();
  calltext cs(t.word);
  std::int32_t code = 4711;
  int form = 4711;
  getpfx1(cs, code, form);
  EXPECT_EQ(cs.str(), padded<12>(t.after ? t.after : t.word));
  EXPECT_EQ(code, t.affixcode);
  EXPECT_EQ(form, t.affixform);
}

// A code is built from nchar values, with blanks filled in on the right: "PJ4 " is 25, 19, 4, 36,
// so ((25*37 + 19)*37 + 4)*37 + 36 = 1292520, and the suffix "P  " is (25*37 + 36)*37 + 36 =
// 35593. With three characters on both sides, the digit in AB1 makes it a prefix, while ABC/DEF
// takes DEF as a suffix. A second slash within the three suffix characters is packed as 36.
INSTANTIATE_TEST_SUITE_P(Table, GetPfx1,
                         ::testing::ValuesIn(std::vector<pfx1case>{
                             {"K1ABC", nullptr, 0, 0},
                             {"PJ4/K1ABC", "K1ABC", 1292520, 1},
                             {"VE3/K1ABC", "K1ABC", 1589556, 1},
                             {"G/K1ABC", "K1ABC", 861100, 1},
                             {"KH6/W9XYZ", "W9XYZ", 1036591, 1},
                             {"K1ABC/P", "K1ABC", 35593, 2},
                             {"W9XYZ/7", "W9XYZ", 10951, 2},
                             {"K1ABC/MM", "K1ABC", 30968, 2},
                             {"K1ABC/QRP", "K1ABC", 36618, 2},
                             {"K1ABC/VE3", "K1ABC", 42960, 2},
                             {"ABC/DEF", "ABC", 18330, 2},
                             {"AB1/DEF", "DEF", 521662, 1},
                             {"AB/CD", nullptr, 0, 0},
                             {"A/B", nullptr, 0, 0},
                             {"ABCDE/FGHIJ", nullptr, -1, 0},
                             {"K1ABC/", nullptr, -1, 0},
                             {"/K1ABC", nullptr, -1, 0},
                             {"K1ABC/P/QRP", nullptr, -1, 0},
                             {"K1ABC/P/Q", "K1ABC", 35583, 2},
                             {".X/K1ABC", "K1ABC", 1870053, 1},
                             {"K1ABC P/Q", nullptr, 0, 0},  // the slash after the first blank
                             {"", nullptr, 0, 0},
                         }));

// The affix has to be encoded before the word is shortened, so that the caller's word survives the
// exception.
TEST(GetPfx1, ControlCharacterInTheAffixStops) {
  calltext cs("K1ABC/\x01");
  std::int32_t code = 0;
  int form = 0;
  try {
    getpfx1(cs, code, form);
    ADD_FAILURE() << "no stop";
  } catch (const invalid_character& e) {
    EXPECT_EQ(std::string(e.what()), std::string(" Invalid character in callsign \x01 1"));
  }
  EXPECT_EQ(cs.str(), padded<12>("K1ABC/\x01")) << "unchanged when the run stops";

  // The length is passed because the literal begins with a NUL, at which a plain const char* would
  // end and give an empty word.
  calltext nul(std::string_view("\0X/K1ABC", 8));
  EXPECT_THROW(getpfx1(nul, code, form), invalid_character);
  // A control character outside the used characters is not looked at.
  calltext far("PJ4/K1ABC\x01");
  // Just PJ4 is encoded here; the \x01 belongs to the kept part and moves along with it to
  // position 6.
  getpfx1(far, code, form);
  EXPECT_EQ(code, 1292520);
  EXPECT_EQ(far.str(), padded<12>("K1ABC\x01"));
  // Bytes 128..255 count as blanks.
  calltext high("K1ABC/\xe9");
  getpfx1(high, code, form);
  // The high byte still fills the suffix, so this is not the empty suffix of "K1ABC/", which gives
  // -1. All three positions count 36: 49284 + 1332 + 36 = 50652, the largest value three base 37
  // digits can hold.
  EXPECT_EQ(code, 36 * 37 * 37 + 36 * 37 + 36);
  EXPECT_EQ(form, 2);
}

// Index i of pfx belongs to table code i + 1, as with FG at index 113 for code 114, so inserting
// or reordering an entry would change what the later codes mean.
TEST(Tables, PfxAndSfx) {
  EXPECT_EQ(pfx.size(), 339u);
  EXPECT_EQ(pfx[0].str(), "1A   ");
  EXPECT_EQ(pfx[113].str(), "FG   ");
  EXPECT_EQ(pfx[338].str(), "E5   ");
  EXPECT_EQ(pfx[216].str(), "PY0F ");
  EXPECT_EQ(pfx[217].str(), "PT0S ");
  for (const pfxtext& e : pfx) {
    // A prefix has at most four characters, which leaves a blank to mark its end.
    EXPECT_EQ(e.at(5), ' ');
    EXPECT_FALSE(e.blank());
  }
  // Table codes 401 to 412 in order: 401 is P, 402 to 411 are the digits and 412 is A.
  EXPECT_EQ(sfx.str(), "P0123456789A");
  for (std::size_t p = 1; p <= 8; ++p)
    EXPECT_EQ(addpfx.at(p), '\0');
}

// The result is what K1ABC turns into for the code, written without its trailing blanks.
struct pfx2case {
  std::int32_t tablecode;
  const char* result;
};

void PrintTo(const pfx2case& c, std::ostream* os) {
  *os << "table code " << c.tablecode;
}

class GetPfx2 : public ::testing::TestWithParam<pfx2case> {};

TEST_P(GetPfx2, EdgeCaseTable) {
  calltext cs("K1ABC");
  getpfx2(GetParam().tablecode, cs);
  EXPECT_EQ(cs.str(), padded<12>(GetParam().result)) << shown(cs.view());
}

// Codes 1 to 339 give a prefix, 401 to 412 a suffix and 449 the add-on prefix; the other codes up
// to 450 add nothing. 451 to 900 repeat this after subtracting 450: 789 acts as 339, 851 as 401
// and 899 as 449. Zero, negative codes and codes above 900 leave the word alone.
INSTANTIATE_TEST_SUITE_P(Table, GetPfx2,
                         ::testing::ValuesIn(std::vector<pfx2case>{
                             {1, "1A/K1ABC"},
                             {114, "FG/K1ABC"},
                             {339, "E5/K1ABC"},
                             {340, "K1ABC"},
                             {400, "K1ABC"},
                             {413, "K1ABC"},
                             {450, "K1ABC"},
                             {900, "K1ABC"},
                             {901, "K1ABC"},
                             {0, "K1ABC"},
                             {-5, "K1ABC"},
                             {401, "K1ABC/P"},
                             {402, "K1ABC/0"},
                             {411, "K1ABC/9"},
                             {412, "K1ABC/A"},
                             {451, "1A/K1ABC"},
                             {851, "K1ABC/P"},
                             {789, "E5/K1ABC"},
                             {790, "K1ABC"},
                             {862, "K1ABC/A"},
                             {863, "K1ABC"},
                             {898, "K1ABC"},
                             // Taken literally: eight NULs, "/", "K1A". The empty add-on prefix
                             // adds nothing instead.
                             {449, "K1ABC"},
                             {899, "K1ABC"},
                         }));

// The 339 prefixes of table codes 1..339, written out, so that the
// expectations do not come from the table under test.
constexpr std::string_view prefixes =
    "1A 1S 3A 3B6 3B8 3B9 3C 3C0 3D2 3D2C 3D2R 3DA 3V 3W 3X 3Y 3YB 3YP 4J 4L 4S "
    "4U1I 4U1U 4W 4X 5A 5B 5H 5N 5R 5T 5U 5V 5W 5X 5Z 6W 6Y 7O 7P 7Q 7X 8P 8Q 8R "
    "9A 9G 9H 9J 9K 9L 9M2 9M6 9N 9Q 9U 9V 9X 9Y A2 A3 A4 A5 A6 A7 A9 AP BS7 BV "
    "BV9 BY C2 C3 C5 C6 C9 CE CE0X CE0Y CE0Z CE9 CM CN CP CT CT3 CU CX CY0 CY9 D2 "
    "D4 D6 DL DU E3 E4 EA EA6 EA8 EA9 EI EK EL EP ER ES ET EU EX EY EZ F FG FH FJ "
    "FK FKC FM FO FOA FOC FOM FP FR FRG FRJ FRT FT5W FT5X FT5Z FW FY M MD MI MJ MM "
    "MU MW H4 H40 HA HB HB0 HC HC8 HH HI HK HK0A HK0M HL HM HP HR HS HV HZ I IS "
    "IS0 J2 J3 J5 J6 J7 J8 JA JDM JDO JT JW JX JY K KG4 KH0 KH1 KH2 KH3 KH4 KH5 "
    "KH5K KH6 KH7 KH8 KH9 KL KP1 KP2 KP4 KP5 LA LU LX LY LZ OA OD OE OH OH0 OJ0 OK "
    "OM ON OX OY OZ P2 P4 PA PJ2 PJ7 PY PY0F PT0S PY0T PZ R1F R1M S0 S2 S5 S7 S9 "
    "SM SP ST SU SV SVA SV5 SV9 T2 T30 T31 T32 T33 T5 T7 T8 T9 TA TF TG TI TI9 TJ "
    "TK TL TN TR TT TU TY TZ UA UA2 UA9 UK UN UR V2 V3 V4 V5 V6 V7 V8 VE VK VK0H "
    "VK0M VK9C VK9L VK9M VK9N VK9W VK9X VP2E VP2M VP2V VP5 VP6 VP6D VP8 VP8G VP8H "
    "VP8O VP8S VP9 VQ9 VR VU VU4 VU7 XE XF4 XT XU XW XX9 XZ YA YB YI YJ YK YL YN "
    "YO YS YU YV YV0 Z2 Z3 ZA ZB ZC4 ZD7 ZD8 ZD9 ZF ZK1N ZK1S ZK2 ZK3 ZL ZL7 ZL8 "
    "ZL9 ZP ZS ZS8 KC4 E5";

TEST(GetPfx2, EveryPrefixEntry) {
  std::vector<std::string> entries;
  for (std::size_t at = 0; at < prefixes.size();) {
    // For the last word find gives npos, which min turns into the length of the list; the next
    // start then lies past the end and the loop stops.
    const std::size_t end = std::min(prefixes.find(' ', at), prefixes.size());
    entries.emplace_back(prefixes.substr(at, end - at));
    at = end + 1;
  }
  // These checks are fatal because the loop below indexes both tables up to 338 and would read
  // past the end of a shorter one.
  ASSERT_EQ(entries.size(), 339u);
  ASSERT_EQ(pfx.size(), 339u);
  for (std::int32_t k = 1; k <= 339; ++k) {
    EXPECT_EQ(pfx[k - 1].str(), padded<5>(entries[k - 1])) << "table code " << k;
    calltext cs("W9XYZ"), cs2("W9XYZ");
    getpfx2(k, cs);
    getpfx2(k + 450, cs2);
    const std::string want = entries[k - 1] + "/W9XYZ";
    EXPECT_EQ(cs.str(), padded<12>(want)) << "table code " << k;
    EXPECT_EQ(cs2.str(), padded<12>(want)) << "table code " << k + 450;
  }
}

TEST(GetPfx2, ResultIsCutToTwelve) {
  // The prefix and its slash take five places, which leaves room for seven characters of the word.
  calltext cs("3DA0XYABCDEF");
  getpfx2(22, cs);  // 4U1I
  EXPECT_EQ(cs.str(), "4U1I/3DA0XYA");
  // In a full word the "/P" would start at position 13, so nothing of it is kept.
  calltext full("ABCDEFGHIJKL");
  getpfx2(401, full);
  EXPECT_EQ(full.str(), "ABCDEFGHIJKL");
}

// getpfx2 rewrites its word in place, so cs is set anew before each call.
TEST(GetPfx2, AddOnPrefix) {
  // Empty add-on prefixes add nothing, whether NUL or blank.
  for (addpfxtext a : {addpfx, addpfxtext(""), addpfxtext(std::string_view("\0 \0 \0 \0 ", 8))}) {
    calltext cs("K1ABC");
    getpfx2(449, cs, a);
    EXPECT_EQ(cs.str(), padded<12>("K1ABC"));
  }
  // A non-empty one goes in front, up to its first blank (or NUL).
  calltext cs("K1ABC");
  getpfx2(899, cs, addpfxtext("VE3"));
  EXPECT_EQ(cs.str(), padded<12>("VE3/K1ABC"));
  cs = calltext("K1ABC");
  // The first NUL ends the prefix after three characters; if the NULs were copied, the slash would
  // land at position 9.
  getpfx2(449, cs, addpfxtext(std::string_view("VE3\0\0\0\0\0", 8)));
  EXPECT_EQ(cs.str(), padded<12>("VE3/K1ABC"));
  // No blank: all eight characters; the result is cut to 12.
  cs = calltext("K1ABC");
  // Eight characters and the slash leave three places for the word: 8 + 1 + 3 = 12.
  getpfx2(449, cs, addpfxtext("ABCDEFGH"));
  EXPECT_EQ(cs.str(), "ABCDEFGH/K1A");
  // Other codes do not look at it.
  cs = calltext("K1ABC");
  getpfx2(1, cs, addpfxtext("VE3"));
  EXPECT_EQ(cs.str(), padded<12>("1A/K1ABC"));
}

}  // namespace
}  // namespace vesk::message
