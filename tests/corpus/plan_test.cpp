// The plan of a corpus: frequency placement with the least gap, the message
// list used in turn across files, random traffic that arrives as sent, level
// points, shards, and the options refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <numeric>
#include <set>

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

// The list runs on from signal to signal and file to file, also when the
// signal count differs between files.
TEST(Messages, ListIsUsedInTurnAcrossFiles) {
  options o = base();
  o.randommessages = false;
  o.messages = {"CQ K1ABC FN42", "K1ABC W9XYZ EN37", "W9XYZ K1ABC -11"};
  o.signalslo = 0;
  o.signalshi = 5;
  const planner p(o);
  std::int64_t g = 0;
  bool varied = false;
  for (std::int64_t k = 1; k <= o.files; ++k) {
    const fileplan f = p.plan(k);
    varied |= f.signals.size() != p.plan(1).signals.size();
    for (const plannedsignal& s : f.signals)
      ASSERT_EQ(s.message, o.messages[g++ % 3]) << "file " << k;
  }
  EXPECT_TRUE(varied);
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

TEST(Levels, NoiseIsOffFrom90dB) {
  options o = base();
  o.snr = 89.9;
  EXPECT_TRUE(planner(o).plan(1).noisy);
  o.snr = 90;
  EXPECT_FALSE(planner(o).plan(1).noisy);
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
    [](const auto& info) { return std::string(info.param.name); });

TEST(Refused, JustFittingIsAccepted) {
  options o = base();
  o.signalslo = o.signalshi = 26;  // 25 gaps of 15.625 Hz = 390.6 Hz in 400 Hz
  EXPECT_FALSE(check(o));
  o.mingap = 16;  // 25 x 16 = 400 exactly
  EXPECT_FALSE(check(o));
}

}  // namespace
}  // namespace vesk::corpus
