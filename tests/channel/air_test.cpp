// The rest of the air: static crashes arrive as a Poisson process with
// peaks of the Pareto law and the shape stated; the blanker removes a crash
// and leaves noise and steady signals alone; interferers sound at the
// frequencies and times they are listed with.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>
#include <vector>

#include "channel/channel.h"

namespace vesk::channel {
namespace {

// |DFT| of dat[from .. from + n) at hz.
double dft(const std::vector<float>& d, std::int64_t from, std::int64_t n, double hz) {
  double re = 0, im = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const double ph = 2 * std::numbers::pi * hz * static_cast<double>(i) / samplerate;
    re += d[static_cast<std::size_t>(from + i)] * std::cos(ph);
    im -= d[static_cast<std::size_t>(from + i)] * std::sin(ph);
  }
  return std::hypot(re, im);
}

// The frequency of the largest |DFT| from lo to hi in steps of `step`.
double peakhz(const std::vector<float>& d, std::int64_t from, std::int64_t n, double lo, double hi,
              double step) {
  double best = lo, bestv = -1;
  for (double f = lo; f <= hi; f += step)
    if (const double v = dft(d, from, n, f); v > bestv) {
      bestv = v;
      best = f;
    }
  return best;
}

// Counts per file are Poisson(lambda); over nfiles files their sum has mean
// and variance nfiles x lambda, and their sample variance a standard
// deviation of about lambda sqrt(2 / (nfiles - 1)) (lambda large). Gaps
// above the mean gap occur with probability 1/e. Tolerances: 5 standard
// deviations.
TEST(Impulses, ArriveAsAPoissonProcessAtTheRate) {
  const impulselaw law{5, 20};
  const std::int64_t n = 100 * samplerate;  // 100 s: lambda 500
  const double lambda = 500;
  constexpr int nfiles = 200;
  double sum = 0, sq = 0, gaps = 0, longgaps = 0;
  for (std::uint32_t f = 1; f <= nfiles; ++f) {
    const auto v = impulses(law, n, 7, f);
    const double c = static_cast<double>(v.size());
    sum += c;
    sq += c * c;
    for (std::size_t j = 1; j < v.size(); ++j) {
      ++gaps;
      longgaps += static_cast<double>(v[j].first - v[j - 1].first) > samplerate / law.rate;
      ASSERT_GE(v[j].first, v[j - 1].first);
    }
    for (const impulse& c1 : v) {
      ASSERT_GE(c1.first, 0);
      ASSERT_LT(c1.first, n);
      ASSERT_EQ(c1.last, std::min(c1.first + impulselength - 1, n - 1));
    }
  }
  const double mean = sum / nfiles, var = (sq - sum * sum / nfiles) / (nfiles - 1);
  EXPECT_NEAR(mean, lambda, 5 * std::sqrt(lambda / nfiles));
  EXPECT_NEAR(var, lambda, 5 * lambda * std::sqrt(2.0 / (nfiles - 1)));
  const double p = std::exp(-1.0);
  EXPECT_NEAR(longgaps / gaps, p, 5 * std::sqrt(p * (1 - p) / gaps));
  // One file's count within the Poisson 99 % interval (normal approximation).
  const auto one = static_cast<double>(impulses(law, n, 1, 1).size());
  EXPECT_LE(std::fabs(one - lambda), 2.576 * std::sqrt(lambda));
  EXPECT_TRUE(impulses({0, 20}, n, 7, 1).empty());
}

// P(|peak| > x base) = x^-1.5 for x >= 1; both signs equally often.
TEST(Impulses, PeaksFollowTheParetoLawAboveTheLevel) {
  const impulselaw law{200, 10};
  const double base = std::pow(10.0, 0.5);
  double total = 0, over2 = 0, over10 = 0, negative = 0;
  for (std::uint32_t f = 1; f <= 5; ++f)
    for (const impulse& c : impulses(law, 100 * samplerate, 3, f)) {
      const double a = std::fabs(c.peak);
      ASSERT_GE(a, base * (1 - 1e-12));
      ++total;
      over2 += a > 2 * base;
      over10 += a > 10 * base;
      negative += c.peak < 0;
    }
  for (const auto& [count, p] : {std::pair{over2, std::pow(2.0, -1.5)},
                                 std::pair{over10, std::pow(10.0, -1.5)}, std::pair{negative, 0.5}})
    EXPECT_NEAR(count / total, p, 5 * std::sqrt(p * (1 - p) / total)) << p;
}

TEST(Impulses, StartAtTheirPeakAndDecayWithinTheirSpan) {
  std::vector<float> d(4000, 0.0f);
  const impulse c{1000, 1000 + impulselength - 1, -40};
  addimpulse(d, c, 5, 2, 0);
  EXPECT_EQ(d[1000], -40.0f);
  for (std::int64_t i = 0; i < 4000; ++i) {
    const double v = std::fabs(d[static_cast<std::size_t>(i)]);
    if (i < c.first || i > c.last)
      ASSERT_EQ(v, 0) << i;
    else
      ASSERT_LE(v, 40 * std::exp(-static_cast<double>(i - c.first) / impulsetau) * (1 + 1e-6)) << i;
  }
  // Wideband: the tail is not one tone but spread (its samples change sign
  // often).
  int changes = 0;
  for (std::int64_t i = c.first + 2; i <= c.last; ++i)
    changes += (d[static_cast<std::size_t>(i)] > 0) != (d[static_cast<std::size_t>(i - 1)] > 0);
  EXPECT_GT(changes, 25);
  // Cut at the file's end.
  std::vector<float> e(1010, 0.0f);
  addimpulse(e, c, 5, 2, 0);
  EXPECT_EQ(e[1000], -40.0f);
}

// The tail's envelope is |peak| exp(-n / 12) (a decay of 1 ms): divided by
// it, the tail's samples are |v|, uniform in [0, 1), of mean 1/2 and
// standard deviation 1 / sqrt(12). Over 40 crashes of 95 tail samples the
// mean is 1/2 within 5 standard deviations, 5 / sqrt(12 x 3800) = 0.023; a
// decay of 10 or 14 samples would put it near 0.3 or 0.8.
TEST(Impulses, TailsDecayByAMillisecond) {
  double sum = 0, n = 0;
  for (std::uint32_t j = 0; j < 40; ++j) {
    std::vector<float> d(200, 0.0f);
    const impulse c{50, 145, j % 2 == 0 ? 7.5 : -300.0};
    addimpulse(d, c, 3, 1, j);
    EXPECT_EQ(d[49], 0.0f);
    EXPECT_EQ(d[146], 0.0f);
    for (int k = 1; k <= 95; ++k) {
      sum += std::fabs(d[static_cast<std::size_t>(50 + k)]) /
             (std::fabs(c.peak) * std::exp(-k / 12.0));
      ++n;
    }
  }
  EXPECT_NEAR(sum / n, 0.5, 5 / std::sqrt(12 * n));
}

// Class A noise: x = s z, z standard normal, s^2 = (m / A + gamma) / (1 +
// gamma), m Poisson of mean A. E x^2 = 1, E x^4 = 3 E s^4, E x^8 = 105 E s^8
// (the moments of s from the Poisson sum); tolerances 5 standard deviations
// of the sample means over n samples.
TEST(ClassA, HasUnitPowerAndTheModelsFourthMoment) {
  const double a = 0.3, gamma = 0.05;
  double es2 = 0, es4 = 0, es8 = 0, p = std::exp(-a);
  for (int m = 0; m < 60; ++m, p *= a / m) {
    const double s2 = (m / a + gamma) / (1 + gamma);
    es2 += p * s2;
    es4 += p * s2 * s2;
    es8 += p * std::pow(s2, 4);
  }
  ASSERT_NEAR(es2, 1, 1e-12);
  std::vector<float> d(1000000);
  fillnoise(d, 4, 1);
  classanoise(d, a, gamma, 4, 1);
  double sq = 0, q = 0;
  for (float v : d) {
    const double x2 = static_cast<double>(v) * v;
    sq += x2;
    q += x2 * x2;
  }
  const double n = static_cast<double>(d.size());
  const double m4 = 3 * es4, m8 = 105 * es8;
  EXPECT_NEAR(sq / n, 1, 5 * std::sqrt((m4 - 1) / n));
  EXPECT_NEAR(q / n, m4, 5 * std::sqrt((m8 - m4 * m4) / n));
}

TEST(Blanker, RemovesACrashAndLeavesNoiseAndSteadySignalsAlone) {
  std::vector<float> clean(12 * samplerate);
  fillnoise(clean, 9, 1);
  for (std::size_t i = 0; i < clean.size(); ++i)
    clean[i] += static_cast<float>(
        30 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / samplerate));
  std::vector<float> same = clean;
  EXPECT_EQ(blank(same), 0);
  EXPECT_EQ(same, clean);
  std::vector<float> noise(12 * samplerate);
  fillnoise(noise, 9, 2);
  std::vector<float> n2 = noise;
  EXPECT_EQ(blank(n2), 0);
  EXPECT_EQ(n2, noise);

