#include <gtest/gtest.h>

#include "../casename.h"

#include <random>
#include <vector>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

using vesk::testing::PrintTo;

// The periods a run makes one sample and one signal at a time: every sample
// from gran in order, then each signal added over the whole period, then the
// conversion.
std::vector<std::vector<std::int16_t>> straightforward(
    const runparams& p, const std::vector<std::vector<signalspec>>& perfile) {
  noisesource noise;
  std::vector<std::vector<std::int16_t>> files;
  std::vector<float> dat(p.npts);
  for (int k = 0; k < p.nfiles; ++k) {
    for (float& v : dat)
      v = p.snr < 90.0f ? noise.gran() : 0.0f;
    for (const signalspec& s : perfile[k])
      addsignal(dat, s.f, s.i4tones, p.snr, p.nsps, p.puretone, p.puretonefreq);
    files.emplace_back(dat.size());
    convert(dat, files.back());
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

std::vector<signalspec> randomsignals(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<signalspec> v(n);
  for (int s = 0; s < n; ++s) {
    v[s].f = 1000.0 + 10.0 * s + 0.37 * (gen() % 100);
    for (int j = 0; j < coding::nframe; ++j)
      v[s].i4tones[j] = static_cast<int>(gen() % 9);
  }
  return v;
}

struct synthcase {
  const char* name;
  float snr;
  int nfiles, nsigs, nthreads;
};

class Synthesizer : public ::testing::TestWithParam<synthcase> {};

TEST_P(Synthesizer, MakesExactlyTheStraightforwardPeriods) {
  const synthcase& c = GetParam();
  const runparams p = oneminute(c.snr, c.nfiles);
  const std::vector<signalspec> signals = randomsignals(c.nsigs, 7);
  const auto expected = straightforward(p, std::vector<std::vector<signalspec>>(c.nfiles, signals));

  noisesource noise;
  synthesizer synth(p, c.nthreads, noise);
  std::vector<std::int16_t> iwave(p.npts);
  for (int k = 0; k < c.nfiles; ++k) {
    synth.synthesize(signals, iwave);
    ASSERT_TRUE(iwave == expected[k]) << "file " << k + 1 << ", seed 7";
  }
}

TEST(Synthesizer, FollowsSignalsThatChangeFromFileToFile) {
  const runparams p = oneminute(-5.0f, 3);
  const std::vector<std::vector<signalspec>> perfile = {randomsignals(2, 1), randomsignals(3, 2),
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

INSTANTIATE_TEST_SUITE_P(Cases, Synthesizer,
                         ::testing::Values(synthcase{"OneThread", -10.0f, 2, 3, 1},
                                           synthcase{"FourThreads", -10.0f, 3, 3, 4},
                                           synthcase{"NoSignals", 0.0f, 2, 0, 3},
                                           synthcase{"Silence", 95.0f, 2, 2, 3},
                                           synthcase{"SeveralPassesOfSignals", 20.0f, 1, 70, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::driver
