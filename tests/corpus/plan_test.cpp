// The plan of a corpus: frequency placement with the least gap, the message
// list used in turn across files, random traffic that arrives as sent, level
// points, shards, and the options refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../casename.h"
#include "corpus/corpus.h"
#include "driver/driver.h"

namespace vesk::corpus {
namespace {

using vesk::testing::PrintTo;

options base() {
  options o;
  o.randommessages = true;
  o.minutes = 1;
  o.files = 50;
  o.signalslo = 10;
  o.signalshi = 10;
  return o;
}

// Every placement keeps the signals in the band and at least the gap apart,
// also when the band is nearly full (the gap times 39 in a 400 Hz band).
TEST(Placement, KeepsTheGapAndTheBand) {
  for (double gap : {-1.0, 0.0, 10.0, 400.0 / 39}) {
    options o = base();
    o.minutes = 2;
    o.signalslo = 20;
    o.signalshi = 40;
    o.mingap = gap;
    ASSERT_FALSE(check(o)) << gap;
    const planner p(o);
    for (std::int64_t k = 1; k <= o.files; ++k) {
      std::vector<double> f;
      for (const plannedsignal& s : p.plan(k).signals)
        f.push_back(s.freq_hz);
      std::sort(f.begin(), f.end());
      ASSERT_GE(f.front(), o.freqlo);
      ASSERT_LE(f.back(), o.freqhi + 1e-9);
      for (std::size_t i = 1; i < f.size(); ++i)
        ASSERT_GE(f[i] - f[i - 1], gapinuse(o) * (1 - 1e-12)) << "gap " << gap << " file " << k;
    }
  }
}

TEST(Placement, DefaultGapIsTheSignalsWidth) {
  options o = base();
  EXPECT_DOUBLE_EQ(gapinuse(o), 9 * 12000.0 / 6912);
  o.minutes = 2;
  EXPECT_DOUBLE_EQ(gapinuse(o), 9 * 12000.0 / 15360);
}

TEST(Placement, EvenIsVesksimsSpacing) {
  for (std::int64_t n : {1, 2, 20}) {
    options o = base();
    o.even = true;
    o.freqlo = 1300;
    o.freqhi = 1500;
    o.signalslo = o.signalshi = n;
    const fileplan f = planner(o).plan(1);
    for (std::int64_t s = 0; s < n; ++s)
      EXPECT_DOUBLE_EQ(f.signals[s].freq_hz,
                       driver::signalfrequency(s + 1, static_cast<std::int32_t>(n), 200));
  }
}

TEST(Placement, PlansAreUniformOverTheBand) {
  // 50 files x 10 signals in 1200..1600 with a 15.6 Hz gap: the lowest
  // quarter of the band holds about a quarter of them (binomial sd 9.7 of 125).
  const options o = base();
  const planner p(o);
  int low = 0, all = 0;
  for (std::int64_t k = 1; k <= o.files; ++k)
    for (const plannedsignal& s : p.plan(k).signals) {
      low += s.freq_hz < 1300;
      ++all;
    }
  EXPECT_NEAR(low, all / 4, 5 * 9.7);
}

options listed(std::int64_t lo, std::int64_t hi) {
  options o = base();
  o.randommessages = false;
  o.messages = {"CQ K1ABC FN42", "K1ABC W9XYZ EN37", "W9XYZ K1ABC -11", "K1ABC W9XYZ RRR"};
  o.signalslo = lo;
  o.signalshi = hi;
  return o;
}

// The place in the list of the message `m`.
std::size_t place(const options& o, const std::string& m) {
  return static_cast<std::size_t>(std::find(o.messages.begin(), o.messages.end(), m) -
                                  o.messages.begin());
}

// With a fixed count, the list runs on from signal to signal and file to file.
TEST(Messages, ListIsUsedInTurnAcrossFilesOfAFixedCount) {
  const options o = listed(3, 3);
  const planner p(o);
  std::size_t g = 0;
  for (std::int64_t k = 1; k <= o.files; ++k)
    for (const plannedsignal& s : p.plan(k).signals)
      ASSERT_EQ(s.message, o.messages[g++ % o.messages.size()]) << "file " << k;
}

// With a count drawn for each file, a file runs through the list in turn from
// a place of its own, and every message is used equally often: 2000 files of
// 0 to 4 signals from a list of 4 use each message 1000 times on average
// (a file uses it with probability E[n]/4 = 1/2: binomial, sd 22.4; 5 sd
// allowed), and 1600 files start at each place 400 times (sd 17.3). A file that took the places
// after the most signals of the one before would use the first message 4
// times as often as the last.
TEST(Messages, ADrawnCountRunsInTurnFromAPlaceOfItsOwn) {
  options o = listed(0, 4);
  o.files = 2000;
  const planner p(o);
  std::vector<int> used(o.messages.size()), starts(o.messages.size());
  for (std::int64_t k = 1; k <= o.files; ++k) {
    const fileplan f = p.plan(k);
    if (f.signals.empty()) continue;
    const std::size_t first = place(o, f.signals[0].message);
    ++starts[first];
    for (std::size_t s = 0; s < f.signals.size(); ++s) {
      ASSERT_EQ(f.signals[s].message, o.messages[(first + s) % o.messages.size()]) << "file " << k;
      ++used[place(o, f.signals[s].message)];
    }
  }
  for (std::size_t m = 0; m < used.size(); ++m) {
    EXPECT_NEAR(used[m], 1000, 5 * 22.4) << o.messages[m];
    EXPECT_NEAR(starts[m], 400, 5 * 17.3) << o.messages[m];
  }
}

// File k's plan is the same in a corpus of the most files a corpus can have,
// whose planner keeps nothing per file (a running count of signals would be
// 11.5 GB here).
TEST(Messages, AFileOfTheLargestCorpusIsPlannedAlone) {
  const options small = listed(0, 5);
  options large = small;
  large.files = maxfiles(large.minutes);
  ASSERT_FALSE(check(large));
  const planner ps(small), pl(large);
  for (std::int64_t k = 1; k <= small.files; ++k) {
    const fileplan a = ps.plan(k), b = pl.plan(k);
    ASSERT_EQ(a.signals.size(), b.signals.size());
    for (std::size_t s = 0; s < a.signals.size(); ++s)
      EXPECT_EQ(a.signals[s].message, b.signals[s].message) << k;
  }
  EXPECT_EQ(pl.plan(large.files).name, "999999_2359.wav");
}

// A planner made from a temporary set of options keeps its own copy.
TEST(Messages, APlannerOutlivesItsOptions) {
  const planner p(listed(2, 2));
  const options o = listed(2, 2);
  for (std::int64_t k = 1; k <= 3; ++k)
    for (std::size_t s = 0; s < 2; ++s)
      EXPECT_EQ(p.plan(k).signals.at(s).message, o.messages[(2 * (k - 1) + s) % 4]);
}

// Random traffic is made of messages that the mode carries whole: every one
// arrives as sent, and every kind turns up.
TEST(Messages, RandomTrafficArrivesAsSentAndHasEveryKind) {
  std::set<std::string> kinds;
  int text = 0;
  for (std::uint32_t s = 1; s <= 3000; ++s) {
    const channel::stream st(9, channel::domain::signal, 1, s);
    const std::string m = randommessage(st, 16);
    msgtext sent;
    coding::tones t;
    int tx = 0;
    coding::genvesk(msgtext(m), 0, sent, t, tx);
    ASSERT_EQ(sent.trimmed(), m);
    text += tx;
    const auto last = m.substr(m.rfind(' ') + 1);
    if (m.rfind("CQ ", 0) == 0)
      kinds.insert(m.find('/') != std::string::npos                 ? "CQ compound"
                   : std::isdigit(static_cast<unsigned char>(m[3])) ? "CQ number"
                                                                    : "CQ");
    else if (last == "RO" || last == "RRR" || last == "73")
      kinds.insert(last);
    else if (last[0] == 'R' && last[1] == '-')
      kinds.insert("R-report");
    else if (last[0] == '-')
      kinds.insert("report");
    else if (m.find('/') != std::string::npos)
      kinds.insert("compound");
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"CQ", "CQ number", "CQ compound", "RO", "RRR", "73",
                                          "R-report", "report", "compound"}));
  EXPECT_GT(text, 0);
}

