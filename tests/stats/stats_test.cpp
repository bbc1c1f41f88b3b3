#include <gtest/gtest.h>

#include "../casename.h"

#include <cmath>
#include <vector>

#include "stats/stats.h"

namespace vesk::testing {
namespace {

using vesk::testing::PrintTo;

struct wilsoncase {
  const char* name;
  std::int64_t k, n;
  double low, high;
};

class Wilson : public ::testing::TestWithParam<wilsoncase> {};

// Newcombe (1998), Statistics in Medicine 17, table I, method 3 (score
// interval without continuity correction), to the four decimals printed
// there; 5/10 and 10/10 worked by hand from the formula.
TEST_P(Wilson, MatchesPublishedIntervals) {
  const wilsoncase& c = GetParam();
  const stats::interval i = stats::wilson(c.k, c.n);
  EXPECT_NEAR(i.low, c.low, 5e-5);
  EXPECT_NEAR(i.high, c.high, 5e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, Wilson,
                         ::testing::Values(wilsoncase{"81of263", 81, 263, 0.2553, 0.3662},
                                           wilsoncase{"15of148", 15, 148, 0.0624, 0.1605},
                                           wilsoncase{"0of20", 0, 20, 0.0, 0.1611},
                                           wilsoncase{"1of29", 1, 29, 0.0061, 0.1718},
                                           wilsoncase{"5of10", 5, 10, 0.2366, 0.7634},
                                           wilsoncase{"10of10", 10, 10, 0.7225, 1.0}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Wilson, EndsAreExactAndNoTrialsIsTheWholeRange) {
  EXPECT_EQ(stats::wilson(0, 7).low, 0.0);
  EXPECT_EQ(stats::wilson(7, 7).high, 1.0);
  EXPECT_EQ(stats::wilson(0, 0).low, 0.0);
  EXPECT_EQ(stats::wilson(0, 0).high, 1.0);
}

// The ends of the interval found another way: where (k/n - p)^2 equals
// z^2 p (1 - p) / n, by bisection on each side of k/n.
TEST(Wilson, EqualsTheRootsOfItsDefinitionToANanoth) {
  auto excess = [](double p, std::int64_t k, std::int64_t n) {
    const double r = static_cast<double>(k) / static_cast<double>(n);
    return (r - p) * (r - p) - stats::z95 * stats::z95 * p * (1 - p) / static_cast<double>(n);
  };
  auto root = [&](double inside, double outside, std::int64_t k, std::int64_t n) {
    // excess < 0 at `inside` (k/n), > 0 at `outside` (0 or 1) unless k/n is there.
    for (int i = 0; i < 200; ++i) {
      const double mid = (inside + outside) / 2;
      (excess(mid, k, n) <= 0 ? inside : outside) = mid;
    }
    return (inside + outside) / 2;
  };
  for (const auto& [k, n] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {1, 1}, {0, 1}, {1, 2}, {1, 29}, {15, 148}, {81, 263}, {999, 1000}, {3, 1000000}}) {
    const double r = static_cast<double>(k) / static_cast<double>(n);
    const stats::interval w = stats::wilson(k, n);
    EXPECT_NEAR(w.low, k == 0 ? 0.0 : root(r, 0, k, n), 1e-9) << k << " of " << n;
    EXPECT_NEAR(w.high, k == n ? 1.0 : root(r, 1, k, n), 1e-9) << k << " of " << n;
  }
}

TEST(BinCentre, HalfOpenBinsAroundMultiplesOfTheWidth) {
  EXPECT_EQ(stats::bincentre(-25.0, 1), -25.0);
  EXPECT_EQ(stats::bincentre(-24.5, 1), -24.0);  // the lower edge belongs to the bin
  EXPECT_EQ(stats::bincentre(-24.50001, 1), -25.0);
  EXPECT_EQ(stats::bincentre(-23.51, 1), -24.0);
  EXPECT_EQ(stats::bincentre(0.49, 1), 0.0);
  EXPECT_FALSE(std::signbit(stats::bincentre(-0.2, 1)));
  EXPECT_EQ(stats::bincentre(-26.9, 2), -26.0);
  EXPECT_EQ(stats::bincentre(-27.1, 2), -28.0);
  EXPECT_EQ(stats::bincentre(-20.3, 0.5), -20.5);
}

struct thresholdcase {
  const char* name;
  std::vector<stats::point> curve;
  std::optional<double> expected;
};

class Threshold : public ::testing::TestWithParam<thresholdcase> {};

TEST_P(Threshold, CrossesWhereTheMonotoneFitDoes) {
  const thresholdcase& c = GetParam();
  const auto t = stats::threshold50(c.curve);
  ASSERT_EQ(t.has_value(), c.expected.has_value()) << (t ? *t : 0.0);
  if (t) {
    EXPECT_NEAR(*t, *c.expected, 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Threshold,
    ::testing::Values(
        // 20 % at -28 and 70 % at -27: 0.3 of the 0.5 rise, -27.4.
        thresholdcase{"Between", {{-29, 10, 0}, {-28, 10, 2}, {-27, 10, 7}, {-26, 10, 10}}, -27.4},
        thresholdcase{"OnAPoint", {{-28, 10, 2}, {-27, 10, 5}, {-26, 10, 9}}, -27.0},
        // Counts that differ per point: 1/4 then 3/4, half way.
        thresholdcase{"UnequalCounts", {{-20, 4, 1}, {-18, 8, 6}}, -19.0},
        // A dip is pooled with the point before it: 14/20 at -29 and -28, so
        // the crossing lies between -30 (0) and -29 (0.7), not at -29.5.
        thresholdcase{"ADipIsPooled",
                      {{-30, 10, 0}, {-29, 10, 10}, {-28, 10, 4}, {-27, 10, 8}},
                      -30 + 0.5 / 0.7},
        // A lowest bin of 2 signals at 1/2 is pooled with the 40 of the next
        // (1/42): the 40-signal points decide, 0.4 at -28 and 0.7 at -27.
        thresholdcase{
            "AThinHalfBinBelowTheCurve",
            {{-32, 2, 1}, {-31, 40, 0}, {-30, 40, 4}, {-29, 40, 10}, {-28, 40, 16}, {-27, 40, 28}},
            -28 + 0.1 / 0.3},
        // A first bin of 3 signals at 2/3 does not hide the crossing above
        // it: pooled 2/43, then 0.3 at -29 and 0.8 at -28.
        thresholdcase{
            "AThinHighFirstBin", {{-31, 3, 2}, {-30, 40, 0}, {-29, 40, 12}, {-28, 40, 32}}, -28.6},
        // Pooled by signals, 12/42, not by points ((1 + 0.25) / 2 would be
        // above 50 % from the first point on).
        thresholdcase{"WeightedByTheSignals",
                      {{-31, 2, 2}, {-30, 40, 10}, {-29, 40, 36}},
                      -30 + (0.5 - 12.0 / 42) / (0.9 - 12.0 / 42)},
        // 7/10 then 2/30 pools to 9/40, below the 6/10 before it, so all
        // three pool to 15/50 = 0.3.
        thresholdcase{"PoolingRunsBack",
                      {{-30, 10, 6}, {-29, 10, 7}, {-28, 30, 2}, {-27, 30, 30}},
                      -28 + 0.2 / 0.7},
        // 3/4 and 1/4 pool to exactly one half over -30 and -29.
        thresholdcase{"APooledHalfInItsMiddle",
                      {{-31, 10, 0}, {-30, 4, 3}, {-29, 4, 1}, {-28, 10, 10}},
                      -29.5},
        thresholdcase{"PooledBelowHalf", {{-32, 10, 5}, {-31, 10, 4}, {-30, 10, 3}}, std::nullopt},
        thresholdcase{"NeverReached", {{-30, 10, 0}, {-29, 10, 4}}, std::nullopt},
        thresholdcase{"AboveFromTheStart", {{-20, 10, 6}, {-19, 10, 10}}, std::nullopt},
        thresholdcase{"Empty", {}, std::nullopt}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The bin widths the curves take, both ends and a step beyond each; a level
// that is not a number is a caller's fault too.
TEST(BinCentre, WidthsWithinTheStatedRange) {
  EXPECT_DOUBLE_EQ(stats::bincentre(-20.0004, stats::minbin_db), -20.0);
  EXPECT_DOUBLE_EQ(stats::bincentre(-20.0006, stats::minbin_db), -20.001);
  EXPECT_EQ(stats::bincentre(-49, stats::maxbin_db), 0.0);
  EXPECT_EQ(stats::bincentre(-51, stats::maxbin_db), -100.0);
  EXPECT_DEATH(stats::bincentre(-20, 0.0009), "bincentre: bin width outside");
  EXPECT_DEATH(stats::bincentre(-20, 100.1), "bincentre: bin width outside");
  EXPECT_DEATH(stats::bincentre(-20, 1e300), "bincentre: bin width outside");
  EXPECT_DEATH(stats::bincentre(std::nan(""), 1), "bincentre: .*level that is not a finite");
}

}  // namespace
}  // namespace vesk::testing
