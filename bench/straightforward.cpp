// vesksim's files made the straightforward way, for the whole-run benchmark:
// one sample at a time on one thread, the platform's rand() and the polar
// method for the noise, sinf for every sample of every signal, tosample for
// the conversion, and each file written under a temporary name and renamed.
// Takes vesksim's six arguments (a message given on the command line, not the
// message list) and writes the same files; prints no listing.
//
//   vesk_straightforward message fspan nsigs minutes snr nfiles
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <span>
#include <vector>

#include "coding/coding.h"
#include "driver/driver.h"
#include "samples/names.h"
#include "samples/samples.h"

namespace {

using namespace vesk;

float gran() {
  static bool waiting = false;
  static float second = 0;
  if (waiting) {
    waiting = false;
    return second;
  }
  float x = 0, y = 0, rsq = 0;
  do {
    x = static_cast<float>(2.0 * static_cast<float>(std::rand()) / 2147483647.0 - 1.0);
    y = static_cast<float>(2.0 * static_cast<float>(std::rand()) / 2147483647.0 - 1.0);
    rsq = x * x + y * y;
  } while (rsq >= 1.0f || rsq == 0.0f);
  const float fac = static_cast<float>(std::sqrt(-2.0 * std::log(double{rsq}) / rsq));
  second = x * fac;
  waiting = true;
  return y * fac;
}

void addsignal(std::vector<float>& dat, double f, const coding::tones& tones, float a,
               std::int32_t nsps) {
  const double twopi = 2 * std::numbers::pi, dt = 8.333333333333333e-05;
  double phi = 0;
  std::int64_t i = driver::signalstart;
  for (int j = 0; j < coding::nframe; ++j) {
    const double dphi = ((f + tones[j] * (12000.0 / nsps)) * twopi) * dt;
    for (std::int32_t n = 0; n < nsps; ++n, ++i) {
      phi += dphi;
      if (phi < -twopi) phi += twopi;
      if (phi > twopi) phi -= twopi;
      dat[i] = a * std::sin(static_cast<float>(phi)) + dat[i];
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: vesk_straightforward message fspan nsigs minutes snr nfiles\n");
    return 2;
  }
  try {
    const driver::runparams p = driver::readargs(std::span<const char* const>(argv, 7));
    if (p.puretone || p.message.blank()) {
      std::fprintf(stderr, "vesk_straightforward: a message on the command line only\n");
      return 2;
    }
    msgtext sent;
    coding::tones tones{};
    int text = 0;
    coding::genvesk(p.message, 0, sent, tones, text);
    const float a = driver::amplitude(p.snr);
    std::vector<float> dat(static_cast<std::size_t>(p.npts));
    std::vector<std::int16_t> iwave(dat.size());
    for (std::int64_t k = 1; k <= p.nfiles; ++k) {
      for (float& v : dat)
        v = p.snr < 90.0f ? gran() : 0.0f;
      for (std::int64_t s = 1; s <= p.nsigs; ++s)
        addsignal(dat, driver::signalfrequency(s, p.nsigs, p.fspan), tones, a, p.nsps);
      for (std::size_t i = 0; i < dat.size(); ++i)
        iwave[i] = samples::tosample(dat[i]);
      driver::samplefile(samples::vesksimname(k, p.minutes)).commit(iwave);
    }
  } catch (const driver::failure& f) {
    std::fprintf(stderr, "%s\n", f.what());
    return f.status();
  }
  return 0;
}