TEST(Messages, ListFileRules) {
  std::string why;
  EXPECT_EQ(readmessages("CQ K1ABC FN42\r\n# note\n\n   \nABCDEFGHIJKLMNOPQRSTUVWXYZ\nLAST", why),
            (std::vector<std::string>{"CQ K1ABC FN42", "ABCDEFGHIJKLMNOPQRSTUV", "LAST"}));
  EXPECT_TRUE(why.empty());
  EXPECT_TRUE(readmessages("OK\nTAB\tHERE\n", why).empty());
  EXPECT_EQ(why, "line 2 holds a control character (code 9)");
}

TEST(Levels, SweepPointsIncludeTheTopDespiteRounding) {
  options o = base();
  o.level = levelmode::sweep;
  o.snrlo = -30;
  o.snrhi = -24;
  o.snrstep = 0.1;
  const auto p = levelpoints(o);
  ASSERT_EQ(p.size(), 61u);
  EXPECT_NEAR(p.back(), -24, 1e-9);
  o.files = 3;
  EXPECT_EQ(totalfiles(o), 183);
  const planner pl(o);
  EXPECT_EQ(pl.plan(3).signals[0].snr_db, -30);
  EXPECT_NEAR(pl.plan(4).signals[0].snr_db, -29.9, 1e-9);
}

