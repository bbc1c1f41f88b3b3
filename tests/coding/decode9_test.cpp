#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

#include "coding/coding.h"

namespace vesk::coding {
namespace {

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

TEST(Mettab, OneIsTheMirrorOfZeroAbout128) {
  const metrictable& t = mettab();
  for (int s = 1; s < 256; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(t[s][1], t[256 - s][0]);
  }
  EXPECT_EQ(t[0][1], 0);
  EXPECT_EQ(t[128][0], t[128][1]);
}

}  // namespace
}  // namespace vesk::coding
