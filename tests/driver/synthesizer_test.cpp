#include <gtest/gtest.h>

#include "../casename.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <vector>

#include "driver/driver.h"
#include "driver/noise.h"
#include "failingnew.h"
#include "reference.h"
#include "samples/samples.h"

namespace vesk::driver {
namespace {

using vesk::testing::PrintTo;

// The periods a run makes one sample and one signal at a time: every sample
// from the reference noise in order (silence from 90 dB on and for a level
// that is not a number), then each signal added over the whole period, then
// the conversion.
std::vector<std::vector<std::int16_t>> straightforward(
    const runparams& p, const std::vector<std::vector<signalparams>>& perfile) {
  vesk::testing::onesample noise;
  std::vector<std::vector<std::int16_t>> files;
  std::vector<float> dat(p.npts);
  for (int k = 0; k < p.nfiles; ++k) {
    for (float& v : dat)
      v = p.snr < 90.0f ? noise.next() : 0.0f;
    for (const signalparams& s : perfile[k])
      vesk::testing::onesignal(dat, 0, p.npts, s, amplitude(p.snr), p.nsps, p.puretone,
                               p.puretonefreq, 0.0);
    files.emplace_back(dat.size());
    for (std::size_t i = 0; i < dat.size(); ++i)
      files.back()[i] = samples::tosample(dat[i]);
  }
  return files;
}

runparams oneminute(float snr, std::int32_t nfiles) {
  runparams p;
  p.minutes = 1;
  p.nsps = 6912;
  p.npts = samplesperfile(1);
  p.snr = snr;
  p.nfiles = nfiles;
  return p;
}

// A short period of three blocks and short symbols, for the cases that need
// many signals rather than a real period.
runparams shortperiod(float snr, std::int32_t nfiles) {
  runparams p = oneminute(snr, nfiles);
  p.nsps = 100;
  p.npts = 40000;
  return p;
}

std::vector<signalparams> randomsignals(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<signalparams> v(n);
  for (int s = 0; s < n; ++s) {
    v[s].f = 1000.0 + 10.0 * s + 0.37 * static_cast<double>(gen() % 100);
    for (int j = 0; j < coding::nframe; ++j)
      v[s].i4tones[j] = static_cast<int>(gen() % 9);
  }
  return v;
}

struct synthcase {
  const char* name;
  float snr;
  int nfiles, nsigs, nthreads;
  bool plain = false;  // the C library's sine, the noise drawn in order
};

class Synthesizer : public ::testing::TestWithParam<synthcase> {
 protected:
  void SetUp() override {
    if (!randstream::independent) GTEST_SKIP() << "two noise streams share rand() here";
  }
};

TEST_P(Synthesizer, MakesExactlyTheStraightforwardPeriods) {
  const synthcase& c = GetParam();
  const runparams p = oneminute(c.snr, c.nfiles);
  const std::vector<signalparams> signals = randomsignals(c.nsigs, 7);
  const auto expected =
      straightforward(p, std::vector<std::vector<signalparams>>(c.nfiles, signals));

  noisesource noise;
  synthesizer synth(p, c.nthreads, noise, c.plain);
  std::vector<std::int16_t> iwave(p.npts);
  for (int k = 0; k < c.nfiles; ++k) {
    synth.synthesize(signals, iwave);
    ASSERT_TRUE(iwave == expected[k]) << "file " << k + 1 << ", seed 7";
  }
}

TEST_F(Synthesizer, FollowsSignalsThatChangeFromFileToFile) {
  const runparams p = oneminute(-5.0f, 3);
  const std::vector<std::vector<signalparams>> perfile = {randomsignals(2, 1), randomsignals(3, 2),
                                                          randomsignals(3, 2)};
  const auto expected = straightforward(p, perfile);
  noisesource noise;
  synthesizer synth(p, 4, noise);
  std::vector<std::int16_t> iwave(p.npts);
  for (int k = 0; k < 3; ++k) {
    synth.synthesize(perfile[k], iwave);
    ASSERT_TRUE(iwave == expected[k]) << "file " << k + 1;
  }
}

// A source that has handed out pairs already: the synthesizer goes on from
// there, the pairs the source had accepted first, by either way of drawing.
TEST_F(Synthesizer, StartsWhereTheNoiseSourceStands) {
  const runparams p = oneminute(-5.0f, 2);
  const std::vector<signalparams> signals = randomsignals(2, 4);
  vesk::testing::onesample oracle;
  for (int i = 0; i < 2 * 1001; ++i)
    oracle.next();
  std::vector<std::vector<std::int16_t>> expected;
  for (int k = 0; k < 2; ++k) {
    std::vector<float> dat(p.npts);
    for (float& v : dat)
      v = oracle.next();
    for (const signalparams& s : signals)
      vesk::testing::onesignal(dat, 0, p.npts, s, amplitude(p.snr), p.nsps, false, 0.0f, 0.0);
    expected.emplace_back(dat.size());
    for (std::size_t i = 0; i < dat.size(); ++i)
      expected.back()[i] = samples::tosample(dat[i]);
  }
  for (bool plain : {false, true}) {
    noisesource noise;
    std::vector<noisepair> used(1001);
    noise.drawpairs(used);
    synthesizer synth(p, 5, noise, plain);
    std::vector<std::int16_t> iwave(p.npts);
    for (int k = 0; k < 2; ++k) {
      ASSERT_TRUE(synth.synthesize(signals, iwave));
      ASSERT_TRUE(iwave == expected[k]) << "file " << k + 1 << (plain ? ", plain" : "");
    }
  }
}

// Signals that change in the second place of a file, past the first group of
// a pass, with the phases of both places kept.
TEST_F(Synthesizer, FollowsTheSecondGroupWhenItChanges) {
  const runparams p = shortperiod(-5.0f, 3);
  std::vector<signalparams> a = randomsignals(70, 3), b = a;
  b[66].f += 0.5;
  const auto expected = straightforward(p, {a, b, a});
  for (int nthreads : {1, 3}) {
    noisesource noise;
    synthesizer synth(p, nthreads, noise);
    std::vector<std::int16_t> iwave(p.npts);
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(synth.synthesize(k == 1 ? b : a, iwave));
      ASSERT_TRUE(iwave == expected[k]) << "file " << k + 1 << ", " << nthreads << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Synthesizer,
                         ::testing::Values(synthcase{"OneThread", -10.0f, 2, 3, 1},
                                           synthcase{"FourThreads", -10.0f, 3, 3, 4},
                                           synthcase{"OneThreadPlain", -10.0f, 2, 3, 1, true},
                                           synthcase{"FourThreadsPlain", -10.0f, 3, 3, 4, true},
                                           synthcase{"ManyFilesSixteenThreads", -3.0f, 9, 5, 16},
                                           synthcase{"NoSignals", 0.0f, 2, 0, 3},
                                           synthcase{"Silence", 95.0f, 2, 2, 3},
                                           synthcase{"SilenceFromNinety", 90.0f, 1, 1, 2},
                                           synthcase{"NoiseJustBelowNinety", 89.99999f, 1, 1, 2},
                                           synthcase{"SilenceForNotANumber",
                                                     std::numeric_limits<float>::quiet_NaN(), 1, 1,
                                                     2},
                                           synthcase{"SeveralPassesOfSignals", 20.0f, 1, 70, 8}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The phases of every group of a file are worked out once and kept for the
// next files: the cost of a run grows with its signals, not with the square.
TEST(SynthesizerPhases, AreWorkedOutOncePerSignalOfARun) {
  for (int nthreads : {1, 4}) {
    const runparams p = shortperiod(-10.0f, 3);
    const std::vector<signalparams> signals = randomsignals(130, 5);
    noisesource noise;
    synthesizer synth(p, nthreads, noise);
    std::vector<std::int16_t> iwave(p.npts);
    for (int k = 0; k < 3; ++k)
      ASSERT_TRUE(synth.synthesize(signals, iwave));
    EXPECT_EQ(synth.phaseruns(), 130) << nthreads << " threads";
  }
}

// A stop from another thread (a write that failed) ends the file being made;
// nothing is made after it.
TEST(SynthesizerStop, EndsThePassAndEveryLaterOne) {
  const runparams p = oneminute(-10.0f, 4);
  const std::vector<signalparams> signals = randomsignals(3, 1);
  noisesource noise;
  synthesizer synth(p, 4, noise);
  std::vector<std::int16_t> iwave(p.npts);
  ASSERT_TRUE(synth.synthesize(signals, iwave));
  synth.stop();
  EXPECT_FALSE(synth.synthesize(signals, iwave));
  EXPECT_FALSE(synth.pass(signals, true, true, iwave));
}

// Running out of memory while the noise is drawn ahead (by a worker thread,
// as a rule: they start drawing at once) fails the pass on the thread that
// asked for it, and every later one, and the synthesizer is still destroyed
// cleanly.
TEST(SynthesizerErrors, OutOfMemoryWhileDrawingReachesTheCaller) {
  const runparams p = oneminute(-10.0f, 3);
  const std::vector<signalparams> signals = randomsignals(3, 1);
  std::vector<std::int16_t> iwave(p.npts);
  noisesource noise;
  {
    // A chunk of noise: a block's 8192 pairs of three floats.
    vesk::testing::failingallocations fail(8192 * sizeof(noisepair), 8192 * sizeof(noisepair));
    synthesizer synth(p, 4, noise);
    EXPECT_THROW(synth.synthesize(signals, iwave), std::bad_alloc);
    EXPECT_THROW(synth.synthesize(signals, iwave), std::bad_alloc);
  }
}

// Threads that cannot be started leave the run to the threads that could.
TEST(SynthesizerErrors, GoesOnWithTheThreadsItCanStart) {
  if (!randstream::independent) GTEST_SKIP() << "two noise streams share rand() here";
  const runparams p = oneminute(-10.0f, 2);
  const std::vector<signalparams> signals = randomsignals(3, 1);
  const auto expected = straightforward(p, {signals, signals});
  std::vector<std::int16_t> iwave(p.npts);
  noisesource noise;
  // Starting a thread allocates its small state: none can be started.
  std::optional<synthesizer> synth;
  {
    vesk::testing::failingallocations fail(1, 32);
    synth.emplace(p, 8, noise);
  }
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(synth->synthesize(signals, iwave));
    ASSERT_TRUE(iwave == expected[k]) << "file " << k + 1;
  }
}

TEST(SynthesizerDeathTest, RefusesMoreFilesThanTheRunHas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const runparams p = oneminute(-10.0f, 1);
  const std::vector<signalparams> signals = randomsignals(1, 1);
  EXPECT_DEATH(
      {
        noisesource noise;
        synthesizer synth(p, 2, noise);
        std::vector<std::int16_t> iwave(p.npts);
        (void)synth.synthesize(signals, iwave);
        (void)synth.synthesize(signals, iwave);
      },
      "no more files than the run has \\(2, 1\\)");
}

}  // namespace
}  // namespace vesk::driver