// A level or drift of -0 (as a user may type it) is planned as 0, so that no
// truth says "-0".
TEST(Levels, MinusZeroIsPlannedAsZero) {
  options o = base();
  o.snr = -0.0;
  o.driftlo = o.drifthi = -0.0;
  const plannedsignal fixed = planner(o).plan(1).signals.at(0);
  EXPECT_FALSE(std::signbit(fixed.snr_db));
  EXPECT_FALSE(std::signbit(fixed.drift_hz_per_min));
  o.level = levelmode::sweep, o.snrlo = -0.0, o.snrhi = 1, o.snrstep = 1;
  EXPECT_FALSE(std::signbit(planner(o).plan(1).signals.at(0).snr_db));
}

TEST(Levels, NoiseIsOffFrom90dB) {
  options o = base();
  o.snr = 89.9;
  EXPECT_TRUE(planner(o).plan(1).noisy);
  o.snr = 90;
  EXPECT_FALSE(planner(o).plan(1).noisy);
  o.level = levelmode::random;
  o.snrlo = 89.9, o.snrhi = 95;
  EXPECT_TRUE(planner(o).plan(1).noisy);
  o.snrlo = 90;
  EXPECT_FALSE(planner(o).plan(1).noisy);
}

// Random levels have no points (corpus.json lists none): the files are the
// files asked for, each signal at a level drawn within the range.
TEST(Levels, RandomLevelsHaveNoPoints) {
  options o = base();
  o.level = levelmode::random;
  o.snrlo = -28, o.snrhi = -10;
  EXPECT_TRUE(levelpoints(o).empty());
  EXPECT_EQ(totalfiles(o), o.files);
  for (const plannedsignal& s : planner(o).plan(7).signals) {
    EXPECT_GE(s.snr_db, -28);
    EXPECT_LT(s.snr_db, -10);
  }
}

TEST(Shards, SplitTheFilesWithoutOverlapOrGap) {
  options o = base();
  o.files = 10;
  o.shardn = 3;
  std::vector<std::int64_t> all;
  for (o.shardk = 1; o.shardk <= 3; ++o.shardk)
    for (std::int64_t k : shardfiles(o))
      all.push_back(k);
  std::sort(all.begin(), all.end());
  std::vector<std::int64_t> want(10);
  std::iota(want.begin(), want.end(), 1);
  EXPECT_EQ(all, want);
  o.shardk = 2;
  EXPECT_EQ(shardfiles(o), (std::vector<std::int64_t>{2, 5, 8}));
}

// A shard as wide as the bound holds its one file, and shardfiles never runs
// past the last file, whatever N is (shards are not checked here).
TEST(Shards, AWideShardHoldsItsFileAndNeverWraps) {
  options o = base();
  o.files = 3;
  o.shardn = maxfiles(o.minutes);
  o.shardk = 2;
  EXPECT_EQ(shardfiles(o), std::vector<std::int64_t>{2});
  o.shardk = 4;
  EXPECT_TRUE(shardfiles(o).empty());
  o.shardk = 1;
  o.shardn = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(shardfiles(o), std::vector<std::int64_t>{1});
  o.shardk = o.shardn;
  EXPECT_TRUE(shardfiles(o).empty());
}