  // A crash 30 dB over the noise: its energy over its span falls to that of
  // the noise or less.
  std::vector<float> hit = noise;
  const impulse c{60000, 60000 + impulselength - 1, 31.6};
  addimpulse(hit, c, 9, 2, 0);
  auto energy = [&](const std::vector<float>& d) {
    double e = 0;
    for (std::int64_t i = c.first; i <= c.last; ++i)
      e += static_cast<double>(d[static_cast<std::size_t>(i)]) * d[static_cast<std::size_t>(i)];
    return e;
  };
  const double before = energy(hit), noiseonly = energy(noise);
  EXPECT_GT(before, 10 * noiseonly);
  std::vector<float> b = hit;
  const std::int64_t blanked = blank(b);
  EXPECT_GE(blanked, blankerhold);
  EXPECT_LT(energy(b), noiseonly);
  EXPECT_EQ(b[static_cast<std::size_t>(c.first)], 0.0f);
  EXPECT_EQ(b[static_cast<std::size_t>(c.first - 1)], hit[static_cast<std::size_t>(c.first - 1)]);
}

// The blanker on exactly known samples: a level of 1 (its running mean m
// then stays 1 exactly) with spikes, a step or a head of two levels. Rows:
// the samples set to 0, as ranges [from, to).
struct blankcase {
  const char* name;
  std::function<void(std::vector<float>&)> make;
  std::vector<std::pair<std::size_t, std::size_t>> zeroed;
};

