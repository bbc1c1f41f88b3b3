// The blind receiver on periods made in the test: signals anywhere in the
// search range, with and without noise and drift, neighbours of unequal
// level, a signal cut by the period's start, and noise alone.
#include <gtest/gtest.h>

#include "../casename.h"

#include <cmath>
#include <random>

#include "search/search.h"
#include "synth.h"

namespace vesk::testing {
namespace {

using vesk::testing::PrintTo;

const char* const messages[] = {"CQ K1ABC FN42", "K1ABC W9XYZ EN37", "W9XYZ K1ABC -11",
                                "K1ABC W9XYZ R-09", "TNX BOB 73 GL"};

struct placedcase {
  const char* name;
  int minutes;
  double snr_db;            // 90: no noise
  double driftlo, drifthi;  // Hz per minute, the truth's and the search's range
};

class Placed : public ::testing::TestWithParam<placedcase> {};

// Five signals at random starts (within the search's -1..4 s), frequencies
// (1200..1600 Hz, apart by more than a signal's width) and drifts: each is
// decoded once, at its frequency within a quarter spacing and its start
// within a quarter symbol, and nothing else is. Without noise the starts are
// found on a grid of a thirty-second of a symbol, so they are off by a
// sixty-fourth at most, either way: so is their mean, unless the estimate
// leans to one side.
TEST_P(Placed, EverySignalFoundWhereItIs) {
  const placedcase& c = GetParam();
  const int nsps = *coding::samplespersymbol(c.minutes);
  const double spacing = 12000.0 / nsps;
  std::mt19937 g(c.minutes * 1000 + static_cast<int>(c.snr_db));
  std::vector<float> x = noiseperiod(c.minutes, static_cast<std::uint32_t>(g()), c.snr_db < 90);
  std::vector<placed> truth;
  std::vector<msgtext> sent;
  const double slot = 400.0 / 5;
  for (int i = 0; i < 5; ++i) {
    placed s;
    s.message = messages[i];
    s.freq_hz = 1200 + i * slot + std::uniform_real_distribution<double>(0, slot - 10 * spacing)(g);
    s.dt_s = std::uniform_real_distribution<double>(-0.9, 3.9)(g);
    s.snr_db = c.snr_db < 90 ? c.snr_db : 0;
    s.drift_hz_per_min = std::uniform_real_distribution<double>(c.driftlo, c.drifthi)(g);
    sent.push_back(addtransmission(x, c.minutes, s));
    truth.push_back(s);
  }
  search::searchparams p;
  p.driftlo = c.driftlo;
  p.drifthi = c.drifthi;
  const auto d = search::decodeperiod(x, c.minutes, p);
  ASSERT_EQ(d.size(), truth.size());
  double late = 0;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    late += (d[i].dt_s - truth[i].dt_s) / static_cast<double>(truth.size());
    EXPECT_EQ(d[i].message, sent[i]);
    EXPECT_NEAR(d[i].freq_hz, truth[i].freq_hz, spacing / 4) << sent[i].str();
    EXPECT_NEAR(d[i].dt_s, truth[i].dt_s, 0.25 * nsps / 12000) << sent[i].str();
    if (c.drifthi > c.driftlo) {
      EXPECT_NEAR(d[i].drift_hz_per_min, truth[i].drift_hz_per_min, 0.5 * spacing) << sent[i].str();
    }
    if (c.snr_db < 90) {
      EXPECT_NEAR(d[i].snr_db, c.snr_db, 1.5) << sent[i].str();
    }
  }
  if (c.snr_db >= 90) {
    EXPECT_LT(std::abs(late), nsps / 64.0 / 12000) << "mean start error " << late << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Placed,
                         ::testing::Values(placedcase{"OneMinuteNoiseFree", 1, 90, 0, 0},
                                           placedcase{"TwoMinutesNoiseFree", 2, 90, 0, 0},
                                           placedcase{"OneMinuteStrong", 1, -15, 0, 0},
                                           placedcase{"TwoMinutesStrong", 2, -18, 0, 0},
                                           placedcase{"TwoMinutesDrifting", 2, -18, -2, 2},
                                           placedcase{"OneMinuteDrifting", 1, 90, -4, 4}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A strong signal and one 10 dB weaker just above it, one tone spacing
// clear of its top tone, and starting half a second later.
TEST(Receiver, DecodesNeighboursTenDecibelsApart) {
  for (int minutes : {1, 2}) {
    const double spacing = 12000.0 / *coding::samplespersymbol(minutes);
    std::vector<float> x = noiseperiod(minutes, 11 + minutes);
    const msgtext a = addtransmission(x, minutes, {"CQ K1ABC FN42", 1400, 1.0, -12});
    const msgtext b =
        addtransmission(x, minutes, {"K1ABC W9XYZ EN37", 1400 + 10 * spacing, 1.5, -22});
    const auto d = search::decodeperiod(x, minutes, {});
    ASSERT_EQ(d.size(), 2u) << minutes << " minutes";
    EXPECT_EQ(d[0].message, a);
    EXPECT_EQ(d[1].message, b);
  }
}

// Decodes of one message are one signal only within two spacings: the same
// message at two frequencies further apart is two signals, as in vesksim's
// files.
TEST(Receiver, OneMessageAtTwoFrequenciesIsTwoSignals) {
  std::vector<float> x = noiseperiod(2, 5);
  addtransmission(x, 2, {"CQ K1ABC FN42", 1300, 1.0, -20});
  addtransmission(x, 2, {"CQ K1ABC FN42", 1310, 1.0, -20});
  const auto d = search::decodeperiod(x, 2, {});
  ASSERT_EQ(d.size(), 2u);
  EXPECT_NEAR(d[0].freq_hz, 1300, 0.2);
  EXPECT_NEAR(d[1].freq_hz, 1310, 0.2);
}

// A signal that began before the period: its symbols outside count as
// erasures, and its start is reported before the period's.
TEST(Receiver, DecodesASignalCutByThePeriodsStart) {
  std::vector<float> x = noiseperiod(2, 9);
  const msgtext a = addtransmission(x, 2, {"W9XYZ K1ABC -11", 1450, -0.9, -20});
  const auto d = search::decodeperiod(x, 2, {});
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].message, a);
  EXPECT_NEAR(d[0].dt_s, -0.9, 0.32);
  EXPECT_LT(d[0].symbols, 85);
}

// Outside the search range nothing is found: the band and the starts are
// limits, not hints.
TEST(Receiver, SearchesOnlyItsRange) {
  std::vector<float> x = noiseperiod(2, 3);
  addtransmission(x, 2, {"CQ K1ABC FN42", 1700, 1.0, -15});
  addtransmission(x, 2, {"K1ABC W9XYZ EN37", 1400, 8.0, -15});
  EXPECT_TRUE(search::decodeperiod(x, 2, {}).empty());
}

// The guard keeps a decode whose re-encoded tones are the strongest at
// `minagree` symbols, and not at one more.
TEST(Receiver, GuardKeepsADecodeAtItsAgreementAndNotAbove) {
  std::vector<float> x = noiseperiod(2, 21);
  const msgtext a = addtransmission(x, 2, {"K1ABC W9XYZ R-09", 1333, 2.2, -28});
  const auto d = search::decodeperiod(x, 2, {});
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].message, a);
  ASSERT_GT(d[0].agree, search::defaultminagree);
  ASSERT_LT(d[0].agree, 85);
  search::searchparams p;
  p.minagree = d[0].agree;
  EXPECT_EQ(search::decodeperiod(x, 2, p).size(), 1u);
  p.minagree = d[0].agree + 1;
  EXPECT_TRUE(search::decodeperiod(x, 2, p).empty());
}

