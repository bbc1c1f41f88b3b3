#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "../demod/signals.h"
#include "spectrum/spectrum.h"

namespace vesk::testing {
namespace {

TEST(Stft, AToneOnABinHasItsPowerThere) {
  // 1406.25 Hz is bin 1800 of a 15360-sample window (0.78125 Hz bins).
  const int window = 15360;
  std::vector<float> x(3 * window + 100);
  const double a = 0.3;
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(
        a * std::sin(2 * std::numbers::pi * 1406.25 * static_cast<double>(i) / 12000));
  const spectrum::spectrogram s = spectrum::stft(x, window, window, 50, 1400, 1410);
  ASSERT_EQ(s.ncolumns, 3);  // 100 - 50 samples are left after the third window
  EXPECT_EQ(s.lobin, 1792);
  EXPECT_EQ(s.nbins, 1805 - 1792 + 1);
  EXPECT_DOUBLE_EQ(s.frequency(8), 1406.25);
  EXPECT_DOUBLE_EQ(s.time(1), (50 + window + window / 2.0) / 12000);
  for (std::int64_t c = 0; c < s.ncolumns; ++c) {
    EXPECT_NEAR(s.at(c, 8), a * a * window / 6, 1e-6 * a * a * window);
    for (int b = 0; b < s.nbins; ++b)
      if (std::abs(b - 8) > 1) {
        EXPECT_LT(s.at(c, b), 1e-9 * a * a * window) << b;
      }
  }
}

TEST(Stft, CountsOnlyWholeWindows) {
  std::vector<float> x(1000);
  EXPECT_EQ(spectrum::stft(x, 1000, 1, 0, 0, 6000).ncolumns, 1);
  EXPECT_EQ(spectrum::stft(x, 1000, 1, 1, 0, 6000).ncolumns, 0);
  EXPECT_EQ(spectrum::stft(x, 400, 300, 0, 0, 6000).ncolumns, 3);  // at 0, 300, 600
  EXPECT_EQ(spectrum::stft(x, 400, 300, 0, 0, 6000).nbins, 201);   // 0 .. 6000 Hz
}

// Every symbol of a noise-free transmission, one spectrum per symbol: the
// strongest bin is the one nearest the symbol's tone.
TEST(Stft, TheStrongestBinOfEachSymbolIsItsTone) {
  const demod::placement p{6000, 1431.7, 0.0, 6912};
  std::vector<float> x(6000 + 86 * 6912);
  const coding::tones t = tonesof("CQ W9XYZ EN37");
  addtransmission(x, p, t, 1.0);
  const spectrum::spectrogram s = spectrum::stft(x, p.nsps, p.nsps, p.start, 1400, 1500);
  ASSERT_GE(s.ncolumns, coding::nframe);
  for (int j = 0; j < coding::nframe; ++j) {
    int best = 0;
    for (int b = 1; b < s.nbins; ++b)
      if (s.at(j, b) > s.at(j, best)) best = b;
    const double f = demod::tonefrequency(p, t[j], p.start);
    EXPECT_LE(std::abs(s.frequency(best) - f), s.binhz() / 2) << "symbol " << j;
  }
}

TEST(Smooth, AveragesTheSpectraCentredOnEachAndCutsTheWindowAtTheEnds) {
  spectrum::spectrogram s;
  s.nbins = 2;
  s.ncolumns = 5;
  s.power = {1, 10, 2, 20, 3, 30, 4, 40, 5, 50};
  const spectrum::spectrogram three = spectrum::smooth(s, 3);
  EXPECT_EQ(three.power, (std::vector<float>{1.5f, 15, 2, 20, 3, 30, 4, 40, 4.5f, 45}));
  // An even count reaches one spectrum further ahead than back.
  const spectrum::spectrogram two = spectrum::smooth(s, 2);
  EXPECT_EQ(two.power, (std::vector<float>{1.5f, 15, 2.5f, 25, 3.5f, 35, 4.5f, 45, 5, 50}));
  EXPECT_EQ(spectrum::smooth(s, 1).power, s.power);
}

// Gaussian noise of variance 4 with two strong signals in it. The estimate
// averages about 1.3 million bins (2000 bins in 667 half-overlapping
// spectra), each exponentially distributed, so its relative standard error
// is near 0.1 %; 1 % is ten of them.
TEST(NoiseVariance, MeasuresTheNoiseBesideTheSignals) {
  std::vector<float> x(1368000);
  gaussian g(3);
  for (float& v : x)
    v = static_cast<float>(2 * g.next());
  const double a = 3.0;  // 3.5 dB above the noise's whole variance, each
  for (double f : {1000.0, 2500.0})
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] += static_cast<float>(
          a * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / 12000));
  const std::vector<spectrum::band> signals = {{995, 1005}, {2495, 2505}};
  EXPECT_NEAR(spectrum::noisevariance(x, signals), 4.0, 0.04);
  // The same signals counted as noise raise it far beyond that.
  EXPECT_GT(spectrum::noisevariance(x, {}), 4.2);
  EXPECT_EQ(spectrum::noisevariance(std::vector<float>(100000), {}), 0.0);
  EXPECT_EQ(spectrum::noisevariance(std::vector<float>(4095, 1.0f), {}), 0.0);
}