class Blanking : public ::testing::TestWithParam<blankcase> {};

TEST_P(Blanking, ZeroesWhatIsAboveTenTimesTheMeanFor24Samples) {
  const blankcase& c = GetParam();
  std::vector<float> d(8192, 1.0f);
  c.make(d);
  const std::vector<float> before = d;
  std::int64_t want = 0;
  for (const auto& [from, to] : c.zeroed)
    want += static_cast<std::int64_t>(to - from);
  EXPECT_EQ(blank(d), want);
  for (std::size_t i = 0; i < d.size(); ++i) {
    bool zero = false;
    for (const auto& [from, to] : c.zeroed)
      zero = zero || (i >= from && i < to);
    ASSERT_EQ(d[i], zero ? 0.0f : before[i]) << i;
  }
}

auto spikes(std::vector<std::pair<std::size_t, float>> v) {
  return [v](std::vector<float>& d) {
    for (const auto& [at, x] : v)
      d[at] = x;
  };
}

// From sample 2048 on the level is 2: 256 samples later the mean is
// 2 - (1 - 1/256)^256 = 1.633, a threshold of 16.33 (with a mean over 128
// samples it would be 18.65, over 512 13.94).
void step(std::vector<float>& d) {
  std::fill(d.begin() + 2048, d.end(), 2.0f);
}

