// The matching against the best assignment found another way (every decode
// against every signal by the Hungarian method), on randomised tables full of
// ties, and its independence of the decodes' order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <tuple>
#include <unordered_map>

#include "common/paths.h"
#include "score/score.h"

namespace vesk::testing {
namespace {

// The distance of a decode to a signal when it is a candidate: same file
// and message, within the tolerances.
std::optional<double> candidate(const corpus::truthrow& r, const score::decode& dec,
                                const score::tolerance& tol) {
  if (r.file != basename(dec.file) || r.msgsent != dec.message) return std::nullopt;
  double distance = 0;
  if (dec.freq_hz) {
    const double df = std::abs(*dec.freq_hz - r.freq_hz);
    if (!(df <= tol.df_hz)) return std::nullopt;
    distance += tol.df_hz > 0 ? df / tol.df_hz : 0;
  }
  if (dec.dt_s) {
    const double ddt = std::abs(*dec.dt_s - r.dt_s);
    if (!(ddt <= tol.ddt_s)) return std::nullopt;
    distance += tol.ddt_s > 0 ? ddt / tol.ddt_s : 0;
  }
  return distance;
}

// The best assignment found another way: each decode against every signal,
// the Hungarian method on the square matrix of all decodes and signals, a
// pair that is no candidate costing more than all candidates together (so
// that the most hits come first). Returns the hits and their total distance.
std::pair<std::int64_t, double> hungarian(std::span<const corpus::truthrow> truth,
                                          std::span<const score::decode> decodes,
                                          const score::tolerance& tol) {
  const std::size_t n = std::max(truth.size(), decodes.size());
  constexpr double none = 1e7;
  std::vector<std::vector<double>> cost(n + 1, std::vector<double>(n + 1, none));
  for (std::size_t d = 0; d < decodes.size(); ++d)
    for (std::size_t i = 0; i < truth.size(); ++i)
      if (const auto c = candidate(truth[i], decodes[d], tol)) cost[d + 1][i + 1] = *c;
  // Rows are decodes, columns signals, from 1; p[j] is the row of column j.
  std::vector<double> u(n + 1), v(n + 1);
  std::vector<std::size_t> p(n + 1), way(n + 1);
  for (std::size_t i = 1; i <= n; ++i) {
    p[0] = i;
    std::size_t j0 = 0;
    std::vector<double> minv(n + 1, std::numeric_limits<double>::infinity());
    std::vector<char> used(n + 1, 0);
    do {
      used[j0] = 1;
      const std::size_t i0 = p[j0];
      double delta = std::numeric_limits<double>::infinity();
      std::size_t j1 = 0;
      for (std::size_t j = 1; j <= n; ++j)
        if (!used[j]) {
          const double cur = cost[i0][j] - u[i0] - v[j];
          if (cur < minv[j]) {
            minv[j] = cur;
            way[j] = j0;
          }
          if (minv[j] < delta) {
            delta = minv[j];
            j1 = j;
          }
        }
      for (std::size_t j = 0; j <= n; ++j)
        if (used[j]) {
          u[p[j]] += delta;
          v[j] -= delta;
        } else {
          minv[j] -= delta;
        }
      j0 = j1;
    } while (p[j0] != 0);
    do {
      const std::size_t j1 = way[j0];
      p[j0] = p[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  std::int64_t hits = 0;
  double total = 0;
  for (std::size_t j = 1; j <= n; ++j)
    if (cost[p[j]][j] < none) {
      ++hits;
      total += cost[p[j]][j];
    }
  return {hits, total};
}

// What a matching must be whatever the assignment chosen: every hit by a
// decode of which it is a candidate, no decode hitting two signals, every
// duplicate of its nearest candidate, which is hit, every false decode
// without candidates. Returns the hits and their total distance.
std::pair<std::int64_t, double> checkmatching(std::span<const corpus::truthrow> truth,
                                              std::span<const score::decode> decodes,
                                              const score::matching& m,
                                              const score::tolerance& tol) {
  std::int64_t hits = 0;
  double total = 0;
  std::set<std::int64_t> hitters;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    if (m.matchedby[i] < 0) {
      EXPECT_EQ(m.hits[i], 0) << "signal " << i;
      continue;
    }
    const auto c = candidate(truth[i], decodes[static_cast<std::size_t>(m.matchedby[i])], tol);
    EXPECT_TRUE(c) << "signal " << i << " hit by decode " << m.matchedby[i];
    EXPECT_TRUE(hitters.insert(m.matchedby[i]).second) << "decode " << m.matchedby[i];
    ++hits;
    total += c.value_or(0);
  }
  for (const auto& [d, i] : m.duplicates) {
    const score::decode& dec = decodes[static_cast<std::size_t>(d)];
    double best = std::numeric_limits<double>::infinity();
    std::size_t at = 0;
    for (std::size_t k = 0; k < truth.size(); ++k)
      if (const auto c = candidate(truth[k], dec, tol); c && *c < best) {
        best = *c;
        at = k;
      }
    EXPECT_EQ(i, at) << "duplicate " << d;
    EXPECT_GE(m.matchedby[i], 0) << "duplicate " << d;
  }
  for (std::int64_t d : m.falses)
    for (const corpus::truthrow& r : truth)
      EXPECT_FALSE(candidate(r, decodes[static_cast<std::size_t>(d)], tol)) << "false " << d;
  return {hits, total};
}

// The level each false decode counts at, found the straightforward way
// (none for a file without signals).
std::vector<std::optional<double>> straightfalselevels(std::span<const corpus::truthrow> truth,
                                                       std::span<const score::decode> decodes,
                                                       const score::matching& m, double bin) {
  std::vector<std::optional<double>> out;
  for (std::int64_t d : m.falses) {
    const score::decode& dec = decodes[static_cast<std::size_t>(d)];
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < truth.size(); ++i)
      if (truth[i].file == basename(dec.file)) rows.push_back(i);
    if (rows.empty()) {
      out.emplace_back();
      continue;
    }
    bool onebin = true;
    for (std::size_t i : rows)
      onebin = onebin && stats::bincentre(truth[i].snr_db, bin) ==
                             stats::bincentre(truth[rows[0]].snr_db, bin);
    std::size_t at = rows[0];
    if (!onebin && dec.freq_hz) {
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t i : rows)
        if (const double df = std::abs(*dec.freq_hz - truth[i].freq_hz); df < best) {
          best = df;
          at = i;
        }
    }
    out.emplace_back(truth[at].snr_db);
  }
  return out;
}

// A table of signals on coarse grids (so that many lie at equal distances
// from a decode, and some at the same place), and decodes near them, of
// other messages, of a file of noise and of a file not in the corpus.
struct table {
  std::vector<corpus::truthrow> truth;
  std::vector<score::decode> decodes;
  std::set<std::string> files = {"A.wav", "B.wav", "C.wav", "N.wav"};
};

table randomtable(std::mt19937& r, std::size_t nsignals, std::size_t ndecodes, bool freq, bool dt) {
  const char* files[] = {"A.wav", "B.wav", "C.wav"};
  const char* messages[] = {"CQ K1ABC FN42", "K1ABC W9XYZ EN37", "TNX BOB 73 GL"};
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(r); };
  table t;
  for (std::size_t i = 0; i < nsignals; ++i) {
    corpus::truthrow s;
    s.file = files[pick(3)];
    s.msgsent = messages[pick(3)];
    s.freq_hz = 1300 + 0.5 * pick(60);
    s.dt_s = 0.25 * pick(12);
    s.snr_db = -30 + 0.5 * pick(12);
    t.truth.push_back(s);
  }
  for (std::size_t i = 0; i < ndecodes; ++i) {
    score::decode d;
    const int f = pick(10);
    d.file = f < 8 ? files[f % 3] : f == 8 ? "N.wav" : "elsewhere/X.wav";
    if (pick(4) == 0) d.file = "dir/" + d.file;
    d.message = messages[pick(3)];
    if (pick(20) == 0) d.message = "CQ NOBODY";
    if (freq) d.freq_hz = 1300 + 0.25 * pick(130) - 1;
    if (dt) d.dt_s = 0.125 * pick(30) - 0.5;
    d.line = static_cast<std::int64_t>(i + 2);
    t.decodes.push_back(d);
  }
  return t;
}

TEST(Match, TheMostHitsAtTheLeastDistance) {
  const std::uint32_t seed = 20240601;
  std::mt19937 r(seed);
  const score::tolerance tolerances[] = {{10, 2}, {0, 0}, {3, 0.5}, {9.95, 1.0}, {0.25, 0}};
  int round = 0;
  for (const score::tolerance& tol : tolerances)
    for (const bool freq : {true, false})
      for (const bool dt : {true, false})
        for (const std::size_t n : {std::size_t{1}, std::size_t{40}, std::size_t{150}}) {
          SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round++ << ": df "
                                            << tol.df_hz << ", ddt " << tol.ddt_s << ", freq "
                                            << freq << ", dt " << dt << ", " << n << " signals");
          const table t = randomtable(r, n, 2 * n + 5, freq, dt);
          const score::matching got = score::match(t.truth, t.decodes, t.files, tol);
          const auto [hits, total] = checkmatching(t.truth, t.decodes, got, tol);
          const auto [besthits, besttotal] = hungarian(t.truth, t.decodes, tol);
          ASSERT_EQ(hits, besthits);
          ASSERT_NEAR(total, besttotal, 1e-9);
          // Every decode is a hit, a duplicate, false or unknown, once.
          ASSERT_EQ(static_cast<std::size_t>(hits) + got.duplicates.size() + got.falses.size() +
                        got.unknown.size(),
                    t.decodes.size());
          for (std::int64_t d : got.unknown)
            EXPECT_EQ(
                t.files.count(std::string(basename(t.decodes[static_cast<std::size_t>(d)].file))),
                0u);

          // Each false decode at the level found the straightforward way.
          score::tally expected(1);
          for (std::size_t i = 0; i < t.truth.size(); ++i)
            expected.signal(t.truth[i].snr_db, got.hits[i] > 0);
          for (const auto& [d, i] : got.duplicates)
            expected.duplicate(t.truth[i].snr_db);
          for (const std::optional<double>& level : straightfalselevels(t.truth, t.decodes, got, 1))
            expected.falsedecode(level);
          for (std::size_t k = 0; k < got.unknown.size(); ++k)
            expected.unknownfile();
          EXPECT_EQ(score::json(score::summarize(t.truth, t.decodes, got, 1)),
                    score::json(expected.finish()));
        }
}