// Which bins of which spectra a timed band leaves out, by hand: ten
// spectra of 4096 samples every 2048 (spectrum c spans c x 0.170667 s to
// 0.341333 s more), bins 2.9296875 Hz apart (k x 375 / 128 Hz exactly),
// each bin within 10 Hz of a band's frequencies at the time out.
TEST(NoiseVariance, LeavesOutATimedBandWhileItSoundsAndWhereItIsThen) {
  std::vector<float> x(4096 + 9 * 2048);
  gaussian g(5);
  for (float& v : x)
    v = static_cast<float>(g.next());
  const std::vector<spectrum::band> bands = {
      // A signal, for the whole period: bins 509 (1491.2 Hz) to 518 (1517.6 Hz).
      {1500, 1510},
      // From the end of spectrum 0 to 1 s: spectra 1 to 5 (from 0.853 s),
      // bins 340 (996.09375 Hz, lo - 10 exactly) to 352 (1031.25 Hz, hi + 10
      // exactly).
      {1006.09375, 1021.25, 4096.0 / 12000, 1.0, 0},
      // From 0.1 s, 20 Hz a second, until spectrum 3 begins (0.512 s):
      // 3000 to 3004.83 Hz in spectrum 0 (bins 1021 to 1029), 3001.41 to
      // 3008.24 Hz in spectrum 1 (bins 1022 to 1030), 3004.83 to 3008.24 Hz
      // in the part of spectrum 2 it overlaps (bins 1023 to 1030).
      {3000, 3000, 0.1, 6144.0 / 12000, 1200}};
  const spectrum::spectrogram s = spectrum::stft(x, 4096, 2048, 0, 100, 5900);
  ASSERT_EQ(s.ncolumns, 10);
  ASSERT_EQ(s.lobin, 34);
  auto out = [](std::int64_t c, int k) {
    return (k >= 509 && k <= 518) || (c >= 1 && c <= 5 && k >= 340 && k <= 352) ||
           (c == 0 && k >= 1021 && k <= 1029) || (c == 1 && k >= 1022 && k <= 1030) ||
           (c == 2 && k >= 1023 && k <= 1030);
  };
  double sum = 0;
  std::int64_t n = 0;
  for (std::int64_t c = 0; c < s.ncolumns; ++c)
    for (int b = 0; b < s.nbins; ++b)
      if (!out(c, s.lobin + b)) {
        sum += s.at(c, b);
        ++n;
      }
  EXPECT_EQ(spectrum::noisevariance(x, bands), sum / static_cast<double>(n));
  // Without a time, the same band is out of every spectrum.
  const std::vector<spectrum::band> always = {{1006.09375, 1021.25}};
  sum = 0;
  n = 0;
  for (std::int64_t c = 0; c < s.ncolumns; ++c)
    for (int b = 0; b < s.nbins; ++b)
      if (s.lobin + b < 340 || s.lobin + b > 352) {
        sum += s.at(c, b);
        ++n;
      }
  EXPECT_EQ(spectrum::noisevariance(x, always), sum / static_cast<double>(n));
}

}  // namespace
}  // namespace vesk::testing