// The first 2048 samples alternate 3 and 1: their median, where the mean
// starts, is 3 (the lower quartile or the mean would give 1 or 2).
void twolevels(std::vector<float>& d) {
  for (std::size_t i = 0; i < 2048; ++i)
    d[i] = i % 2 == 0 ? 3.0f : 1.0f;
}

// The first 2048 samples all different, 1 + k / 1024 for k = 1 .. 2047 in
// a shuffled order, and at sample 0 a spike above them all: their median is
// the 1025th value, 1 + 1025 / 1024, and the spike is measured against 10
// times it.
auto shuffled(float spike) {
  return [spike](std::vector<float>& d) {
    for (std::size_t i = 1; i < 2048; ++i)
      d[i] = static_cast<float>(1 + static_cast<double>(i * 7919 % 2048) / 1024);
    d[0] = spike;
  };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Blanking,
    ::testing::ValuesIn(std::vector<blankcase>{
        {"Above", spikes({{3000, 10.5f}}), {{3000, 3024}}},
        {"Below", spikes({{3000, 9.5f}}), {}},
        {"AtTheThresholdIsNotAbove", spikes({{3000, 10.0f}}), {}},
        {"Negative", spikes({{3000, -10.5f}}), {{3000, 3024}}},
        {"HoldsUntil24BelowInARow", spikes({{3000, 10.5f}, {3010, 11.0f}}), {{3000, 3034}}},
        // The mean holds while blanking: had it moved by the first spike's
        // 9.5 / 256, the second would be below the threshold.
        {"MeanHeldWhileBlanking", spikes({{3000, 10.5f}, {3024, 10.2f}}), {{3000, 3048}}},
        {"MeanFollowsOver256Samples",
         [](std::vector<float>& d) {
           step(d);
           d[2304] = 17.0f;
         },
         {{2304, 2328}}},
        {"MeanFollowsOver256SamplesBelow",
         [](std::vector<float>& d) {
           step(d);
           d[2304] = 15.5f;
         },
         {}},
        {"StartsFromTheMedian",
         [](std::vector<float>& d) {
           twolevels(d);
           d[11] = 25.0f;
         },
         {}},
        {"StartsFromTheMedianAbove",
         [](std::vector<float>& d) {
           twolevels(d);
           d[11] = 31.0f;
         },
         {{11, 35}}},
        {"TheMedianExactly", shuffled(10 * (1 + 1025.0f / 1024) + 0.001f), {{0, 24}}},
        {"TheMedianExactlyBelow", shuffled(10 * (1 + 1025.0f / 1024) - 0.001f), {}},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

// A tone through the filter, its amplitude measured in the middle of the
// output (by least squares on a sine and cosine), against the design: flat
// in the band, -6 dB at its edges, 60 dB down beyond the transitions.
TEST(Passband, PassesTheBandAndStopsTheRest) {
  const double lo = 300, hi = 2700;
  for (const auto& [hz, db, tol] : std::vector<std::tuple<double, double, double>>{
           {1500, 0, 0.01},
           {400, 0, 0.01},
           {2640, 0, 0.01},
           {lo + 50, 0, 0.01},
           {hi - 50, 0, 0.01},
           {hi, -6.02, 0.1},
           {lo, -6.02, 0.1},
       }) {
    std::vector<float> d(12000);
    for (std::size_t i = 0; i < d.size(); ++i)
      d[i] = static_cast<float>(
          std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / samplerate));
    passband(d, lo, hi);
    const double a = 2 * dft(d, 3000, 6000, hz) / 6000;
    EXPECT_NEAR(20 * std::log10(a), db, tol) << hz;
  }
  for (const double hz : {100.0, 240.0, lo - 50, hi + 50, 2760.0, 3500.0, 5000.0}) {
    std::vector<float> d(12000);
    for (std::size_t i = 0; i < d.size(); ++i)
      d[i] = static_cast<float>(
          std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / samplerate));
    passband(d, lo, hi);
    double peak = 0;
    for (std::size_t i = 1000; i < 11000; ++i)
      peak = std::max(peak, std::fabs(static_cast<double>(d[i])));
    EXPECT_LT(20 * std::log10(peak), -59.5) << hz;
  }
}

// An impulse through the filter is the filter's 437 taps, centred on it
// (nothing delayed) and symmetric (linear phase); nothing beyond them.
TEST(Passband, IsCentredAndAsLongAsItsTaps) {
  std::vector<float> d(2001, 0.0f);
  d[1000] = 1;
  // Edges whose taps are none of them 0 (for round ones, such as 200 and
  // 2900, the two sines cancel at some taps).
  passband(d, 201.3, 2903.7);
  for (std::size_t j = 1; j <= 1000; ++j) {
    ASSERT_EQ(d[1000 - j], d[1000 + j]) << j;
    if (j <= 218) {
      ASSERT_NE(d[1000 + j], 0.0f) << j;
    } else {
      ASSERT_EQ(d[1000 + j], 0.0f) << j;
    }
  }
  // The centre tap: the band's width over the rate, twice (the difference
  // of the two lowpass filters' 2 fc).
  EXPECT_NEAR(d[1000], 2 * 2702.4 / 12000, 1e-7);
}

// A weak tone passes as it is; a strong one is brought to the target
// within a few attack times; after it the gain recovers at the decay's pace
// (the envelope falls from 100 to the target in decay x ln(100 / target)).
TEST(Agc, HoldsAStrongSignalAtTheTargetAndRecoversAtItsDecay) {
  const double hz = 1000;
  auto tone = [&](double amp, std::size_t from, std::size_t to, std::vector<float>& d) {
    for (std::size_t i = from; i < to; ++i)
      d[i] += static_cast<float>(
          amp * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / samplerate));
  };
  std::vector<float> weak(24000, 0.0f);
  tone(1, 0, weak.size(), weak);
  std::vector<float> w = weak;
  agc(w, agcfast);
  EXPECT_EQ(w, weak);
  for (const double decay : {agcfast, agcslow}) {
    std::vector<float> d(static_cast<std::size_t>(4 * samplerate), 0.0f);
    tone(1, 0, d.size(), d);
    tone(99, 12000, 24000, d);  // 100 in all from 1 s to 2 s
    agc(d, decay);
    double peak = 0;
    for (std::size_t i = 18000; i < 24000; ++i)
      peak = std::max(peak, std::fabs(static_cast<double>(d[i])));
    EXPECT_NEAR(peak, agctarget, 0.05 * agctarget) << decay;
    // The weak tone's gain at time t after the strong one ends: target / e,
    // e = 100 exp(-t / decay), until it reaches 1.
    const double t = 0.5 * decay * std::log(100 / agctarget);
    const auto at = static_cast<std::size_t>(24000 + t * samplerate);
    double p = 0;
    for (std::size_t i = at; i < at + 12; ++i)
      p = std::max(p, std::fabs(static_cast<double>(d[i])));
    const double want = agctarget / (100 * std::exp(-t / decay));
    EXPECT_NEAR(p, want, 0.1 * want) << decay;
  }
}

