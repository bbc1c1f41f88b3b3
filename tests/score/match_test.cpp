// The matching against a straightforward one, which compares each decode with
// every signal of its file, on randomised tables full of ties.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <unordered_map>

#include "common/paths.h"
#include "score/score.h"

namespace vesk::testing {
namespace {

// Each decode against every signal of its file, in truth order.
score::matching straightmatch(std::span<const corpus::truthrow> truth,
                              std::span<const score::decode> decodes,
                              const std::set<std::string>& corpusfiles,
                              const score::tolerance& tol) {
  score::matching m;
  m.hits.assign(truth.size(), 0);
  std::unordered_map<std::string_view, std::vector<std::size_t>> byfile;
  for (std::size_t i = 0; i < truth.size(); ++i)
    byfile[truth[i].file].push_back(i);
  for (std::size_t d = 0; d < decodes.size(); ++d) {
    const score::decode& dec = decodes[d];
    const std::string_view file = basename(dec.file);
    const auto rows = byfile.find(file);
    const std::int64_t index = static_cast<std::int64_t>(d);
    if (rows == byfile.end()) {
      (corpusfiles.count(std::string(file)) != 0 ? m.falses : m.unknown).push_back(index);
      continue;
    }
    double bestfree = std::numeric_limits<double>::infinity(), bestdone = bestfree;
    std::optional<std::size_t> free, done;
    for (std::size_t i : rows->second) {
      const corpus::truthrow& r = truth[i];
      if (r.msgsent != dec.message) continue;
      double distance = 0;
      if (dec.freq_hz) {
        const double df = std::abs(*dec.freq_hz - r.freq_hz);
        if (!(df <= tol.df_hz)) continue;
        distance += tol.df_hz > 0 ? df / tol.df_hz : 0;
      }
      if (dec.dt_s) {
        const double ddt = std::abs(*dec.dt_s - r.dt_s);
        if (!(ddt <= tol.ddt_s)) continue;
        distance += tol.ddt_s > 0 ? ddt / tol.ddt_s : 0;
      }
      double& best = m.hits[i] == 0 ? bestfree : bestdone;
      if (distance < best) {
        best = distance;
        (m.hits[i] == 0 ? free : done) = i;
      }
    }
    if (free) {
      ++m.hits[*free];
    } else if (done) {
      ++m.hits[*done];
      m.duplicates.emplace_back(index, *done);
    } else {
      m.falses.push_back(index);
    }
  }
  return m;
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

TEST(Match, AsEveryDecodeAgainstEverySignal) {
  const std::uint32_t seed = 20240601;
  std::mt19937 r(seed);
  const score::tolerance tolerances[] = {{10, 2}, {0, 0}, {3, 0.5}, {9.95, 1.0}, {0.25, 0}};
  int round = 0;
  for (const score::tolerance& tol : tolerances)
    for (const bool freq : {true, false})
      for (const bool dt : {true, false})
        for (const std::size_t n : {std::size_t{1}, std::size_t{40}, std::size_t{400}}) {
          SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round++ << ": df "
                                            << tol.df_hz << ", ddt " << tol.ddt_s << ", freq "
                                            << freq << ", dt " << dt << ", " << n << " signals");
          const table t = randomtable(r, n, 2 * n + 5, freq, dt);
          const score::matching want = straightmatch(t.truth, t.decodes, t.files, tol);
          const score::matching got = score::match(t.truth, t.decodes, t.files, tol);
          ASSERT_EQ(got.hits, want.hits);
          ASSERT_EQ(got.falses, want.falses);
          ASSERT_EQ(got.duplicates, want.duplicates);
          ASSERT_EQ(got.unknown, want.unknown);

          // Each false decode at the level found the straightforward way.
          score::tally expected(1);
          for (std::size_t i = 0; i < t.truth.size(); ++i)
            expected.signal(t.truth[i].snr_db, want.hits[i] > 0);
          for (const auto& [d, i] : want.duplicates)
            expected.duplicate(t.truth[i].snr_db);
          for (const std::optional<double>& level :
               straightfalselevels(t.truth, t.decodes, want, 1))
            expected.falsedecode(level);
          for (std::size_t k = 0; k < want.unknown.size(); ++k)
            expected.unknownfile();
          EXPECT_EQ(score::json(score::summarize(t.truth, t.decodes, got, 1)),
                    score::json(expected.finish()));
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
