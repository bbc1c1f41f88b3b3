// The rest of the air: static crashes arrive as a Poisson process with
// peaks of the Pareto law and the shape stated; the blanker removes a crash
// and leaves noise and steady signals alone; interferers sound at the
// frequencies and times they are listed with.
#include <gtest/gtest.h>

#include <cmath>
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

// P(|peak| > x base) = x^-alpha for x >= 1; both signs equally often.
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
  for (const auto& [count, p] :
       {std::pair{over2, std::pow(2.0, -impulsealpha)},
        std::pair{over10, std::pow(10.0, -impulsealpha)}, std::pair{negative, 0.5}})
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

// A tone through the filter, its amplitude measured in the middle of the
// output (by least squares on a sine and cosine), against the design: flat
// in the band, -6 dB at its edges, 60 dB down beyond the transitions.
TEST(Passband, PassesTheBandAndStopsTheRest) {
  const double lo = 300, hi = 2700;
  for (const auto& [hz, db, tol] : std::vector<std::tuple<double, double, double>>{
           {1500, 0, 0.01},
           {400, 0, 0.01},
           {2640, 0, 0.01},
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
  for (const double hz : {100.0, 240.0, 2760.0, 3500.0, 5000.0}) {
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

}  // namespace
}  // namespace vesk::channel