// The AGC on a level of 100 from the start and of 1 after a second: its
// envelope rises as 100 (1 - exp(-(n + 1) / 12)) (an attack of 1 ms) and
// then decays as 100 exp(-k / (12000 decay)) (0.1 s fast, 1 s slow); each
// sample is multiplied by 4 / e where e is above 4.
TEST(Agc, FollowsItsAttackAndDecayExactly) {
  for (const auto& [decay, seconds] : {std::pair{agcfast, 0.1}, std::pair{agcslow, 1.0}}) {
    SCOPED_TRACE(seconds);
    std::vector<float> d(52000, 1.0f);
    std::fill(d.begin(), d.begin() + 12000, 100.0f);
    agc(d, decay);
    for (const std::size_t n : {0, 5, 11, 35}) {
      const double e = 100 * (1 - std::exp(-static_cast<double>(n + 1) / 12));
      EXPECT_NEAR(d[n], e > 4 ? 100 * 4 / e : 100, 1e-4) << n;
    }
    EXPECT_NEAR(d[11999], 4, 1e-5);
    // k samples of 1 after the step: e = 100 exp(-k / (12000 seconds)).
    for (const double t : {0.5, 1.0, 2.0, 3.0}) {
      const auto k = static_cast<std::size_t>(t * seconds * 12000);
      const double e = 100 * std::exp(-static_cast<double>(k) / (12000 * seconds));
      EXPECT_NEAR(d[11999 + k], e > 4 ? 4 / e : 1, 1e-5) << t;
    }
    EXPECT_EQ(d.back(), 1.0f);
  }
}

