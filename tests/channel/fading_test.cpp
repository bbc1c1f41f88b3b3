// The Watterson fading process as the program makes it: its mean power over
// the ensemble, and the Doppler spread measured on a long faded carrier put
// through the signal synthesis, for every channel of the set.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "../casename.h"
#include "channel/channel.h"

namespace vesk::channel {
namespace {

using std::numbers::pi;
using vesk::testing::PrintTo;

struct presetcase {
  const char* name;
  double doppler_hz, delay_ms;
  std::int64_t delaysamples;
};

class Preset : public ::testing::TestWithParam<presetcase> {};

// The CCIR 520 / ITU-R F.1487 values: delays 0.5, 1, 2, 0.5 ms (6, 12, 24, 6
// samples at 12000 Hz) and spreads 0.1, 0.5, 1, 10 Hz, two paths each.
TEST_P(Preset, HasTheSetsDelayAndSpread) {
  const presetcase& c = GetParam();
  const auto m = preset(c.name);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->doppler_hz, c.doppler_hz);
  EXPECT_EQ(m->delay_ms, c.delay_ms);
  EXPECT_EQ(m->paths, c.delay_ms > 0 ? 2 : 1);
  EXPECT_EQ(delaysamples(*m), c.delaysamples);
}

INSTANTIATE_TEST_SUITE_P(Cases, Preset,
                         ::testing::ValuesIn(std::vector<presetcase>{
                             {"awgn", 0, 0, 0},
                             {"good", 0.1, 0.5, 6},
                             {"moderate", 0.5, 1, 12},
                             {"poor", 1, 2, 24},
                             {"flutter", 10, 0.5, 6},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Preset, UnknownNameIsNone) {
  EXPECT_FALSE(preset("Moderate"));
  EXPECT_FALSE(preset(""));
}

struct powercase {
  const char* name;
  model m;
  std::uint32_t realisations;
};

class EnsemblePower : public ::testing::TestWithParam<powercase> {};

// Mean of |g1|^2 + |g2|^2 over realisations of a 2-minute signal. The
// time average over T of |g|^2 for a Gaussian-spectrum process of sigma = spread/2
// has relative variance 1 / (2 sqrt(pi) sigma T): 0.05 for the slowest
// (good: sigma 0.05 Hz, T 109 s), so 0.22 per realisation and 0.016 over 200;
// 0.3 dB (7 %) is more than 4 of those. Flutter (sigma 5 Hz) needs far fewer.
TEST_P(EnsemblePower, MeanPowerIsTheSetPowerWithin0p3dB) {
  const powercase& c = GetParam();
  const std::int64_t n = 85 * 15360;
  double sum = 0;
  std::int64_t count = 0;
  for (std::uint32_t r = 1; r <= c.realisations; ++r) {
    const fading f1(c.m, n, 11, domain::fading1, r, 1);
    const fading f2(c.m, n, 11, domain::fading2, r, 1);
    for (std::int64_t i = 0; i < n; i += 97) {
      sum += std::norm(f1.at(i)) + (c.m.paths == 2 ? std::norm(f2.at(i)) : 0.0);
      ++count;
    }
  }
  const double db = 10 * std::log10(sum / static_cast<double>(count));
  EXPECT_LT(std::fabs(db), 0.3) << db << " dB";
}

INSTANTIATE_TEST_SUITE_P(Cases, EnsemblePower,
                         ::testing::ValuesIn(std::vector<powercase>{
                             {"good", *preset("good"), 200},
                             {"moderate", *preset("moderate"), 200},
                             {"poor", *preset("poor"), 200},
                             {"flutter", *preset("flutter"), 20},
                             {"OnePath", model{"custom", 1.0, 0, 1}, 200},
                             // Constant over the signal: |g1|^2 + |g2|^2 of
                             // each realisation is Gamma(2, 1/2), sd 0.71, so
                             // 0.016 over 2000 (0.069 dB; 4 sd under 0.3 dB).
                             {"SlowerThanTheSignal", model{"custom", 1e-4, 1, 2}, 2000},
                             {"SpreadOfTenToMinus300", model{"custom", 1e-300, 1, 2}, 2000},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A spread too small to divide by gives the largest decimation, and a
// process slower than the signal (below about 0.6 mHz at one minute) is
// constant over it, of a random value; at the floor of 1 mHz it still fades.
TEST(Fading, SlowerThanTheSignalIsConstant) {
  EXPECT_EQ(fadingdecimation(0), std::int64_t{1} << 62);
  EXPECT_EQ(fadingdecimation(1e-300), std::int64_t{1} << 62);
  EXPECT_EQ(fadingdecimation(0.5), 675);
  const std::int64_t n = 85 * 6912;
  for (double spread : {1e-300, 1e-17, 1e-4}) {
    const fading f(model{"custom", spread, 1, 2}, n, 5, domain::fading1, 1, 1);
    EXPECT_EQ(f.at(0), f.at(n - 1)) << spread;
    EXPECT_TRUE(std::isfinite(std::abs(f.at(0))) && std::abs(f.at(0)) > 0) << spread;
  }
  const fading a(model{"custom", 1e-4, 1, 2}, n, 5, domain::fading1, 1, 1);
  const fading b(model{"custom", 1e-4, 1, 2}, n, 5, domain::fading1, 2, 1);
  EXPECT_NE(a.at(0), b.at(0));
  const fading floor(model{"custom", 0.001, 1, 2}, n, 5, domain::fading1, 1, 1);
  EXPECT_NE(floor.at(0), floor.at(n - 1));
}

// The gains a signal is put through are fading's own, to the bit: a signal
// at 0 Hz on tone 0 has the phasor 1 at every sample, so at 0 dB sample n
// of it is Im g(n); cut to that one sample, its power is Im g(n)^2 in
// double precision. Over several slow values at a short and a long step.
TEST(Fading, AddsTheGainsOfAt) {
  signal s;
  s.nsps = 64;
  const std::int64_t len = 85 * s.nsps;
  for (double spread : {10.0, 2.0}) {
    const model m{"custom", spread, 0, 1};
    const fading f(m, len, 7, domain::fading1, 3, 2);
    ASSERT_GT(f.decimation(), 1) << spread;
    for (std::int64_t n = 0; n < len; n += 1 + n % 3) {
      std::vector<float> one(1, 0.0f);
      s.start = -n;
      const added a = addsignal(one, s, m, 7, 3, 2);
      const double im = f.at(n).imag();
      ASSERT_EQ(a.meanpower, im * im) << spread << " Hz, sample " << n;
      ASSERT_EQ(one[0], static_cast<float>(im)) << spread << " Hz, sample " << n;
    }
  }
}

// Two paths with no delay between them both sound: without fading each has
// the gain 1/sqrt 2, so together sqrt 2 times the one path of gain 1.
TEST(Paths, TwoPathsWithoutDelayBothSound) {
  std::vector<float> one(85 * 6912 + 200), two(one.size());
  signal s;
  s.freq_hz = 1300;
  s.start = 100;
  s.snr_db = 0;
  s.nsps = 6912;
  for (int j = 0; j < 85; ++j)
    s.tones[j] = j % 9;
  addsignal(one, s, model{}, 1, 1, 1);
  const added a = addsignal(two, s, model{"custom", 0, 0, 2}, 1, 1, 1);
  EXPECT_NEAR(10 * std::log10(2 * a.meanpower), 3.01, 0.01);
  for (std::size_t i = 0; i < one.size(); i += 7)
    ASSERT_NEAR(two[i], std::sqrt(2.0) * one[i], 1e-6) << i;
}

struct spreadcase {
  const char* name;
  model m;
  int minutes;
  std::int32_t nsps;
  int realisations;
  std::int64_t block;  // samples averaged into one gain estimate
};

class DopplerSpread : public ::testing::TestWithParam<spreadcase> {};

// A carrier at 1200 Hz (every tone 0, no drift, no noise) through the
// channel; the gain is recovered as 2i/A x the mean of s(n) exp(-i phi(n))
// over blocks of whole cycles of the 2400 Hz image; for a Gaussian Doppler
// spectrum of sigma the gain's autocorrelation is P exp(-2 pi^2 sigma^2 t^2),
// so the mean squared step D between blocks dt apart gives sigma =
// sqrt(-ln(1 - D / 2P) / (2 pi^2 dt^2)) and the spread 2 sigma. The estimate's
// relative error is about 1 / sqrt(4 sqrt(pi) sigma T) per realisation: 2 to
// 3.5 % for these lengths, under 2.5 % over the realisations, against the 10 %
// asked. A filter shaped as the power spectrum instead of its square root
// gives 71 % of the spread.
TEST_P(DopplerSpread, MeasuredSpreadIsTheSetSpreadWithin10Percent) {
  const spreadcase& c = GetParam();
  const std::int64_t npts = std::int64_t{720000} * c.minutes - 72000;
  std::vector<float> dat(static_cast<std::size_t>(npts));
  double d = 0, p = 0;
  std::int64_t nd = 0, np = 0;
  for (int r = 1; r <= c.realisations; ++r) {
    std::fill(dat.begin(), dat.end(), 0.0f);
    signal s;
    s.freq_hz = 1200;
    s.start = 0;
    s.snr_db = 0;
    s.nsps = c.nsps;
    const added a = addsignal(dat, s, c.m, 3, static_cast<std::uint32_t>(r), 1);
    const std::int64_t end = std::int64_t{85} * c.nsps;  // both paths present up to here
    std::vector<std::complex<double>> g;
    for (std::int64_t b = delaysamples(c.m); b + c.block <= end; b += c.block) {
      std::complex<double> acc = 0;
      for (std::int64_t i = b; i < b + c.block; ++i) {
        const double ph = 2 * pi * static_cast<double>((i + 1) % 10) / 10;  // phase of sample i
        acc += static_cast<double>(dat[i]) * std::complex<double>(std::cos(ph), -std::sin(ph));
      }
      g.push_back(acc * std::complex<double>(0, 2) / static_cast<double>(c.block));
    }
    ASSERT_EQ(a.first, 0);
    for (std::size_t k = 0; k < g.size(); ++k) {
      p += std::norm(g[k]);
      ++np;
      if (k > 0) {
        d += std::norm(g[k] - g[k - 1]);
        ++nd;
      }
    }
  }
  const double dt = static_cast<double>(c.block) / 12000;
  const double ratio = (d / static_cast<double>(nd)) / (2 * p / static_cast<double>(np));
  const double sigma = std::sqrt(-std::log(1 - ratio) / (2 * pi * pi * dt * dt));
  EXPECT_NEAR(2 * sigma / c.m.doppler_hz, 1.0, 0.10) << "measured spread " << 2 * sigma << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Cases, DopplerSpread,
                         ::testing::ValuesIn(std::vector<spreadcase>{
                             {"good", *preset("good"), 30, 252000, 2, 600},
                             {"moderate", *preset("moderate"), 5, 40960, 4, 600},
                             {"poor", *preset("poor"), 2, 15360, 4, 600},
                             {"flutter", *preset("flutter"), 1, 6912, 4, 60},
                             {"OnePath2Hz", model{"custom", 2.0, 0, 1}, 1, 6912, 4, 60},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vesk::channel
