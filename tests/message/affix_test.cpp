// Callsign prefixes and suffixes.
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "helpers.h"

namespace vesk::message {
namespace {

using testing::padded;
using testing::shown;

struct pfx1case {
  const char* word;
  const char* after;  // nullptr: unchanged
  std::int32_t affixcode;
  int affixform;
};

void PrintTo(const pfx1case& c, std::ostream* os) {
  *os << '"' << c.word << '"';
}

class GetPfx1 : public ::testing::TestWithParam<pfx1case> {};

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

  calltext nul(std::string_view("\0X/K1ABC", 8));
  EXPECT_THROW(getpfx1(nul, code, form), invalid_character);
  // A control character outside the used characters is not looked at.
  calltext far("PJ4/K1ABC\x01");
  getpfx1(far, code, form);
  EXPECT_EQ(code, 1292520);
  EXPECT_EQ(far.str(), padded<12>("K1ABC\x01"));
  // Bytes 128..255 count as blanks.
  calltext high("K1ABC/\xe9");
  getpfx1(high, code, form);
  EXPECT_EQ(code, 36 * 37 * 37 + 36 * 37 + 36);
  EXPECT_EQ(form, 2);
}

TEST(Tables, PfxAndSfx) {
  EXPECT_EQ(pfx.size(), 339u);
  EXPECT_EQ(pfx[0].str(), "1A   ");
  EXPECT_EQ(pfx[113].str(), "FG   ");
  EXPECT_EQ(pfx[338].str(), "E5   ");
  EXPECT_EQ(pfx[216].str(), "PY0F ");
  EXPECT_EQ(pfx[217].str(), "PT0S ");
  for (const pfxtext& e : pfx) {
    EXPECT_EQ(e.at(5), ' ');
    EXPECT_FALSE(e.blank());
  }
  EXPECT_EQ(sfx.str(), "P0123456789A");
  for (std::size_t p = 1; p <= 8; ++p)
    EXPECT_EQ(addpfx.at(p), '\0');
}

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

TEST(GetPfx2, EveryPrefixEntry) {
  for (std::int32_t k = 1; k <= 339; ++k) {
    calltext cs("W9XYZ"), cs2("W9XYZ");
    getpfx2(k, cs);
    getpfx2(k + 450, cs2);
    const std::string want = std::string(pfx[k - 1].trimmed()) + "/W9XYZ";
    EXPECT_EQ(cs.str(), padded<12>(want));
    EXPECT_EQ(cs2.str(), padded<12>(want));
  }
}

TEST(GetPfx2, ResultIsCutToTwelve) {
  calltext cs("3DA0XYABCDEF");
  getpfx2(22, cs);  // 4U1I
  EXPECT_EQ(cs.str(), "4U1I/3DA0XYA");
  calltext full("ABCDEFGHIJKL");
  getpfx2(401, full);
  EXPECT_EQ(full.str(), "ABCDEFGHIJKL");
}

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
  getpfx2(449, cs, addpfxtext(std::string_view("VE3\0\0\0\0\0", 8)));
  EXPECT_EQ(cs.str(), padded<12>("VE3/K1ABC"));
  // No blank: all eight characters; the result is cut to 12.
  cs = calltext("K1ABC");
  getpfx2(449, cs, addpfxtext("ABCDEFGH"));
  EXPECT_EQ(cs.str(), "ABCDEFGH/K1A");
  // Other codes do not look at it.
  cs = calltext("K1ABC");
  getpfx2(1, cs, addpfxtext("VE3"));
  EXPECT_EQ(cs.str(), padded<12>("1A/K1ABC"));
}

}  // namespace
}  // namespace vesk::message