TEST(Interferers, SoundAtTheirListedFrequenciesAndTimes) {
  const std::int64_t n = 20 * samplerate;
  interference in;
  in.carriers = 2;
  in.keyed = 1;
  in.bursts = 3;
  const auto v = interferers(in, n, 500, 2500, 11, 4);
  ASSERT_EQ(v.size(), 6u);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const interferer& f = v[i];
    ASSERT_GE(f.level_db, -10);
    ASSERT_LT(f.level_db, 10);
    std::vector<float> d(static_cast<std::size_t>(n), 0.0f);
    addinterferer(d, f, 11, 4, static_cast<std::uint32_t>(i + 1));
    for (std::int64_t k = 0; k < n; k += 97)
      if (k < f.first || k > f.last) {
        ASSERT_EQ(d[static_cast<std::size_t>(k)], 0.0f) << i;
      }
    if (f.kind == interferekind::carrier || f.kind == interferekind::keyed) {
      EXPECT_EQ(f.first, 0);
      EXPECT_EQ(f.last, n - 1);
      EXPECT_LE(std::fabs(f.drift_hz_per_min), 1);
      // Two seconds at the start: drift below 0.04 Hz, bins of 0.5 Hz.
      const double hz = peakhz(d, 0, 2 * samplerate, f.freq_hz - 4, f.freq_hz + 4, 0.05);
      EXPECT_NEAR(hz, f.freq_hz, 0.15) << i;
    } else {
      ASSERT_GE(f.freq_hz - f.width_hz / 2, 500);
      ASSERT_LE(f.freq_hz + f.width_hz / 2, 2500);
      const std::int64_t len = f.last - f.first + 1;
      ASSERT_GE(len, 2 * samplerate);
      ASSERT_LE(len, 10 * samplerate);
      // Its power lies within its width (a margin of a symbol rate).
      const std::int64_t w = samplerate / 2;
      const double step = 10;
      double inside = 0, all = 0;
      for (double hz = 100; hz <= 3500; hz += step) {
        const double p = std::pow(dft(d, f.first, w, hz), 2);
        all += p;
        if (std::fabs(hz - f.freq_hz) <= f.width_hz / 2 + f.baud) inside += p;
      }
      EXPECT_GT(inside / all, 0.9) << interferename(f.kind) << " " << f.freq_hz;
    }
    if (f.kind == interferekind::keyed) {
      // Keyed: down part of the time, up the rest.
      double on = 0;
      for (std::int64_t k = 0; k < n; k += 600) {
        double peak = 0;
        for (std::int64_t j = k; j < k + 24; ++j)
          peak = std::max(peak, std::fabs(static_cast<double>(d[static_cast<std::size_t>(j)])));
        on += peak > 0.5 * std::pow(10.0, f.level_db / 20);
      }
      const double frac = on / static_cast<double>(n / 600);
      EXPECT_GT(frac, 0.2);
      EXPECT_LT(frac, 0.8);
    }
  }
}

