// The truth matches the files: with the noise off, each signal's first and
// last non-zero sample sit where the truth says, and the tones recovered from
// the file at the truth's frequency, start and drift are the truth's tones,
// for every channel, with drift, and cut at either end of the period.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "../casename.h"
#include "corpus/corpus.h"

namespace vesk::corpus {
namespace {

using std::numbers::pi;
using vesk::testing::PrintTo;

struct filecase {
  const char* name;
  const char* channel;
  double dtlo, dthi;
  double driftlo, drifthi;
  int minutes;
};

class NoiseFree : public ::testing::TestWithParam<filecase> {};

// The tone of each whole symbol inside the file: of the nine candidates, the
// one whose waveform (the truth's frequency plus the tone's offset, with the
// drift, through the signal's own channel gains) correlates best with the
// file's samples over the symbol.
std::vector<int> recover(const std::vector<std::int16_t>& x, const truthrow& t, const options& o,
                         std::uint32_t file) {
  const std::int32_t nsps = coding::samplespersymbol(o.minutes).value();
  const std::int64_t start = std::llround(t.dt_s * 12000);
  const std::int64_t nd = channel::delaysamples(o.channel);
  const std::int64_t total = std::int64_t{85} * nsps + nd;
  const channel::fading g1(o.channel, total, o.seed, channel::domain::fading1, file, 1);
  const channel::fading g2(o.channel, total, o.seed, channel::domain::fading2, file, 1);
  const double spacing = 12000.0 / nsps, dps = t.drift_hz_per_min / 720000;
  std::vector<int> tones;
  for (int j = 0; j < 85; ++j) {
    const std::int64_t a = start + std::int64_t{j} * nsps;
    if (a < 0 || a + nsps > static_cast<std::int64_t>(x.size())) {
      tones.push_back(-1);
      continue;
    }
    std::vector<std::complex<double>> h1(nsps), h2(nsps);
    for (std::int64_t i = 0; i < nsps; ++i) {
      const std::int64_t n = std::int64_t{j} * nsps + i;
      h1[i] = g1.at(n);
      h2[i] = nd > 0 && n >= nd ? g2.at(n) : 0.0;
    }
    int best = -1;
    double bestv = -1;
    for (int tone = 0; tone < 9; ++tone) {
      // The candidate's phase at m samples into the symbol is
      // 2 pi (f0 m + dps m^2 / 2) / 12000, run as a turning phasor; the
      // delayed path's is the same nd samples earlier.
      const double f0 = t.freq_hz + tone * spacing + dps * static_cast<double>(j * nsps);
      auto rot = [&](double m) {
        return std::polar(1.0, 2 * pi * (f0 * m + dps * m * m / 2) / 12000);
      };
      auto step = [&](double m) {
        return std::polar(1.0, 2 * pi * (f0 + dps * (m + 0.5)) / 12000);
      };
      const std::complex<double> u = std::polar(1.0, 2 * pi * dps / 12000);
      std::complex<double> c = 0, r1, r2, w1, w2;
      for (std::int64_t i = 0; i < nsps; ++i) {
        if (i % 512 == 0) {
          const double m = static_cast<double>(i);
          r1 = rot(m);
          r2 = rot(m - static_cast<double>(nd));
          w1 = step(m);
          w2 = step(m - static_cast<double>(nd));
        }
        const std::complex<double> h = h1[i] * r1 + h2[i] * r2;
        c += static_cast<double>(x[a + i]) * std::conj(h);
        r1 *= w1;
        r2 *= w2;
        w1 *= u;
        w2 *= u;
      }
      if (std::abs(c) > bestv) bestv = std::abs(c), best = tone;
    }
    tones.push_back(best);
  }
  return tones;
}

TEST_P(NoiseFree, TruthSitsWhereTheSignalIs) {
  const filecase& c = GetParam();
  options o;
  o.randommessages = true;
  o.minutes = c.minutes;
  o.files = 3;
  o.signalslo = o.signalshi = 1;
  o.snr = 90;
  o.dtlo = c.dtlo;
  o.dthi = c.dthi;
  o.driftlo = c.driftlo;
  o.drifthi = c.drifthi;
  o.channel = *channel::preset(c.channel);
  o.seed = 5;
  ASSERT_FALSE(check(o));
  const planner p(o);
  workspace ws;
  for (std::int64_t k = 1; k <= o.files; ++k) {
    const std::vector<truthrow> rows = makefile(o, p.plan(k), ws);
    ASSERT_EQ(rows.size(), 1u);
    const truthrow& t = rows[0];
    std::int64_t first = 0, last = static_cast<std::int64_t>(ws.iwave.size()) - 1;
    while (first <= last && ws.iwave[first] == 0)
      ++first;
    while (last >= first && ws.iwave[last] == 0)
      --last;
    EXPECT_EQ(first + 1, t.first_sample) << "file " << k;
    EXPECT_EQ(last + 1, t.last_sample) << "file " << k;
    // The nominal extent: 85 symbols from the start, the delayed path after it.
    const std::int64_t nominal = std::llround(t.dt_s * 12000) + 1;
    const std::int64_t end = nominal + 85 * coding::samplespersymbol(o.minutes).value() - 1 +
                             channel::delaysamples(o.channel);
    EXPECT_EQ(t.first_sample, std::max<std::int64_t>(nominal, 1));
    EXPECT_EQ(t.last_sample,
              std::min<std::int64_t>(end, static_cast<std::int64_t>(ws.iwave.size())));
    const std::vector<int> got = recover(ws.iwave, t, o, static_cast<std::uint32_t>(k));
    int compared = 0;
    for (int j = 0; j < 85; ++j)
      if (got[j] >= 0) {
        EXPECT_EQ(got[j], t.tones[j]) << "file " << k << " symbol " << j + 1;
        ++compared;
      }
    EXPECT_GT(compared, 40);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseFree,
                         ::testing::ValuesIn(std::vector<filecase>{
                             {"AwgnAsVesksim", "awgn", 1, 1, 0, 0, 1},
                             {"AwgnDrift", "awgn", 0, 3, -8, 8, 1},
                             {"Good", "good", 0, 3, -2, 2, 1},
                             {"Moderate", "moderate", 0, 3, -2, 2, 1},
                             {"Poor", "poor", 0, 3, -2, 2, 1},
                             {"Flutter", "flutter", 0, 3, -2, 2, 1},
                             {"CutAtStart", "moderate", -20, -1, 1, 1, 1},
                             {"CutAtEnd", "poor", 20, 30, 0, 0, 1},
                             {"TwoMinutesDrift", "moderate", 0, 3, -3, 3, 2},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The realised level, through the synthesis, of many faded signals: their
// mean power is the set SNR within 0.3 dB. For moderate fading (sigma
// 0.25 Hz) over a 49 s signal the relative variance of one signal's mean
// power is 1 / (2 sqrt(pi) sigma T) = 0.023 for each path, about 0.11 in sd
// for the sum; over 60 signals 0.014, so 0.3 dB (7 %) is 5 of those.
TEST(RealisedLevel, MeanOverFadedSignalsIsTheSetSnr) {
  options o;
  o.randommessages = true;
  o.minutes = 1;
  o.files = 6;
  o.signalslo = o.signalshi = 10;
  o.snr = 90;
  o.channel = *channel::preset("moderate");
  const planner p(o);
  workspace ws;
  double sum = 0;
  int n = 0;
  for (std::int64_t k = 1; k <= o.files; ++k)
    for (const truthrow& t : makefile(o, p.plan(k), ws)) {
      sum += std::pow(10.0, (t.realised_snr_db - t.snr_db) / 10);
      ++n;
    }
  EXPECT_LT(std::fabs(10 * std::log10(sum / n)), 0.3);
}

TEST(RealisedLevel, WithoutFadingIsTheSetSnr) {
  options o;
  o.randommessages = true;
  o.minutes = 1;
  o.signalslo = o.signalshi = 3;
  o.snr = -21.5;
  const planner p(o);
  workspace ws;
  for (const truthrow& t : makefile(o, p.plan(1), ws)) {
    EXPECT_NEAR(t.realised_snr_db, -21.5, 0.01);
    EXPECT_DOUBLE_EQ(t.snr2500_db, -20.7);
  }
}

// The receiver's chain in its order, the filter before the AGC: a carrier
// of 40 dB (an amplitude of 100) outside the passband is gone before the
// AGC sees it, and the noise left in the band (0.37 of its rms, never near
// the AGC's 4) passes as it is: the file is the same with the AGC as
// without, but for the first and last seconds (the carrier starts at the
// file's first sample and stops at its last, and the filter lets those
// steps through to the AGC). An AGC before the filter would pull
// everything down 25 times.
TEST(Chain, TheFilterComesBeforeTheAgc) {
  options o;
  o.minutes = 1;
  o.signalslo = o.signalshi = 0;
  o.snr = 0;
  o.interference.carriers = 1;
  o.interference.carrierlo = o.interference.carrierhi = 40;
  o.passlo = 2000;
  o.passhi = 2800;
  ASSERT_FALSE(check(o));
  workspace ws;
  makefile(o, planner(o).plan(1), ws);
  const std::vector<std::int16_t> filtered = ws.iwave;
  o.agc = "fast";
  makefile(o, planner(o).plan(1), ws);
  const std::vector<std::int16_t> both = ws.iwave;
  ASSERT_EQ(both.size(), filtered.size());
  double power = 0;
  std::size_t n = 0;
  for (std::size_t i = 12000; i + 12000 < both.size(); ++i, ++n) {
    ASSERT_EQ(both[i], filtered[i]) << i;
    power += static_cast<double>(both[i]) * both[i];
  }
  // 800 Hz of the 6000: 0.365 rms, 6.5 counts.
  EXPECT_NEAR(std::sqrt(power / static_cast<double>(n)), 6.5, 0.3);
}

}  // namespace
}  // namespace vesk::corpus