// Files times points never overflows: a product past int64 is the largest
// int64, which check refuses, naming --files.
TEST(Files, TimesPointsSaturatesAndIsRefused) {
  options o = base();
  o.files = 5000000000000000000;
  o.level = levelmode::sweep;
  o.snrlo = -30, o.snrhi = -29, o.snrstep = 1;
  EXPECT_EQ(totalfiles(o), std::numeric_limits<std::int64_t>::max());
  const auto p = check(o);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->option, "--files");
}

struct badcase {
  const char* name;
  std::function<void(options&)> set;
  const char* option;
};

class Refused : public ::testing::TestWithParam<badcase> {};

TEST_P(Refused, NamesTheOption) {
  options o = base();
  GetParam().set(o);
  const auto p = check(o);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->option, GetParam().option) << p->why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::ValuesIn(std::vector<badcase>{
        {"Minutes3", [](options& o) { o.minutes = 3; }, "--minutes"},
        {"NoFiles", [](options& o) { o.files = 0; }, "--files"},
        {"SignalsReversed", [](options& o) { o.signalslo = 5, o.signalshi = 4; }, "--signals"},
        {"SweepStep0",
         [](options& o) {
           o.level = levelmode::sweep, o.snrlo = -30, o.snrhi = -20, o.snrstep = 0;
         },
         "--snr"},
        {"RandomReversed",
         [](options& o) { o.level = levelmode::random, o.snrlo = -10, o.snrhi = -30; },
         "--snr-random"},
        {"BandPastNyquist", [](options& o) { o.freqhi = 5990; }, "--freq"},
        {"DoesNotFit", [](options& o) { o.signalslo = o.signalshi = 27; }, "--freq"},
        {"TooManyFiles", [](options& o) { o.files = 1440000001; }, "--files"},
        {"DtBeyondPeriod", [](options& o) { o.dthi = 55; }, "--dt"},
        {"Drift", [](options& o) { o.drifthi = 61; }, "--drift"},
        {"Doppler", [](options& o) { o.channel.doppler_hz = -1; }, "--doppler"},
        {"Paths", [](options& o) { o.channel.paths = 3; }, "--paths"},
        {"Shard", [](options& o) { o.shardk = 4, o.shardn = 3; }, "--shard"},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

// Every bounded option at both ends of its range, and one step outside: the
// option refused, or nullptr where the options are accepted.
class Bounds : public ::testing::TestWithParam<badcase> {};

TEST_P(Bounds, HoldAtTheEndsAndRefuseOneStepOut) {
  options o = base();
  GetParam().set(o);
  const auto p = check(o);
  if (GetParam().option == nullptr) {
    EXPECT_FALSE(p) << p->option << " " << p->value << ": " << p->why;
  } else {
    ASSERT_TRUE(p);
    EXPECT_EQ(p->option, GetParam().option) << p->value << ": " << p->why;
  }
}

constexpr double up(double v) {
  return std::nextafter(v, std::numeric_limits<double>::infinity());
}
constexpr double down(double v) {
  return std::nextafter(v, -std::numeric_limits<double>::infinity());
}

void sweep(options& o, double lo, double hi, double step) {
  o.level = levelmode::sweep, o.snrlo = lo, o.snrhi = hi, o.snrstep = step;
}
void drawn(options& o, double lo, double hi) {
  o.level = levelmode::random, o.snrlo = lo, o.snrhi = hi;
}
void custom(options& o, double doppler, double delay, int paths) {
  o.channel = {"custom", doppler, delay, paths};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bounds,
    ::testing::ValuesIn(std::vector<badcase>{
        // Levels: -100..100 dB, fixed, swept and drawn.
        {"SnrLowest", [](options& o) { o.snr = -100; }, nullptr},
        {"SnrBelow", [](options& o) { o.snr = down(-100); }, "--snr"},
        {"SnrHighest", [](options& o) { o.snr = 100; }, nullptr},
        {"SnrAbove", [](options& o) { o.snr = up(100); }, "--snr"},
        {"Snr1e39", [](options& o) { o.snr = 1e39; }, "--snr"},
        {"SnrMinus1e308", [](options& o) { o.snr = -1e308; }, "--snr"},
        {"SweepWhole", [](options& o) { sweep(o, -100, 100, 1); }, nullptr},
        {"SweepFromBelow", [](options& o) { sweep(o, down(-100), 100, 1); }, "--snr"},
        {"SweepToAbove", [](options& o) { sweep(o, -100, up(100), 1); }, "--snr"},
        {"Sweep1e308", [](options& o) { sweep(o, -1e308, 1e308, 1e306); }, "--snr"},
        {"SweepStepOf10000Points", [](options& o) { sweep(o, -50, 49.99, 0.01); }, nullptr},
        {"SweepStepOf10001Points", [](options& o) { sweep(o, -50, 50, 0.01); }, "--snr"},
        // 9999.95 steps: the last point is a part of a step under the top.
        {"SweepOf10000PointsEndingShort", [](options& o) { sweep(o, -100, 100, 0.0200001); },
         nullptr},
        {"SweepOf10001PointsEndingShort",
         [](options& o) { sweep(o, -100, 100.0200001, 0.0200001); }, "--snr"},
        {"SweepStepNegative", [](options& o) { sweep(o, -30, -20, -1); }, "--snr"},
        {"RandomWhole", [](options& o) { drawn(o, -100, 100); }, nullptr},
        {"RandomFromBelow", [](options& o) { drawn(o, down(-100), 0); }, "--snr-random"},
        {"RandomToAbove", [](options& o) { drawn(o, 0, up(100)); }, "--snr-random"},
        {"Random1e39", [](options& o) { drawn(o, -1e39, 1e39); }, "--snr-random"},
        // Files: 1 to the names of the period, with the points of a sweep.
        {"FilesOne", [](options& o) { o.files = 1; }, nullptr},
        {"FilesNone", [](options& o) { o.files = 0; }, "--files"},
        {"FilesMost", [](options& o) { o.files = maxfiles(1); }, nullptr},
        {"FilesOneMore", [](options& o) { o.files = maxfiles(1) + 1; }, "--files"},
        {"FilesMostAt30Minutes", [](options& o) { o.minutes = 30, o.files = 48000000; }, nullptr},
        {"FilesOneMoreAt30Minutes", [](options& o) { o.minutes = 30, o.files = 48000001; },
         "--files"},
        {"FilesTimesPointsMost",
         [](options& o) { sweep(o, -30, -21, 1), o.files = maxfiles(1) / 10; }, nullptr},
        {"FilesTimesPointsOneMore",
         [](options& o) { sweep(o, -30, -21, 1), o.files = maxfiles(1) / 10 + 1; }, "--files"},
        {"FilesTimesPointsOverflow",
         [](options& o) { sweep(o, -30, -29, 1), o.files = 5000000000000000000; }, "--files"},
        // Shards: 1 <= K <= N <= the names of the period.
        {"ShardWidest", [](options& o) { o.shardk = o.shardn = maxfiles(1); }, nullptr},
        {"ShardWider", [](options& o) { o.shardk = 2, o.shardn = maxfiles(1) + 1; }, "--shard"},
        {"ShardInt64", [](options& o) { o.shardk = 2, o.shardn = INT64_MAX; }, "--shard"},
        {"ShardFirst", [](options& o) { o.shardk = 1, o.shardn = 3; }, nullptr},
        {"ShardZero", [](options& o) { o.shardk = 0, o.shardn = 3; }, "--shard"},
        // Signals: 0 to 10000 a file.
        {"SignalsNone", [](options& o) { o.signalslo = o.signalshi = 0; }, nullptr},
        {"SignalsNegative", [](options& o) { o.signalslo = -1; }, "--signals"},
        {"SignalsMost", [](options& o) { o.signalshi = 10000, o.mingap = 0; }, nullptr},
        {"SignalsOneMore", [](options& o) { o.signalshi = 10001, o.mingap = 0; }, "--signals"},
        // Drift: -60..60 Hz a minute; starts within the period (54 s at 1 minute).
        {"DriftEnds", [](options& o) { o.driftlo = -60, o.drifthi = 60; }, nullptr},
        {"DriftBelow", [](options& o) { o.driftlo = down(-60); }, "--drift"},
        {"DriftAbove", [](options& o) { o.drifthi = up(60); }, "--drift"},
        {"DtEnds", [](options& o) { o.dtlo = -54, o.dthi = 54; }, nullptr},
        {"DtBelow", [](options& o) { o.dtlo = down(-54); }, "--dt"},
        {"DtAbove", [](options& o) { o.dthi = up(54); }, "--dt"},
        // Doppler spread: 0, or 1 mHz to 50 Hz.
        {"DopplerNone", [](options& o) { custom(o, 0, 1, 2); }, nullptr},
        {"DopplerFloor", [](options& o) { custom(o, 0.001, 1, 2); }, nullptr},
        {"DopplerUnderFloor", [](options& o) { custom(o, down(0.001), 1, 2); }, "--doppler"},
        {"DopplerTenToMinus17", [](options& o) { custom(o, 1e-17, 1, 2); }, "--doppler"},
        {"DopplerTenToMinus300", [](options& o) { custom(o, 1e-300, 1, 2); }, "--doppler"},
        {"DopplerMost", [](options& o) { custom(o, 50, 1, 2); }, nullptr},
        {"DopplerAbove", [](options& o) { custom(o, up(50), 1, 2); }, "--doppler"},
        // Delay: a second path is a sample (1/24 ms rounds to it) to 10 ms
        // late; one path has none.
        {"DelayOneSample", [](options& o) { custom(o, 1, 0.0417, 2); }, nullptr},
        {"DelayUnderASample", [](options& o) { custom(o, 1, 0.0416, 2); }, "--delay"},
        {"DelayNoneWithTwoPaths", [](options& o) { custom(o, 0, 0, 2); }, "--paths"},
        {"DelayMost", [](options& o) { custom(o, 1, 10, 2); }, nullptr},
        {"DelayAbove", [](options& o) { custom(o, 1, up(10), 2); }, "--delay"},
        {"DelayNoneWithOnePath", [](options& o) { custom(o, 1, 0, 1); }, nullptr},
        {"DelayWithOnePath", [](options& o) { custom(o, 1, 2, 1); }, "--delay"},
        // The channel's name: one of the set with its values, or custom.
        {"ChannelOfTheSet", [](options& o) { o.channel = *channel::preset("poor"); }, nullptr},
        {"ChannelMisnamed",
         [](options& o) { o.channel = *channel::preset("poor"), o.channel.doppler_hz = 3; },
         "--channel"},
        {"ChannelUnknown", [](options& o) { o.channel.name = "x,\"y\""; }, "--channel"},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

// A value refused is shown so that it reads back to itself: one just past a
// bound never reads as the bound ("--delay 10: must be 0 to 10 ms").
TEST(Refused, TheValueReadsBackExactly) {
  const std::vector<std::pair<std::function<void(options&)>, std::string>> cases = {
      {[](options& o) { custom(o, 1, 10.00000000001, 2); }, "10.00000000001"},
      {[](options& o) { o.snr = 100.00000000001; }, "100.00000000001"},
      {[](options& o) { custom(o, 1e-320, 1, 2); }, "1e-320"},
      {[](options& o) { custom(o, 1, 0.041666, 2); }, "0.041666"},
      {[](options& o) { o.drifthi = 60.000000000001; }, "0:60.000000000001"},
  };
  for (const auto& [set, value] : cases) {
    options o = base();
    set(o);
    const auto p = check(o);
    ASSERT_TRUE(p) << value;
    EXPECT_EQ(p->value, value) << p->option << ": " << p->why;
  }
}

TEST(Refused, JustFittingIsAccepted) {
  options o = base();
  o.signalslo = o.signalshi = 26;  // 25 gaps of 15.625 Hz = 390.6 Hz in 400 Hz
  EXPECT_FALSE(check(o));
  o.mingap = 16;  // 25 x 16 = 400 exactly
  EXPECT_FALSE(check(o));
}

}  // namespace
}  // namespace vesk::corpus