// The draws over many files, against the ranges stated: every value within
// its range, and the extremes of N uniform values within a tenth of the
// range's ends (missed with probability 0.9^N, below 3e-5 for N >= 100);
// one burst in four psk (400 bursts: 100 within 5 standard deviations,
// 43); the default levels -10..10 dB, of each kind.
TEST(Interferers, DrawTheirParametersOverTheStatedRanges) {
  interference in;
  in.carriers = 1;
  in.keyed = 1;
  in.bursts = 4;
  const double lo = 1200, hi = 1615.625;
  struct range {
    double least = 1e300, most = -1e300;
    void add(double v) { least = std::min(least, v), most = std::max(most, v); }
  };
  range freq, drift, level[3], baud, seconds, width, edge;
  int psk = 0, tones[9] = {};
  for (std::uint32_t file = 1; file <= 100; ++file) {
    const auto v = interferers(in, 54 * samplerate, lo, hi, 11, file);
    ASSERT_EQ(v.size(), 6u);
    for (const interferer& f : v) {
      level[f.kind == interferekind::carrier ? 0
            : f.kind == interferekind::keyed ? 1
                                             : 2]
          .add(f.level_db);
      if (f.kind == interferekind::carrier || f.kind == interferekind::keyed) {
        freq.add(f.freq_hz);
        drift.add(f.drift_hz_per_min);
        if (f.kind == interferekind::keyed) baud.add(f.baud);
        continue;
      }
      seconds.add(static_cast<double>(f.last - f.first + 1) / samplerate);
      width.add(f.width_hz);
      edge.add(f.freq_hz - f.width_hz / 2);
      edge.add(f.freq_hz + f.width_hz / 2);
      if (f.kind == interferekind::psk) {
        ++psk;
        EXPECT_EQ(f.baud, f.width_hz / 2);
      } else {
        ASSERT_TRUE(f.tones == 2 || f.tones == 4 || f.tones == 8) << f.tones;
        ++tones[f.tones];
        EXPECT_EQ(f.baud, f.width_hz / f.tones);
      }
    }
  }
  auto spans = [](const range& r, double a, double b, const char* what) {
    EXPECT_GE(r.least, a) << what;
    EXPECT_LE(r.most, b) << what;
    EXPECT_LT(r.least, a + 0.1 * (b - a)) << what;
    EXPECT_GT(r.most, b - 0.1 * (b - a)) << what;
  };
  spans(freq, lo, hi, "frequency");
  spans(drift, -1, 1, "drift");
  spans(level[0], -10, 10, "carriers' level");
  spans(level[1], -10, 10, "keyed carriers' level");
  spans(level[2], -10, 10, "bursts' level");
  spans(baud, 15 / 1.2, 30 / 1.2, "dots per second");  // 15 to 30 words per minute
  spans(seconds, 2, 10, "burst length");
  spans(width, 200, 400, "burst width");
  spans(edge, lo, hi, "burst edges");
  EXPECT_NEAR(psk, 100, 43);
  EXPECT_GT(tones[2], 0);
  EXPECT_GT(tones[4], 0);
  EXPECT_GT(tones[8], 0);
}

// The envelope of a tone of 3000 Hz, a quarter cycle a sample:
// sqrt(x[n]^2 + x[n + 1]^2).
double envelope(const std::vector<float>& d, std::size_t n) {
  return std::hypot(static_cast<double>(d[n]), static_cast<double>(d[n + 1]));
}