// The same decodes in another order: the same signals hit, by decodes at
// the same places; the same decodes false and unknown; duplicates of the
// same signals.
TEST(Match, TheOrderOfTheDecodesDoesNotMatter) {
  const std::uint32_t seed = 7;
  std::mt19937 r(seed);
  for (const score::tolerance& tol : {score::tolerance{10, 2}, score::tolerance{3, 0.5}})
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round);
      const table t = randomtable(r, 60, 150, true, round % 2 == 0);
      const score::matching m = score::match(t.truth, t.decodes, t.files, tol);
      std::vector<std::size_t> perm(t.decodes.size());
      std::iota(perm.begin(), perm.end(), std::size_t{0});
      std::shuffle(perm.begin(), perm.end(), r);
      std::vector<score::decode> shuffled;
      for (std::size_t k : perm)
        shuffled.push_back(t.decodes[k]);
      const score::matching s = score::match(t.truth, shuffled, t.files, tol);
      ASSERT_EQ(s.hits, m.hits);
      auto where = [](const score::decode& d) {
        return std::tuple{std::string(basename(d.file)), d.message, d.freq_hz, d.dt_s};
      };
      for (std::size_t i = 0; i < t.truth.size(); ++i) {
        ASSERT_EQ(s.matchedby[i] < 0, m.matchedby[i] < 0);
        if (m.matchedby[i] >= 0) {
          EXPECT_EQ(where(shuffled[static_cast<std::size_t>(s.matchedby[i])]),
                    where(t.decodes[static_cast<std::size_t>(m.matchedby[i])]));
        }
      }
      auto back = [&](std::vector<std::int64_t> v) {
        for (std::int64_t& d : v)
          d = static_cast<std::int64_t>(perm[static_cast<std::size_t>(d)]);
        std::sort(v.begin(), v.end());
        return v;
      };
      EXPECT_EQ(back(s.falses), m.falses);
      EXPECT_EQ(back(s.unknown), m.unknown);
      std::multiset<std::size_t> dm, ds;
      for (const auto& [d, i] : m.duplicates)
        dm.insert(i);
      for (const auto& [d, i] : s.duplicates)
        ds.insert(i);
      EXPECT_EQ(ds, dm);
      EXPECT_EQ(score::json(score::summarize(t.truth, shuffled, s, 1)),
                score::json(score::summarize(t.truth, t.decodes, m, 1)));
    }
}

