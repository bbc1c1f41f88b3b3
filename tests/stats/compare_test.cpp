// McNemar's test, the logistic curve and the paired bootstrap against
// answers worked from their definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stats/compare.h"

namespace vesk::testing {
namespace {

// 2 P[X <= min(b, c)], X ~ Binomial(b + c, 1/2), from exact binomial
// coefficients (b + c <= 62), capped at 1.
double mcnemarbycount(int b, int c) {
  const int n = b + c, k = std::min(b, c);
  long double sum = 0;
  std::uint64_t coef = 1;  // C(n, i)
  for (int i = 0; i <= k; ++i) {
    sum += static_cast<long double>(coef);
    coef = coef * static_cast<std::uint64_t>(n - i) / static_cast<std::uint64_t>(i + 1);
  }
  return static_cast<double>(std::min(1.0L, 2 * sum / std::ldexp(1.0L, n)));
}

TEST(McNemar, EqualsTheBinomialSumOfTheDiscordantPairs) {
  const std::vector<std::pair<int, int>> small = {{0, 1},   {1, 0},  {1, 5},  {5, 1},
                                                  {3, 3},   {2, 3},  {0, 10}, {12, 30},
                                                  {30, 12}, {0, 60}, {25, 37}};
  for (const auto& [b, c] : small)
    EXPECT_NEAR(stats::mcnemar(b, c), mcnemarbycount(b, c), 1e-9) << b << ", " << c;
  EXPECT_EQ(stats::mcnemar(0, 0), 1.0);
  EXPECT_NEAR(stats::mcnemar(1, 5), 14.0 / 64, 1e-12);
  EXPECT_EQ(stats::mcnemar(40, 40), 1.0);

  // Large counts: the terms from the one at 0 upward by their ratio, in
  // long double, with 2^-n carried as a logarithm.
  for (const auto& [b, c] : std::vector<std::pair<int, int>>{{500, 600}, {900, 1000}, {3, 2000}}) {
    const int n = b + c, k = std::min(b, c);
    long double term = 1, sum = 0;
    for (int i = 0; i <= k; ++i) {
      sum += term;
      term = term * (n - i) / (i + 1);
    }
    const double want =
        static_cast<double>(std::min(1.0L, 2 * std::exp(std::log(sum) - n * std::log(2.0L))));
    EXPECT_NEAR(stats::mcnemar(b, c), want, 1e-9 * std::max(want, 1e-300)) << b << ", " << c;
  }
}

// The log-likelihood of the curve 1 / (1 + exp(-s (x - t))).
double loglik(const std::vector<stats::point>& pts, double t, double s) {
  double l = 0;
  for (const stats::point& p : pts) {
    const double r = 1 / (1 + std::exp(-s * (p.snr_db - t)));
    l += static_cast<double>(p.decoded) * std::log(r) +
         static_cast<double>(p.signals - p.decoded) * std::log(1 - r);
  }
  return l;
}

// The best log-likelihood over the slope at threshold t, by golden-section
// search over 0 to 50 per dB.
double profilebysearch(const std::vector<stats::point>& pts, double t) {
  double lo = 0, hi = 50;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 200; ++i) {
    const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
    if (loglik(pts, t, m1) < loglik(pts, t, m2))
      lo = m1;
    else
      hi = m2;
  }
  return loglik(pts, t, (lo + hi) / 2);
}

TEST(Logistic, FitsTablesWhoseAnswersAreKnown) {
  // Symmetric about 0: the threshold is 0, and the slope solves
  // 16 - 20 sigmoid(s) = 0, so s = ln 4.
  const std::vector<stats::point> sym = {{-1, 10, 2}, {0, 10, 5}, {1, 10, 8}};
  auto f = stats::fitlogistic(sym);
  ASSERT_TRUE(f);
  EXPECT_NEAR(f->threshold_db, 0, 1e-12);
  EXPECT_NEAR(f->slope_per_db, std::log(4.0), 1e-12);
  EXPECT_NEAR(f->loglik, loglik(sym, 0, std::log(4.0)), 1e-12);
  EXPECT_NEAR(f->low_db, -f->high_db, 1e-9);

  // Two levels: the curve passes through both rates, 10/50 at 0 dB and
  // 30/50 at 2 dB, so s = ln 6 / 2 and t = 2 ln 4 / ln 6; shifted by 10 dB
  // and given one signal a point, the same curve 10 dB on.
  const std::vector<stats::point> two = {{0, 50, 10}, {2, 50, 30}};
  std::vector<stats::point> single;
  for (const stats::point& p : two)
    for (int i = 0; i < 50; ++i)
      single.push_back({p.snr_db + 10, 1, i < p.decoded ? 1 : 0});
  for (const auto& [pts, shift] :
       std::vector<std::pair<std::vector<stats::point>, double>>{{two, 0}, {single, 10}}) {
    f = stats::fitlogistic(pts);
    ASSERT_TRUE(f);
    EXPECT_NEAR(f->threshold_db, shift + 2 * std::log(4.0) / std::log(6.0), 1e-10);
    EXPECT_NEAR(f->slope_per_db, std::log(6.0) / 2, 1e-10);
    // Each end of the interval: the best likelihood there, found by a
    // search of its own, is 1.92 below the fit's.
    const double floor = f->loglik - stats::z95 * stats::z95 / 2;
    EXPECT_LT(f->low_db, f->threshold_db);
    EXPECT_GT(f->high_db, f->threshold_db);
    EXPECT_NEAR(profilebysearch(pts, f->low_db), floor, 1e-7);
    EXPECT_NEAR(profilebysearch(pts, f->high_db), floor, 1e-7);
    const auto bare = stats::fitlogistic(pts, false);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->threshold_db, f->threshold_db);
  }