// Noise-free fixtures of each kind, its fields given: fsk's tones W / tones
// apart about its centre, psk's phase changes smooth (no sample steps by
// more than the carrier's own turn and the raised cosine's slope allow), a
// keyed carrier's 5 ms raised-cosine edges and its Morse timing (key down
// one or three dots, up one, three or seven).
TEST(Interferers, KeyingAndSymbolsAreShapedAsStated) {
  {
    interferer f;
    f.kind = interferekind::fsk;
    f.freq_hz = 1000;
    f.width_hz = 300;
    f.tones = 4;
    f.baud = 10;  // 1200 samples a symbol
    f.last = 24 * 1200 - 1;
    std::vector<float> d(static_cast<std::size_t>(f.last + 1), 0.0f);
    addinterferer(d, f, 4, 1, 1);
    int seen[4] = {};
    for (std::int64_t k = 0; k < 24; ++k) {
      const double hz = peakhz(d, k * 1200 + 100, 1000, 850, 1150, 1.25);
      const double t = (hz - 1000) / 75 + 1.5;  // tone t at 1000 + 75 (t - 1.5)
      ASSERT_NEAR(t, std::round(t), 0.02) << k << " " << hz;
      ASSERT_GE(std::round(t), 0);
      ASSERT_LE(std::round(t), 3);
      ++seen[static_cast<int>(std::round(t))];
    }
    for (const int s : seen)
      EXPECT_GT(s, 0);
  }
  {
    interferer f;
    f.kind = interferekind::psk;
    f.freq_hz = 1500;
    f.width_hz = 300;
    f.baud = 150;  // 80 samples a symbol
    f.last = 24000 - 1;
    std::vector<float> d(24000, 0.0f);
    addinterferer(d, f, 4, 1, 2);
    // |x(n) - x(n - 1)| <= 2 pi 1500 / 12000 + pi / 80, the carrier's turn
    // and the amplitude's steepest change (2 over a symbol's half-cosine).
    double worst = 0, low = 1;
    for (std::size_t n = 1; n < d.size(); ++n)
      worst = std::max(worst, std::fabs(static_cast<double>(d[n] - d[n - 1])));
    for (std::size_t n = 0; n < d.size(); n += 80)
      low = std::min(low, std::fabs(static_cast<double>(d[n + 40])));
    EXPECT_LE(worst, 2 * std::numbers::pi * 1500 / 12000 + std::numbers::pi / 80);
    EXPECT_LT(low, 0.1);  // it does change phase
  }
  {
    interferer f;
    f.kind = interferekind::keyed;
    f.freq_hz = 3000;
    f.phase = 0.125;
    f.baud = 20;  // 600 samples a dot
    f.last = 60 * 12000 - 1;
    std::vector<float> d(static_cast<std::size_t>(f.last + 1), 0.0f);
    addinterferer(d, f, 4, 1, 3);
    std::size_t first = 0;
    while (d[first] == 0)
      ++first;
    // The raised cosine over 60 samples: a half at 30, whole at 60.
    EXPECT_NEAR(envelope(d, first + 29), 0.5, 0.03);
    EXPECT_NEAR(envelope(d, first + 59), 1, 0.01);
    // Runs of key down and up, in dots, from the half-amplitude crossings.
    std::vector<double> down, up;
    bool on = true;
    std::size_t since = first + 29;
    for (std::size_t n = since; n + 1 < d.size(); ++n) {
      const bool now = envelope(d, n) > 0.5;
      if (now == on) continue;
      (on ? down : up).push_back(static_cast<double>(n - since) / 600);
      on = now;
      since = n;
    }
    ASSERT_GT(down.size(), 100u);
    int seven = 0;
    for (const double r : down)
      ASSERT_TRUE(std::fabs(r - 1) < 0.01 || std::fabs(r - 3) < 0.01) << r;
    for (const double r : up) {
      ASSERT_TRUE(std::fabs(r - 1) < 0.01 || std::fabs(r - 3) < 0.01 || std::fabs(r - 7) < 0.01)
          << r;
      seven += std::fabs(r - 7) < 0.01;
    }
    EXPECT_GT(seven, 5);
  }
}

}  // namespace
}  // namespace vesk::channel
