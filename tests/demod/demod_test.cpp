#include <gtest/gtest.h>

#include "../casename.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <tuple>
#include <vector>

#include "demod/demod.h"
#include "signals.h"

namespace vesk::testing {
namespace {

using demod::placement;

TEST(ToneFrequency, ToneSpacingAndDriftFromTheFirstSample) {
  const placement p{12000, 1400.0, 3.0, 15360};
  EXPECT_DOUBLE_EQ(demod::tonefrequency(p, 0, 12000), 1400.0);
  EXPECT_DOUBLE_EQ(demod::tonefrequency(p, 8, 12000), 1400.0 + 8 * 12000.0 / 15360);
  // One minute after the first sample the tones have moved by the drift.
  EXPECT_DOUBLE_EQ(demod::tonefrequency(p, 0, 12000 + 60 * 12000), 1403.0);
  EXPECT_DOUBLE_EQ(demod::tonefrequency(p, 0, 12000 - 6000), 1400.0 - 0.025);
}

// The correlation written out: every sample's phase accumulated from its
// own frequency, no recurrences.
std::array<double, 9> naive(const std::vector<float>& x, const placement& p, int j) {
  std::array<double, 9> e{};
  const std::int64_t i0 = p.start + std::int64_t{j} * p.nsps;
  for (int k = 0; k < 9; ++k) {
    std::complex<double> c = 0;
    double phi = 0;
    for (int m = 0; m < p.nsps; ++m) {
      phi += 2 * std::numbers::pi * demod::tonefrequency(p, k, i0 + m) / demod::samplerate;
      c += static_cast<double>(x[static_cast<std::size_t>(i0 + m)]) * std::polar(1.0, -phi);
    }
    e[k] = std::norm(c);
  }
  return e;
}

struct energycase {
  const char* name;
  placement p;
  std::size_t nsamples;
  int firstpresent, lastpresent;  // symbols wholly inside the period
};
using vesk::testing::PrintTo;

class Energies : public ::testing::TestWithParam<energycase> {};

TEST_P(Energies, EqualTheCorrelationWrittenOutAndEraseWhatCrossesAnEdge) {
  const energycase& c = GetParam();
  std::vector<float> x(c.nsamples);
  gaussian g(7);
  g.fill(x);
  addtransmission(x, c.p, tonesof("CQ K1ABC FN42"), 0.5);

  const demod::toneenergies te = demod::energies(x, c.p);
  for (int j = 0; j < coding::nframe; ++j) {
    SCOPED_TRACE(j);
    const bool inside = j >= c.firstpresent && j <= c.lastpresent;
    ASSERT_EQ(te.present[j], inside);
    if (!inside) {
      for (double e : te.e[j])
        EXPECT_EQ(e, 0.0);
      continue;
    }
    const auto ref = naive(x, c.p, j);
    for (int k = 0; k < 9; ++k)
      EXPECT_NEAR(te.e[j][k], ref[k], 1e-9 * ref[k] + 1e-9) << "tone " << k;
  }
}

// Short symbols (64 samples) keep the written-out reference quick; the drift
// is large enough to move a tone by several spacings over the transmission.
INSTANTIATE_TEST_SUITE_P(
    Cases, Energies,
    ::testing::Values(
        energycase{"Inside", {100, 1500.0, 0.0, 64}, 100 + 85 * 64, 0, 84},
        energycase{"Drifting", {100, 1500.0, 5000.0, 64}, 100 + 85 * 64, 0, 84},
        energycase{"StartsAtTheFirstSample", {0, 900.0, 0.0, 64}, 85 * 64, 0, 84},
        energycase{"StartsBeforeThePeriod", {-130, 1500.0, -3000.0, 64}, 85 * 64, 3, 84},
        energycase{"EndsOneSampleLate", {1, 1500.0, 0.0, 64}, 85 * 64, 0, 83},
        energycase{"EndsBeyondThePeriod", {0, 1500.0, 2000.0, 64}, 40 * 64 + 63, 0, 39}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct cleancase {
  const char* name;
  int nsps;
  double drift;
};

class CleanSignal : public ::testing::TestWithParam<cleancase> {};

// A noise-free transmission: in every symbol the sent tone holds
// (a nsps / 2)^2 and the others next to nothing, also when the tones drift
// by more than a spacing over the transmission.
TEST_P(CleanSignal, PutsTheEnergyOfEachSymbolOnItsTone) {
  const cleancase& c = GetParam();
  const placement p{12000, 1437.3, c.drift, c.nsps};
  std::vector<float> x(static_cast<std::size_t>(12000 + 86 * c.nsps));
  const coding::tones t = tonesof("K1ABC W9XYZ EN37");
  const double a = 0.1;
  addtransmission(x, p, t, a);
  const demod::toneenergies te = demod::energies(x, p);
  const double full = std::pow(a * c.nsps / 2, 2);
  for (int j = 0; j < coding::nframe; ++j) {
    SCOPED_TRACE(j);
    EXPECT_NEAR(te.e[j][t[j]], full, 0.01 * full);
    for (int k = 0; k < 9; ++k)
      if (k != t[j]) {
        EXPECT_LT(te.e[j][k], 1e-3 * full) << "tone " << k;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CleanSignal,
                         ::testing::Values(cleancase{"OneMinute", 6912, 0.0},
                                           cleancase{"OneMinuteDrifting", 6912, 4.0},
                                           cleancase{"TwoMinutesDrifting", 15360, -2.5}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Where one sample matters: a steady transmission whose tones each make a
// whole number of half turns over a symbol (tone 0 at 6000 q / nsps Hz), so
// that within a symbol the nine tones are exactly orthogonal and the real
// signal's image at -f adds nothing: at the true start the eight other tones
// of every symbol hold only the float samples' rounding (below 1e-15 of the
// tone's energy). Inside the transmission the phase runs on from symbol to
// symbol, so a window one sample off still sees its tone nearly whole; but
// a start one sample late takes the last symbol's window a sample past the
// transmission's end, where that sample's part, a / 2 on each of the eight
// other tones (full / nsps^2 in energy), is missing from their sums of zero.
TEST(Energies, AStartOneSampleLateShowsOnTheLastSymbolsOtherTones) {
  constexpr int nsps = 6912;
  const placement truth{12000, 6000.0 * 1656 / nsps, 0, nsps};
  std::vector<float> x(static_cast<std::size_t>(12000 + 86 * nsps));
  const coding::tones t = tonesof("K1ABC W9XYZ EN37");
  const double a = 0.1, full = std::pow(a * nsps / 2, 2);
  addtransmission(x, truth, t, a);
  for (const int late : {0, 1}) {
    SCOPED_TRACE(late);
    placement p = truth;
    p.start += late;
    const demod::toneenergies te = demod::energies(x, p);
    double others = 0;
    for (int k = 0; k < 9; ++k)
      if (k != t[84]) others += te.e[84][k] / full;
    if (late == 0)
      EXPECT_LT(others, 1e-12);
    else
      EXPECT_GT(others, 1.0 / nsps / nsps);
  }
}

// Against the library's Bessel function, on both sides of 3.75 where the
// two approximations meet, and far out where I0 itself overflows.
TEST(LnI0, MatchesTheBesselFunction) {
  for (double x : {0.0, 1e-3, 0.5, 2.0, 3.7499, 3.75, 3.7501, 10.0, 60.0, 600.0}) {
    const double ref = std::log(std::cyl_bessel_i(0.0, x));
    EXPECT_NEAR(demod::lni0(x), ref, 1e-6) << x;
  }
  EXPECT_DOUBLE_EQ(demod::lni0(-2.0), demod::lni0(2.0));
  // ln I0(x) -> x - ln(2 pi x) / 2 far out.
  EXPECT_NEAR(demod::lni0(1e6), 1e6 - 0.5 * std::log(2 * std::numbers::pi * 1e6), 1e-6);
}

// Energies of one data symbol: `peak` on tone t, 1 (the noise) elsewhere.
demod::toneenergies onesymbol(int t, double peak) {
  demod::toneenergies te;
  for (int j = 0; j < coding::nframe; ++j) {
    te.present[j] = true;
    te.e[j].fill(1.0);
    te.e[j][coding::isync[j] != 0 ? 0 : t] = peak;
  }
  return te;
}

TEST(SoftBits, EachDataToneGivesTheBitsOfItsGrayDecodedValue) {
  for (int t = 1; t <= 8; ++t) {
    SCOPED_TRACE(t);
    const auto soft = demod::softbits(onesymbol(t, 20.0), 1.0);
    const int v = coding::igray(t - 1, -1);
    for (int n = 0; n < coding::ndata; ++n)
      for (int b = 0; b < 3; ++b) {
        const bool one = ((v >> (2 - b)) & 1) != 0;
        const int s = soft[3 * n + b];
        if (one)
          EXPECT_GT(s, 140) << "symbol " << n << " bit " << b;
        else
          EXPECT_LT(s, 116) << "symbol " << n << " bit " << b;
      }
  }
}

TEST(SoftBits, TheScaleStretchesTheDistanceFrom128) {
  const auto one = demod::softbits(onesymbol(3, 4.0), 1.0, 5.0);
  const auto two = demod::softbits(onesymbol(3, 4.0), 1.0, 10.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(one[i], 128);
    EXPECT_NEAR(two[i] - 128, 2 * (one[i] - 128), 1);
  }
}

TEST(SoftBits, NoInformationGives128) {
  // Equal energies on every tone, and no signal beyond the noise.
  demod::toneenergies flat = onesymbol(1, 1.0);
  for (std::uint8_t s : demod::softbits(flat, 1.0))
    ASSERT_EQ(s, 128);
  // Erased symbols: their three bits only.
  demod::toneenergies te = onesymbol(5, 30.0);
  te.present[3] = false;  // data symbol 2 (frame positions 1, 2 are sync)
  te.e[3].fill(0.0);
  const auto soft = demod::softbits(te, 1.0);
  for (int n = 0; n < coding::ndata; ++n)
    for (int b = 0; b < 3; ++b)
      if (n == 1)
        EXPECT_EQ(soft[3 * n + b], 128);
      else
        EXPECT_NE(soft[3 * n + b], 128);
  // A period wholly outside the samples.
  demod::toneenergies none;
  for (std::uint8_t s : demod::softbits(none, 1.0))
    ASSERT_EQ(s, 128);
}

TEST(SoftBits, ANoiseFreeSignalSaturatesBothWays) {
  demod::toneenergies te = onesymbol(8, 1e6);
  for (auto& e : te.e)
    for (double& v : e)
      if (v == 1.0) v = 0.0;
  const auto soft = demod::softbits(te, 0.0);
  const int v = coding::igray(7, -1);
  for (int b = 0; b < 3; ++b)
    EXPECT_EQ(soft[b], ((v >> (2 - b)) & 1) != 0 ? 255 : 1) << b;
}

// What fadingsoftbits shares with softbits: the bits of each Gray-coded
// tone, 128 where there is no information, the scale, the limits.
TEST(FadingSoftBits, CodesBitsErasuresAndLimitsAsSoftBitsDoes) {
  for (int t = 1; t <= 8; ++t) {
    SCOPED_TRACE(t);
    const auto faded = demod::fadingsoftbits(onesymbol(t, 20.0), 1.0);
    const auto steady = demod::softbits(onesymbol(t, 20.0), 1.0);
    for (int i = 0; i < 3 * coding::ndata; ++i) {
      EXPECT_EQ(faded[i] > 128, steady[i] > 128) << i;
      EXPECT_GT(std::abs(faded[i] - 128), 12) << i;
    }
  }
  const auto one = demod::fadingsoftbits(onesymbol(3, 4.0), 1.0, 5.0);
  const auto two = demod::fadingsoftbits(onesymbol(3, 4.0), 1.0, 10.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(one[i], 128);
    EXPECT_NEAR(two[i] - 128, 2 * (one[i] - 128), 1);
  }

  for (std::uint8_t s : demod::fadingsoftbits(onesymbol(1, 1.0), 1.0))
    ASSERT_EQ(s, 128);
  for (std::uint8_t s : demod::fadingsoftbits(demod::toneenergies{}, 1.0))
    ASSERT_EQ(s, 128);
  demod::toneenergies te = onesymbol(5, 30.0);
  te.present[3] = false;  // data symbol 1
  te.e[3].fill(0.0);
  const auto erased = demod::fadingsoftbits(te, 1.0);
  for (int n = 0; n < coding::ndata; ++n)
    for (int b = 0; b < 3; ++b)
      EXPECT_EQ(erased[3 * n + b] == 128, n == 1) << n << " " << b;

  demod::toneenergies clean = onesymbol(8, 1e6);
  for (auto& e : clean.e)
    for (double& v : e)
      if (v == 1.0) v = 0.0;
  const auto saturated = demod::fadingsoftbits(clean, 0.0);
  const int v = coding::igray(7, -1);
  for (int b = 0; b < 3; ++b)
    EXPECT_EQ(saturated[b], ((v >> (2 - b)) & 1) != 0 ? 255 : 1) << b;
}

// A strong steady signal (20 times the noise on its tone) with the signal
// gone from symbols 20 to 64: what the faded stretch's symbols hold instead.
struct fadecase {
  const char* name;
  double peak;    // the energy of one data tone in the stretch, the others 1
  double bound;   // the most |soft value - 128| allowed in its middle
  double steady;  // the least |soft value - 128| softbits gives there
};

class FadedStretch : public ::testing::TestWithParam<fadecase> {};

TEST_P(FadedStretch, GivesNoConfidentBitsWhereTheSignalIsGone) {
  const fadecase& c = GetParam();
  constexpr int first = 20, last = 64, t = 6;
  demod::toneenergies te = onesymbol(t, 20.0);
  for (int j = first; j <= last; ++j) {
    te.e[j].fill(1.0);
    if (coding::isync[j] == 0) te.e[j][(j % 8) + 1] = c.peak;
  }
  const auto faded = demod::fadingsoftbits(te, 1.0);
  const auto steady = demod::softbits(te, 1.0);
  const int v = coding::igray(t - 1, -1);
  int n = 0, checked = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (coding::isync[j] != 0) continue;
    for (int b = 0; b < 3; ++b) {
      const int f = faded[3 * n + b];
      if (j >= first + demod::fadingwindow && j <= last - demod::fadingwindow) {
        // Its neighbours hold no signal either: at most the evidence of one
        // noise peak.
        EXPECT_LE(std::abs(f - 128), c.bound) << "symbol " << j << " bit " << b;
        EXPECT_GE(std::abs(steady[3 * n + b] - 128), c.steady) << "symbol " << j << " bit " << b;
        ++checked;
      } else if (j < first - demod::fadingwindow || j > last + demod::fadingwindow) {
        // Where the signal stands, its bits as sure as from the steady model.
        const bool one = ((v >> (2 - b)) & 1) != 0;
        EXPECT_EQ(f > 128, one) << "symbol " << j << " bit " << b;
        EXPECT_GE(std::abs(f - 128), std::abs(steady[3 * n + b] - 128) / 2)
            << "symbol " << j << " bit " << b;
      }
    }
    ++n;
  }
  EXPECT_GT(checked, 30);
}

// A noise peak of 3 (e^-2 of noise tones reach one) is worth |L| below 1 in
// the middle of the stretch; the steady model, told the signal's mean
// energy, takes it for the signal with |L| of 3.
INSTANTIATE_TEST_SUITE_P(Cases, FadedStretch,
                         ::testing::Values(fadecase{"FlatNoise", 1.0, 0, 0},
                                           fadecase{"NoisePeak", 3.0, demod::fadingscale,
                                                    2 * demod::softscale},
                                           fadecase{"AToneBelowTheNoise", 0.0, 0, 0}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Tone energies of `frames` transmissions of mean signal energy `snr` (in
// units of the noise) whose complex gain moves from symbol to symbol as
// h' = rho h + sqrt(1 - rho^2) w, w complex Gaussian; rho 1 keeps |h| = 1.
// Returns the energies and the data value of every data symbol.
struct fadedframe {
  demod::toneenergies te;
  std::array<int, coding::ndata> value{};
};
std::vector<fadedframe> fadedframes(int frames, double snr, double rho, std::uint64_t seed) {
  gaussian g(seed);
  std::mt19937_64 pick(seed + 1);
  std::vector<fadedframe> out(static_cast<std::size_t>(frames));
  for (fadedframe& f : out) {
    std::complex<double> h = 1;
    if (rho < 1) h = std::complex<double>(g.next(), g.next()) / std::sqrt(2.0);
    int n = 0;
    for (int j = 0; j < coding::nframe; ++j) {
      if (rho < 1 && j > 0)
        h = rho * h + std::sqrt((1 - rho * rho) / 2) * std::complex<double>(g.next(), g.next());
      int tone = 0;
      if (coding::isync[j] == 0) {
        const int v = static_cast<int>(pick() % 8);
        f.value[static_cast<std::size_t>(n++)] = v;
        tone = coding::igray(v, 1) + 1;
      }
      f.te.present[j] = true;
      for (int k = 0; k < demod::ntones; ++k) {
        std::complex<double> z = std::complex<double>(g.next(), g.next()) / std::sqrt(2.0);
        if (k == tone) z += std::sqrt(snr) * h;
        f.te.e[j][k] = std::norm(z);
      }
    }
  }
  return out;
}

struct calibrationcase {
  const char* name;
  double snr;        // mean signal energy per symbol over the noise
  double rho;        // 1: steady
  bool steadyfails;  // softbits' confident bits are wrong far more often
};

class Calibration : public ::testing::TestWithParam<calibrationcase> {};

// A bit given |L| >= 6 is claimed wrong with probability 1 / (1 + e^|L|):
// the wrong ones among them stay within the sum of those probabilities and
// four of its standard deviations (a Poisson count).
TEST_P(Calibration, ConfidentBitsAreWrongNoMoreOftenThanClaimed) {
  const calibrationcase& c = GetParam();
  const std::vector<fadedframe> frames = fadedframes(300, c.snr, c.rho, 7);
  auto count = [&](auto soft, double scale) {
    double claimed = 0;
    int wrong = 0, confident = 0;
    for (const fadedframe& f : frames) {
      const auto s = soft(f.te);
      for (int n = 0; n < coding::ndata; ++n)
        for (int b = 0; b < 3; ++b) {
          const double l = (s[3 * n + b] - 128) / scale;
          if (std::abs(l) < 6) continue;
          ++confident;
          claimed += 1 / (1 + std::exp(std::abs(l)));
          if ((l > 0) != (((f.value[n] >> (2 - b)) & 1) != 0)) ++wrong;
        }
    }
    return std::tuple{wrong, claimed, confident};
  };
  const auto [wrong, claimed, confident] =
      count([](const demod::toneenergies& te) { return demod::fadingsoftbits(te, 1.0); },
            demod::fadingscale);
  EXPECT_GT(confident, 1000);
  EXPECT_LE(wrong, claimed + 4 * std::sqrt(claimed)) << confident << " confident bits";
  const auto [swrong, sclaimed, sconfident] = count(
      [](const demod::toneenergies& te) { return demod::softbits(te, 1.0); }, demod::softscale);
  if (c.steadyfails)
    EXPECT_GT(swrong, sclaimed + 4 * std::sqrt(sclaimed)) << sconfident << " confident bits";
  else
    EXPECT_LE(swrong, sclaimed + 4 * std::sqrt(sclaimed)) << sconfident << " confident bits";
}

INSTANTIATE_TEST_SUITE_P(Cases, Calibration,
                         ::testing::Values(calibrationcase{"Steady", 6.0, 1.0, false},
                                           calibrationcase{"SlowFading", 8.0, 0.95, true},
                                           calibrationcase{"FastFading", 8.0, 0.6, true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct chaincase {
  const char* name;
  int nsps;
  double drift;
  double snr;  // dB: amplitude 10^(snr/20) against unit-variance noise
};

class Chain : public ::testing::TestWithParam<chaincase> {};

// The whole receiver on a transmission in noise at known parameters, with
// the noise energy of a tone known from the noise variance.
TEST_P(Chain, DecodesAStrongSignalAndNothingFromNoise) {
  const chaincase& c = GetParam();
  const std::size_t n = static_cast<std::size_t>(12000 + 86 * c.nsps);
  const placement p{12000, 1412.5, c.drift, c.nsps};
  std::vector<float> x(n);
  gaussian g(11);
  g.fill(x);
  // The chain vesk check runs.
  auto receive = [&] {
    return demod::decode(demod::deinterleave(demod::fadingsoftbits(demod::energies(x, p), c.nsps)),
                         1000);
  };
  const demod::decoded none = receive();
  EXPECT_FALSE(none.ok) << none.message.view();
  EXPECT_EQ(none.message, msgtext{});

  addtransmission(x, p, tonesof("W9XYZ K1ABC R-21"), std::pow(10.0, c.snr / 20));
  const demod::decoded d = receive();
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.message, msgtext("W9XYZ K1ABC R-21"));
  EXPECT_GE(d.cycles_per_bit, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Chain,
                         ::testing::Values(chaincase{"OneMinute", 6912, 0.0, -18},
                                           chaincase{"TwoMinutes", 15360, 0.0, -21},
                                           chaincase{"TwoMinutesDrifting", 15360, 1.5, -21}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vesk::testing