  // An end the profile never reaches: with 2/10 and 6/10, a curve ever
  // flatter and farther up comes within 1.92 of the fit (a constant rate
  // of 8/20 has log-likelihood -13.46, above -11.73 - 1.92), while the
  // lower end is found.
  f = stats::fitlogistic(std::vector<stats::point>{{0, 10, 2}, {2, 10, 6}});
  ASSERT_TRUE(f);
  EXPECT_NEAR(f->threshold_db, 2 * std::log(4.0) / std::log(6.0), 1e-10);
  EXPECT_TRUE(std::isfinite(f->low_db));
  EXPECT_EQ(f->high_db, INFINITY);
}

TEST(Logistic, NoFitWhereTheLikelihoodHasNoMaximum) {
  const std::vector<std::vector<stats::point>> none = {
      {{0, 5, 5}, {1, 5, 5}},             // every signal decoded
      {{0, 5, 0}, {1, 5, 0}},             // none
      {{0, 5, 0}, {1, 5, 5}},             // a step
      {{0, 5, 0}, {1, 5, 2}, {2, 5, 5}},  // misses at or below every decode
      {{0, 5, 4}, {1, 5, 2}},             // falling
      {},
  };
  for (std::size_t i = 0; i < none.size(); ++i)
    EXPECT_FALSE(stats::fitlogistic(none[i])) << i;
}

// Signals whose counts per level are the given ones, A's and B's hits laid
// over them in order.
std::vector<stats::paired> pairs(const std::vector<std::tuple<double, int, int, int>>& levels) {
  std::vector<stats::paired> s;
  for (const auto& [x, n, ka, kb] : levels)
    for (int i = 0; i < n; ++i)
      s.push_back({x, i < ka, i < kb});
  return s;
}

TEST(PairedBootstrap, KnownDifferencesAndTheirIntervals) {
  // A through 3/10 and 7/10 (t = 0.5), B through 5/10 and 9/10 (t = 0).
  const auto s = pairs({{0, 10, 3, 5}, {1, 10, 7, 9}});
  const auto d = stats::thresholddifference(s, 7);
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->diff_db, -0.5, 1e-10);
  EXPECT_LT(d->range.low, d->diff_db);
  EXPECT_GT(d->range.high, d->diff_db);

  // Turned round, the same draws give the interval turned round.
  std::vector<stats::paired> swapped = s;
  for (stats::paired& p : swapped)
    std::swap(p.a, p.b);
  const auto back = stats::thresholddifference(swapped, 7);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->diff_db, 0.5, 1e-10);
  EXPECT_NEAR(back->range.low, -d->range.high, 1e-10);
  EXPECT_NEAR(back->range.high, -d->range.low, 1e-10);

  // The same seed draws the same; a receiver against itself differs by 0
  // in every resampling.
  const auto again = stats::thresholddifference(s, 7);
  EXPECT_EQ(again->range.low, d->range.low);
  EXPECT_EQ(again->range.high, d->range.high);
  const auto self = stats::thresholddifference(pairs({{0, 10, 3, 3}, {1, 10, 7, 7}}), 7);
  ASSERT_TRUE(self);
  EXPECT_EQ(self->diff_db, 0);
  EXPECT_EQ(self->range.low, 0);
  EXPECT_EQ(self->range.high, 0);

  // A curve that cannot be fitted on all the signals: no difference.
  EXPECT_FALSE(stats::thresholddifference(pairs({{0, 10, 0, 3}, {1, 10, 10, 7}}), 7));
}

