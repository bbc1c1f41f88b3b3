// Subtracting a decoded signal and searching again: the rebuilt signal takes
// nearly all of a signal's power out of the period wherever it starts and
// whatever fraction of a spacing its frequency has, and a weak signal that a
// strong one covers in frequency is decoded only once the strong one is out.
#include <gtest/gtest.h>

#include "../casename.h"

#include <random>

#include "search/internal.h"
#include "synth.h"

namespace vesk::testing {
namespace {

using vesk::testing::PrintTo;

double power(std::span<const float> x) {
  double s = 0;
  for (float v : x)
    s += static_cast<double>(v) * v;
  return s;
}

struct cleancase {
  const char* name;
  int minutes;
  double driftlo, drifthi;  // Hz per minute, the truth's and the search's range
};

class Subtract : public ::testing::TestWithParam<cleancase> {};

// Noise-free signals at random starts, frequencies and drifts, found and
// refined as the receiver finds them: what is left after the subtraction is
// below a hundredth of the signal's power. Without the start refined to a
// fraction of refine's step (a sixty-fourth of a symbol off at worst), the
// changes of tone alone would leave several per cent.
TEST_P(Subtract, LeavesLessThanAHundredthOfTheSignal) {
  using namespace search::detail;
  const cleancase& c = GetParam();
  const int nsps = *coding::samplespersymbol(c.minutes);
  const double spacing = 12000.0 / nsps;
  std::mt19937 g(static_cast<std::uint32_t>(c.minutes * 100 + c.drifthi));
  for (int trial = 0; trial < 5; ++trial) {
    std::vector<float> x = noiseperiod(c.minutes, 0, false);
    placed s{"K1ABC W9XYZ EN37", std::uniform_real_distribution<double>(1300, 1500)(g),
             std::uniform_real_distribution<double>(0, 3)(g), 0,
             std::uniform_real_distribution<double>(c.driftlo, c.drifthi)(g)};
    addtransmission(x, c.minutes, s);
    msgtext sent;
    coding::tones tones{};
    int text = 0;
    coding::genvesk(msgtext(s.message), 0, sent, tones, text);

    search::searchparams p;
    p.driftlo = c.driftlo;
    p.drifthi = c.drifthi;
    // Room for 8 Hz a minute: 37 bins over the signal.
    const spectra sp = shorttimespectra(x, nsps, p.freqlo, p.freqhi, 40);
    const std::vector<candidate> cands = findcandidates(sp, p, 3.0, 1);
    ASSERT_EQ(cands.size(), 1u);
    ASSERT_NEAR(cands[0].freq_hz, s.freq_hz, spacing);
    wideband wb = makewideband(x, nsps);
    fft::buffer<cfloat> z = fft::allocate<cfloat>(static_cast<std::size_t>(wb.m));
    fft::buffer<cfloat> y = fft::allocate<cfloat>(static_cast<std::size_t>(wb.m));
    tonepowers tp;
    const hypothesis h = refine(wb, cands[0], p, z.get(), y.get(), tp);
    subtract(wb, h, tones, tonenoise(tp), z.get(), y.get());
    const double left = power(samplesof(wb, x.size()).samples()) / power(x);
    EXPECT_LT(left, 0.01) << "at " << s.freq_hz << " Hz, " << s.dt_s << " s, drift "
                          << s.drift_hz_per_min;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Subtract,
                         ::testing::Values(cleancase{"OneMinute", 1, 0, 0},
                                           cleancase{"TwoMinutes", 2, 0, 0},
                                           cleancase{"TwoMinutesDrifting", 2, -2, 2},
                                           cleancase{"TwoMinutesDriftingFar", 2, 6, 8}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Without subtraction the bins the weak signal's tones share with the strong
// one's are the strong one's, and it is lost; one subtraction later it is
// decoded, and the strong one is not reported twice. The pairs are 20 dB
// apart, the weak one 3 to 6 spacings above the strong one (so its tones lie
// among the strong one's) and starting later by a fraction of a symbol.
TEST(Subtract, FindsAWeakSignalUnderAStrongOne) {
  struct pair {
    int minutes;
    double offset;  // spacings
    double later;   // symbols
    std::uint32_t seed;
  };
  for (const pair& c :
       {pair{2, 3, 0.3, 31}, pair{2, 5.5, 0.6, 32}, pair{1, 4, 0.5, 33}, pair{1, 6, 0.2, 34}}) {
    const int nsps = *coding::samplespersymbol(c.minutes);
    const double spacing = 12000.0 / nsps;
    std::vector<float> x = noiseperiod(c.minutes, c.seed);
    const msgtext strong = addtransmission(x, c.minutes, {"CQ K1ABC FN42", 1400, 1.0, -6});
    const placed w{"K1ABC W9XYZ EN37", 1400 + c.offset * spacing, 1.0 + c.later * nsps / 12000.0,
                   -26};
    const msgtext weak = addtransmission(x, c.minutes, w);
    search::searchparams p;
    p.passes = 1;
    const auto once = search::decodeperiod(x, c.minutes, p);
    ASSERT_EQ(once.size(), 1u) << c.minutes << " minutes, " << c.offset << " spacings";
    EXPECT_EQ(once[0].message, strong);
    p.passes = 2;
    const auto twice = search::decodeperiod(x, c.minutes, p);
    ASSERT_EQ(twice.size(), 2u) << c.minutes << " minutes, " << c.offset << " spacings";
    EXPECT_EQ(twice[0].message, strong);
    EXPECT_EQ(twice[1].message, weak);
    EXPECT_NEAR(twice[1].freq_hz, w.freq_hz, spacing / 4);
  }
}

// The choice between whole symbols and halves: halves always leave less of
// a steady signal, by the noise their extra amplitudes take out with it, and
// of the weak signal whose tones lie among its own. Taken without that
// noise's price, they are taken for every steady signal, and a weak one
// under a strong one goes with it: in 1-minute files, a -4 dB signal with a
// -26 dB one 2 to 4 spacings above it (12 cases of seeds 40 to 43) kept 7 of
// the weak ones, and 1 when halves were always taken. These two are among the
// six lost.
TEST(Subtract, WholeSymbolsForASteadySignalKeepTheWeakOneUnderIt) {
  struct pair {
    double offset;  // spacings
    std::uint32_t seed;
  };
  for (const pair& c : {pair{3, 42}, pair{2, 42}}) {
    const int nsps = *coding::samplespersymbol(1);
    const double spacing = 12000.0 / nsps;
    std::vector<float> x = noiseperiod(1, c.seed);
    const msgtext strong = addtransmission(x, 1, {"CQ K1ABC FN42", 1400, 1.0, -4});
    const msgtext weak = addtransmission(
        x, 1, {"K1ABC W9XYZ EN37", 1400 + c.offset * spacing, 1.0 + 0.4 * nsps / 12000.0, -26});
    search::searchparams p;
    p.passes = 1;
    const auto once = search::decodeperiod(x, 1, p);
    ASSERT_EQ(once.size(), 1u) << c.offset << " spacings";
    EXPECT_EQ(once[0].message, strong);
    p.passes = 2;
    const auto twice = search::decodeperiod(x, 1, p);
    ASSERT_EQ(twice.size(), 2u) << c.offset << " spacings";
    EXPECT_EQ(twice[1].message, weak);
  }
}

// Noise alone, with three passes: nothing is decoded, so nothing is taken
// out, and the later passes see the same noise; and nothing is found.
TEST(Subtract, FindsNothingInNoise) {
  search::searchparams p;
  p.passes = 3;
  for (int minutes : {1, 2})
    for (std::uint32_t seed = 200; seed < 204; ++seed)
      EXPECT_TRUE(search::decodeperiod(noiseperiod(minutes, seed), minutes, p).empty())
          << minutes << " minutes, seed " << seed;
}

}  // namespace
}  // namespace vesk::testing
