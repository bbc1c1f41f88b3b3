// The grid and report field and the locator arithmetic.
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "helpers.h"

namespace vesk::message {
namespace {

using testing::padded;

// One row of the packgrid table. A word that is itself a locator comes back from unpackgrid
// unchanged, while a report comes back in its full form, with a sign and two digits.
struct gridcase {
  const char* word;
  std::int32_t gridcode;  // -1: text flag set
  const char* after;      // the word after packgrid (nullptr: unchanged)
  const char* unpacked;   // unpackgrid of the value (nullptr: the word itself)
};

void PrintTo(const gridcase& c, std::ostream* os) {
  *os << '"' << c.word << '"';
}

class PackGrid : public ::testing::TestWithParam<gridcase> {};

TEST_P(PackGrid, EdgeCaseTable) {
  const gridcase& t = GetParam();
  gridtext grid(t.word);
  std::int32_t gridcode = 4711;
  bool text = false;
  packgrid(grid, gridcode, text);
  EXPECT_EQ(grid.str(), padded<4>(t.after ? t.after : t.word));
  // With the text flag set there is no packed value, so the row ends before unpackgrid would be
  // handed the 4711.
  if (t.gridcode < 0) {
    EXPECT_TRUE(text);
    EXPECT_EQ(gridcode, 4711) << "gridcode must not be written";
    return;
  }
  EXPECT_FALSE(text);
  EXPECT_EQ(gridcode, t.gridcode);
  gridtext back;
  unpackgrid(gridcode, back);
  EXPECT_EQ(back.str(), padded<4>(t.unpacked ? t.unpacked : t.word));
}

// FN42 packs as 180*(179 - 54) + 132 = 22632. Reports -01 to -30 add their size to 32401, or to
// 32431 after an R. Other reports from -50 to 49 borrow a locator: 50 is added and the two digits
// go after KA, or after LA with an R, so -45 becomes KA05, which is 14225. That is why the word
// changes in those rows. Two digits at most are read after the sign, so -100 counts as -10, and a
// comma ends the number, as in "5,AB".
INSTANTIATE_TEST_SUITE_P(Table, PackGrid,
                         ::testing::ValuesIn(std::vector<gridcase>{
                             {"FN42", 22632, nullptr, nullptr},
                             {"JN58", 15258, nullptr, nullptr},
                             {"AA00", 32220, nullptr, nullptr},
                             {"RR99", 179, nullptr, nullptr},
                             {"", 32401, nullptr, ""},
                             {"-15", 32416, nullptr, "-15"},
                             {"-5", 32406, nullptr, "-05"},
                             {"-05", 32406, nullptr, "-05"},
                             {"-01", 32402, nullptr, "-01"},
                             {"-30", 32431, nullptr, "-30"},
                             {"-100", 32411, nullptr, "-10"},
                             {"R-15", 32446, nullptr, "R-15"},
                             {"R-01", 32432, nullptr, "R-01"},
                             {"R-30", 32461, nullptr, "R-30"},
                             {"RO", 32462, nullptr, nullptr},
                             {"RRR", 32463, nullptr, nullptr},
                             {"73", 32464, nullptr, nullptr},
                             {"-45", 14225, "KA05", "-45"},
                             {"R-45", 12425, "LA05", "R-45"},
                             {"-31", 14049, "KA19", "-31"},
                             {"+10", 13140, "KA60", "+10"},
                             {"5", 13325, "KA55", "+05"},
                             {"0", 13320, "KA50", "+00"},
                             {"-0", 13320, "KA50", "+00"},
                             {"-50", 14220, "KA00", "-50"},
                             {"49", 12609, "KA99", "+49"},
                             {"R-00", 11520, "LA50", "R+00"},
                             {"5,AB", 13325, "KA55", "+05"},
                             {"50", -1, nullptr, nullptr},
                             {"1234", -1, nullptr, nullptr},
                             {"fn42", -1, nullptr, nullptr},
                             {"SS00", -1, nullptr, nullptr},
                             {"AB", -1, nullptr, nullptr},
                             {"-AB", -1, nullptr, nullptr},
                             {"R-AB", -1, nullptr, nullptr},
                             {"-1A", -1, nullptr, nullptr},
                             {"/5", -1, nullptr, nullptr},
                             {"-", -1, nullptr, nullptr},
                             {"R-", -1, nullptr, nullptr},
                             {"-,5", -1, nullptr, nullptr},   // no value in step 3
                             {"R-/5", -1, nullptr, nullptr},  // no value in step 4
                             {"-99", -1, nullptr, nullptr},
                             {"RR95", 175, nullptr, nullptr},  // a polar locator packs as any other
                         }));

TEST(PackGrid, EveryLocatorFollowsTheValueSpaceFormula) {
  for (int l1 = 0; l1 < 18; ++l1)
    for (int l2 = 0; l2 < 18; ++l2)
      for (int d1 = 0; d1 < 10; ++d1)
        for (int d2 = 0; d2 < 10; ++d2) {
          // The casts are needed because a braced list of char does not accept an int sum.
          std::string w = {static_cast<char>('A' + l1), static_cast<char>('A' + l2),
                           static_cast<char>('0' + d1), static_cast<char>('0' + d2)};
          gridtext g(w);
          std::int32_t code = -1;
          bool text = true;
          packgrid(g, code, text);
          ASSERT_FALSE(text) << w;
          ASSERT_EQ(code, 180 * (179 - (10 * l1 + d1)) + 10 * l2 + d2) << w;
          gridtext back;
          unpackgrid(code, back);
          // KA and LA squares double as the reports outside -01 to -30, so KA05 unpacks as -45;
          // for them just the packed value is checked.
          if (w.substr(0, 2) != "KA" && w.substr(0, 2) != "LA") {
            ASSERT_EQ(back.str(), w);
          }
        }
}

// Locators fill 0 to 32399 and the last word, 73, has 32464, so 32400 and 32465 are the first
// values beyond each. 32401 is the value of a blank word. The four X have to be overwritten with
// blanks.
TEST(UnpackGrid, ValuesThatStandForNothing) {
  for (std::int32_t v : {32400, 32401, 32465, 32767}) {
    gridtext g("XXXX");
    unpackgrid(v, g);
    EXPECT_EQ(g.str(), "    ") << v;
  }
}

// Longitude is positive to the west. FN42 gives 180 - 100 - 8 - 12.5*5/60 = 70.9583 and -90 + 130
// + 2 + 12.5*2.5/60 = 42.5208, the centre of subsquare mm, which is assumed when none is given.
// The floats are compared exactly, so a change in the precision or order of the arithmetic can
// show up here.
TEST(Grid2Deg, SinglePrecisionCentres) {
  float westlon = 0, northlat = 0;
  grid2deg(loctext("FN42"), westlon, northlat);
  EXPECT_EQ(westlon, 70.958336f);
  EXPECT_EQ(northlat, 42.520832f);
  grid2deg(loctext("FN42mm"), westlon, northlat);
  EXPECT_EQ(westlon, 70.958336f);
  EXPECT_EQ(northlat, 42.520832f);
  grid2deg(loctext("JN58td"), westlon, northlat);
  // East comes out negative: 180 - 180 - 10 - 19.5*5/60 = -11.625.
  EXPECT_EQ(westlon, -11.625f);
  EXPECT_EQ(northlat, 48.145832f);
  loctext g;
  deg2grid(westlon, northlat, g);
  EXPECT_EQ(g.str(), "JN58td");
  // Case of the letters: fields upper, subsquare lower.
  grid2deg(loctext("jn58TD"), westlon, northlat);
  EXPECT_EQ(westlon, -11.625f);
  EXPECT_EQ(northlat, 48.145832f);
}

// An unusable fifth character discards the sixth as well: the x in "@x" would give another
// latitude if it were still read. '@' is the character just before 'A', and the bytes from 128 up
// must be refused whether char is signed or not.
TEST(Grid2Deg, UnusableSubsquareCountsAsMm) {
  float w1 = 0, n1 = 0, w2 = 0, n2 = 0;
  grid2deg(loctext("FN42mm"), w1, n1);
  for (std::string_view sub : {std::string_view("  "), std::string_view("@x"),
                               std::string_view("\x80x"), std::string_view("\xffz")}) {
    std::string s = "FN42";
    s += sub;
    grid2deg(loctext(s), w2, n2);
    EXPECT_EQ(w2, w1);
    EXPECT_EQ(n2, n1);
  }
}

// The strides thin the sweep to 51840 locators, with all 18 longitude fields kept.
TEST(Deg2Grid, RoundTripOfEverySubsquareCentre) {
  const char* sub = "abcdefghijklmnopqrstuvwx";
  for (int l1 = 0; l1 < 18; l1 += 1)
    for (int d1 = 0; d1 < 10; d1 += 3)
      for (int s1 = 0; s1 < 24; s1 += 5)
        for (int l2 = 0; l2 < 18; l2 += 2)
          for (int d2 = 0; d2 < 10; d2 += 3)
            for (int s2 = 0; s2 < 24; s2 += 7) {
              std::string w = {static_cast<char>('A' + l1),
                               static_cast<char>('A' + l2),
                               static_cast<char>('0' + d1),
                               static_cast<char>('0' + d2),
                               sub[s1],
                               sub[s2]};
              float lon = 0, lat = 0;
              // A centre lies 2.5 minutes of longitude and 1.25 minutes of latitude from the
              // nearest edge of its subsquare, far more than float rounding can shift it, so
              // deg2grid has to find the same letters.
              grid2deg(loctext(w), lon, lat);
              loctext g;
              deg2grid(lon, lat, g);
              ASSERT_EQ(g.str(), w);
            }
}

// The shifted longitudes are about -289.04 and 430.96 degrees; a full turn either way must name
// the same place.
TEST(Deg2Grid, LongitudeIsBroughtIntoRange) {
  loctext a, b;
  deg2grid(70.958336f, 42.520832f, a);
  deg2grid(70.958336f - 360.0f, 42.520832f, b);
  EXPECT_EQ(a.str(), "FN42mm");
  EXPECT_EQ(b.str(), "FN42mm");
  deg2grid(70.958336f + 360.0f, 42.520832f, b);
  EXPECT_EQ(b.str(), "FN42mm");
}

// Five codes share each two-degree column, with the latitude digit running from 5 to 9, and the
// columns go westward: 5 is RR99 and 6 is RR85. Code 450 ends the eastern half at JR09 and 451
// opens the western half at IR95.
TEST(K2Grid, TableCodesToPolarLocators) {
  struct kc {
    std::int32_t k;
    const char* grid;
  };
  for (kc t : {kc{1, "RR95ma"}, kc{5, "RR99ma"}, kc{6, "RR85ma"}, kc{339, "LR28ma"},
               kc{401, "JR95ma"}, kc{412, "JR76ma"}, kc{449, "JR08ma"}, kc{450, "JR09ma"},
               kc{451, "IR95ma"}, kc{789, "CR28ma"}, kc{900, "AR09ma"}}) {
    loctext g;
    k2grid(t.k, g);
    EXPECT_EQ(g.str(), t.grid) << t.k;
  }
  // Above 900: the locator of 451 + ((k - 1) mod 450).
  for (std::int32_t k : {901, 1000, 1350, 1351, 99999}) {
    loctext a, b;
    k2grid(k, a);
    k2grid(451 + (k - 1) % 450, b);
    EXPECT_EQ(a, b) << k;
  }
}

TEST(Grid2K, TableCodesAndOrdinaryLocators) {
  std::int32_t k = -1;
  grid2k(loctext("FN42ma"), k);
  EXPECT_EQ(k, 0);
  // 5*(179 - 55) + 5 - 4 = 621.
  grid2k(loctext("FR55ma"), k);
  EXPECT_EQ(k, 621);
  // The subsquare matters.
  grid2k(loctext("RR95mm"), k);
  EXPECT_EQ(k, 2);
  grid2k(loctext("FR54mm"), k);
  EXPECT_EQ(k, 621);
}

TEST(Grid2K, ChainReturnsEveryTableCode) {
  // k2grid, first four characters, packgrid, unpackgrid, append "ma", grid2k.
  for (std::int32_t k = 1; k <= 900; ++k) {
    loctext g6;
    k2grid(k, g6);
    // The second letter R keeps these locators apart from KA and LA, which would come back from
    // unpackgrid as reports and lose the table code.
    ASSERT_EQ(g6.at(2), 'R');
    ASSERT_GE(g6.at(4), '5');
    ASSERT_EQ(g6.sub<2>(5, 6).str(), "ma");
    ASSERT_EQ(k <= 450, g6.at(1) >= 'J') << k;  // east of the zero meridian
    // A packed value carries four characters, so the subsquare is lost here and "ma" has to be put
    // back before grid2k.
    gridtext g = g6.sub<4>(1, 4);
    std::int32_t code = -1;
    bool text = true;
    packgrid(g, code, text);
    ASSERT_FALSE(text);
    gridtext back;
    unpackgrid(code, back);
    std::int32_t k2 = -1;
    grid2k(loctext(back.str() + "ma"), k2);
    ASSERT_EQ(k2, k) << g6.str();
  }
}

TEST(Grid2K, EveryOtherLocatorGivesZero) {
  int polar = 0;
  for (int l1 = 0; l1 < 18; ++l1)
    for (int l2 = 0; l2 < 18; ++l2)
      for (int d1 = 0; d1 < 10; ++d1)
        for (int d2 = 0; d2 < 10; ++d2) {
          std::string w = {static_cast<char>('A' + l1),
                           static_cast<char>('A' + l2),
                           static_cast<char>('0' + d1),
                           static_cast<char>('0' + d2),
                           'm',
                           'a'};
          std::int32_t k = -1;
          grid2k(loctext(w), k);
          // Second letter R, the last latitude field, with digits 5 to 9: the squares from 85
          // degrees north to the pole.
          const bool band = l2 == 17 && d2 >= 5;
          if (band) {
            ++polar;
            ASSERT_EQ(k, 5 * (179 - 10 * l1 - d1) + d2 - 4) << w;
          } else {
            ASSERT_EQ(k, 0) << w;
          }
        }
  // 180 longitude columns times five rows, so each table code from 1 to 900 belongs to one
  // locator.
  EXPECT_EQ(polar, 900);
}

TEST(Grid2K, ReportsAndWordsGiveZero) {
  // Every text unpackgrid writes that is not a locator.
  for (std::int32_t v = 32400; v <= 32767; ++v) {
    gridtext g;
    unpackgrid(v, g);
    std::int32_t k = -1;
    grid2k(loctext(g.str() + "ma"), k);
    ASSERT_EQ(k, 0) << g.str();
  }
  // These include the reports that travel as KA and LA locators. They are built the way unpackgrid
  // writes them, with two digits and a plus sign for zero, so that none is mistaken for a table
  // code.
  for (std::int32_t n = -50; n <= 49; ++n)
    for (const char* lead : {"", "R"}) {
      gridtext g(std::string(lead) + (n < 0 ? "-" : "+") + char('0' + std::abs(n) / 10) +
                 char('0' + std::abs(n) % 10));
      std::int32_t k = -1;
      grid2k(loctext(g.str() + "ma"), k);
      ASSERT_EQ(k, 0) << g.str();
    }
}

}  // namespace
}  // namespace vesk::message