TEST(Receiver, FindsNothingInNoise) {
  for (int minutes : {1, 2})
    for (std::uint32_t seed = 100; seed < 104; ++seed)
      EXPECT_TRUE(search::decodeperiod(noiseperiod(minutes, seed), minutes, {}).empty())
          << minutes << " minutes, seed " << seed;
}

// Signals whose drift carries their tones many spacings from where they
// start: the baseband follows them. 6 and -8.5 Hz a minute move a 2-minute
// signal's tones by 14 and 20 spacings over its length, 1 Hz a minute a
// 5-minute one's by 17, 40 Hz a minute a 1-minute one's by 19; a band cut
// around the start, or only around the middle, loses them. The 5-minute and
// the -1 Hz a minute signals are searched with the default range.
TEST(Receiver, DecodesSignalsDriftingFarOverTheirLength) {
  struct row {
    int minutes;
    double drift, snr_db;
    bool bydefault;  // the default drift range, else drift - 1 to drift + 1
  };
  for (const row& r : {row{2, 6, -20, false}, row{2, -8.5, -20, false}, row{2, -1, -26, true},
                       row{5, 1, -22, true}, row{1, 40, -17, false}}) {
    std::vector<float> x = noiseperiod(r.minutes, 40 + static_cast<std::uint32_t>(r.minutes));
    const msgtext a =
        addtransmission(x, r.minutes, {"K1ABC W9XYZ R-09", 1380, 1.5, r.snr_db, r.drift});
    search::searchparams p;
    if (!r.bydefault) {
      p.driftlo = r.drift - 1;
      p.drifthi = r.drift + 1;
    }
    const auto d = search::decodeperiod(x, r.minutes, p);
    ASSERT_EQ(d.size(), 1u) << r.minutes << " minutes, " << r.drift << " Hz/min";
    EXPECT_EQ(d[0].message, a);
    EXPECT_NEAR(d[0].freq_hz, 1380, 12000.0 / *coding::samplespersymbol(r.minutes) / 2);
    EXPECT_NEAR(d[0].drift_hz_per_min, r.drift, 0.05 * std::abs(r.drift));
  }
}

// A signal that fades out for 40 of its 109 s: the symbols in the fade hold
// noise alone. Read with one signal energy for the whole transmission they
// give confident wrong bits, and none of these ten decodes (measured); read
// as the ideal receiver reads them, from the energy around each symbol, they
// give bits near 128, and nine of the ten decode (measured): half of them is
// well clear of both.
TEST(Receiver, ReadsAFadingSignalByItsLocalEnergy) {
  int decoded = 0;
  for (std::uint32_t seed = 0; seed < 10; ++seed) {
    std::vector<float> x = noiseperiod(2, 500 + seed);
    placed s{"K1ABC W9XYZ EN37", 1400, 1.0, -27};
    s.fadefrom = 30;
    s.fadeto = 70;
    const msgtext a = addtransmission(x, 2, s);
    const auto d = search::decodeperiod(x, 2, {});
    decoded += d.size() == 1 && d[0].message == a;
  }
  EXPECT_GE(decoded, 5);
}

// The widest drift searched, Hz per minute: a quarter of a tone spacing
// within one symbol (the lengths of the periods are coding's, tested there).
TEST(Periods, MaxDriftInHzPerMinute) {
  struct row {
    int minutes;
    double maxdrift;  // Hz per minute
  };
  for (const row& r :
       {row{1, 45.21}, row{2, 9.155}, row{5, 1.2875}, row{10, 0.3140}, row{30, 0.03401}})
    EXPECT_NEAR(search::maxdrift(r.minutes), r.maxdrift, 1e-3 * r.maxdrift) << r.minutes;
  EXPECT_EQ(search::maxdrift(3), 0);
}

}  // namespace
}  // namespace vesk::testing