// The bootstrap interval's width against the asymptotic variance of the
// difference: each fit's 50 % point moves with the signals' scores as
// grad(t) I^-1 sum_i s_i, s_i = (y_i - p_i) (1, x_i), so a resampling of
// the signals moves the difference with variance sum_i (u_Bi - u_Ai)^2,
// u_i = grad(t) I^-1 s_i. With 1000 resamplings each end is found to about
// 4 % of the half-width (the 2.5 % quantile's standard error, 0.085 of a
// standard deviation, against 1.96), so the half-width must come within
// 10 % of 1.96 times the root of that variance; at the 5 and 95 %
// percentiles it would be 16 % short.
TEST(PairedBootstrap, TheIntervalIsAsWideAsTheDifferenceVaries) {
  // A at 0 dB with slope 1.5, B at 0.4 dB with slope 1.2, 300 signals a
  // level from -3 to 3 dB, B's decodes spread over the signals apart from
  // A's (signal j of a level is B's when (37 j mod 300) < B's count).
  std::vector<stats::paired> s;
  const int n = 300;
  for (int level = -3; level <= 3; ++level) {
    const int ka = static_cast<int>(std::lround(n / (1 + std::exp(-1.5 * level))));
    const int kb = static_cast<int>(std::lround(n / (1 + std::exp(-1.2 * (level - 0.4)))));
    for (int j = 0; j < n; ++j)
      s.push_back({static_cast<double>(level), j < ka, (37 * j) % n < kb});
  }
  auto fit = [&](bool b) {
    std::vector<stats::point> pts;
    for (const stats::paired& p : s) {
      if (pts.empty() || pts.back().snr_db != p.snr_db) pts.push_back({p.snr_db, 0, 0});
      ++pts.back().signals;
      pts.back().decoded += b ? p.b : p.a;
    }
    return *stats::fitlogistic(pts, false);
  };
  const stats::logistic fa = fit(false), fb = fit(true);
  // u_i for one fit, in the parameters (a, b) of a + b x = s (x - t).
  auto moves = [&](const stats::logistic& f, bool b) {
    double i00 = 0, i01 = 0, i11 = 0;
    std::vector<double> r(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      const double x = s[i].snr_db;
      const double p = 1 / (1 + std::exp(-f.slope_per_db * (x - f.threshold_db)));
      i00 += p * (1 - p);
      i01 += p * (1 - p) * x;
      i11 += p * (1 - p) * x * x;
      r[i] = (b ? s[i].b : s[i].a) - p;
    }
    const double det = i00 * i11 - i01 * i01;
    // grad(t) = (-1/s, t/s) times I^-1.
    const double g0 = -1 / f.slope_per_db, g1 = f.threshold_db / f.slope_per_db;
    const double h0 = (i11 * g0 - i01 * g1) / det, h1 = (i00 * g1 - i01 * g0) / det;
    std::vector<double> u(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
      u[i] = r[i] * (h0 + h1 * s[i].snr_db);
    return u;
  };
  const std::vector<double> ua = moves(fa, false), ub = moves(fb, true);
  double var = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    var += (ub[i] - ua[i]) * (ub[i] - ua[i]);
  const auto d = stats::thresholddifference(s, 11);
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->diff_db, fb.threshold_db - fa.threshold_db, 1e-12);
  EXPECT_NEAR((d->range.high - d->range.low) / 2, stats::z95 * std::sqrt(var),
              0.1 * stats::z95 * std::sqrt(var));
}

}  // namespace
}  // namespace vesk::testing
