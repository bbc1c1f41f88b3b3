/*
 * Checks the strict number parsers, which accept a text only when all of it is the number and
 * otherwise return no value, and basename, which cuts a path after its last slash. The cases sit
 * mostly at the edges: signs, blanks, trailing characters and the limits of each integer type.
 */
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/paths.h"

namespace vesk {
namespace {

TEST(Numbers, ARealIsTheWholeTextInDecimal) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"1.5", 1.5},           {"-0.25", -0.25},      {"1e3", 1000.0},        {"7", 7.0},
      {"", std::nullopt},     {"+1", std::nullopt},  {" 1", std::nullopt},   {"1 ", std::nullopt},
      {"0x10", std::nullopt}, {"1,5", std::nullopt}, {"1.5.", std::nullopt}, {"e3", std::nullopt},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(parsereal(text), want) << '"' << text << '"';
  EXPECT_TRUE(std::isinf(*parsereal("inf")));
  // NaN compares unequal even to itself, so it cannot stand in the table above.
  EXPECT_TRUE(std::isnan(*parsereal("nan")));
}

TEST(Numbers, AWholeNumberFitsItsType) {
  // 18446744073709551615 is 2^64 - 1, the largest value; one more must fail instead of wrapping to
  // 0.
  EXPECT_EQ(parsewhole<std::uint64_t>("18446744073709551615"),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parsewhole<std::uint64_t>("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parsewhole<std::uint64_t>("-1"), std::nullopt);
  EXPECT_EQ(parsewhole<std::int64_t>("-9223372036854775808"),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parsewhole<std::int64_t>("-9223372036854775809"), std::nullopt);
  EXPECT_EQ(parsewhole<int>("12"), 12);
  for (const char* bad : {"", "1.0", "+1", " 1", "1 ", "1e3", "x"})
    EXPECT_EQ(parsewhole<int>(bad), std::nullopt) << '"' << bad << '"';
}

TEST(BaseName, FollowsTheLastSlash) {
  EXPECT_EQ(basename("a/b/c.wav"), "c.wav");
  EXPECT_EQ(basename("c.wav"), "c.wav");
  EXPECT_EQ(basename("/c.wav"), "c.wav");
  // Nothing follows the last slash, so the name is empty.
  EXPECT_EQ(basename("a/"), "");
  EXPECT_EQ(basename(""), "");
}

}  // namespace
}  // namespace vesk