// Two signals of one message and two decodes: taken in row order, the first
// decode would take the signal nearest to it, the only one the second can
// have, and leave the second a duplicate; the assignment hits both,
// whichever comes first.
TEST(Match, TwoDecodesNearTwoSignalsAreTwoHits) {
  std::vector<corpus::truthrow> truth(2);
  for (std::size_t i = 0; i < 2; ++i) {
    truth[i].file = "A.wav";
    truth[i].msgsent = "CQ K1ABC FN42";
    truth[i].freq_hz = 1400 + 8.0 * static_cast<double>(i);
    truth[i].dt_s = 1;
  }
  // Decode 1 is 3 Hz from signal 0 and 5 Hz from signal 1; decode 2 is 8 Hz
  // from signal 0 and 16 Hz (beyond the 10 Hz) from signal 1.
  const score::decode one{"A.wav", 1403.0, 1.0, "CQ K1ABC FN42", 2};
  const score::decode two{"A.wav", 1392.0, 1.0, "CQ K1ABC FN42", 3};
  for (const auto& list : {std::vector{one, two}, std::vector{two, one}}) {
    const score::matching m = score::match(truth, list, {"A.wav"}, {});
    EXPECT_EQ(m.hits, (std::vector<int>{1, 1}));
    EXPECT_TRUE(m.duplicates.empty());
    EXPECT_EQ(list[static_cast<std::size_t>(m.matchedby[0])].line, 3);
    EXPECT_EQ(list[static_cast<std::size_t>(m.matchedby[1])].line, 2);
  }
}

// Many signals of one message in one file, all at one place: the first
// decodes take them in truth order, the rest are duplicates of the first.
TEST(Match, SignalsAtOnePlaceAreTakenInTruthOrder) {
  corpus::truthrow s;
  s.file = "A.wav";
  s.msgsent = "CQ K1ABC FN42";
  s.freq_hz = 1400;
  s.dt_s = 1;
  const std::vector<corpus::truthrow> truth(500, s);
  const std::vector<score::decode> decodes(600, {"A.wav", 1401.0, 1.5, "CQ K1ABC FN42", 0});
  const score::matching m = score::match(truth, decodes, {"A.wav"}, {});
  std::vector<int> hits(500, 1);
  hits[0] = 101;
  EXPECT_EQ(m.hits, hits);
  ASSERT_EQ(m.duplicates.size(), 100u);
  EXPECT_EQ(m.duplicates.front(), (std::pair<std::int64_t, std::size_t>{500, 0}));
}

}  // namespace
}  // namespace vesk::testing
