// Straightforward references for the driver's optimised routines, written
// from the description of the noise and not from the code they check.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "driver/driver.h"

#include "driver/noise.h"

namespace vesk::testing {

// The run's Gaussian noise one sample at a time: polar Box-Muller on the
// platform's sequence, each value taken to single precision and made uniform
// in (-1, 1) in double; a pair strictly inside the unit circle, but for its
// centre, gives y * fac and then, on the next call, x * fac.
class onesample {
 public:
  float next() {
    if (waiting_) {
      waiting_ = false;
      return second_;
    }
    float x = 0, y = 0, rsq = 0;
    do {
      x = static_cast<float>(2.0 * static_cast<float>(rand_.next()) / 2147483647.0 - 1.0);
      y = static_cast<float>(2.0 * static_cast<float>(rand_.next()) / 2147483647.0 - 1.0);
      rsq = x * x + y * y;
    } while (rsq >= 1.0f || rsq == 0.0f);
    const float fac = static_cast<float>(std::sqrt(-2.0 * std::log(double{rsq}) / rsq));
    second_ = x * fac;
    waiting_ = true;
    return y * fac;
  }
  bool waiting() const { return waiting_; }

 private:
  driver::randstream rand_;
  bool waiting_ = false;
  float second_ = 0;
};

// One signal added to dat one sample at a time, as the synthesis describes
// it: the phase in double precision wrapped into (-2 pi, 2 pi], its single-
// precision sine from the C library, scaled and added in single precision.
// Samples first .. last-1, from phase phi; returns the phase after them.
inline double onesignal(std::vector<float>& dat, std::int64_t first, std::int64_t last,
                        const driver::signalparams& s, float a, std::int32_t nsps, bool puretone,
                        float puretonefreq, double phi) {
  const double twopi = 2 * std::numbers::pi, dt = 8.333333333333333e-05;
  const std::int64_t end = driver::signalstart + std::int64_t{coding::nframe} * nsps;
  for (std::int64_t i = std::max(first, driver::signalstart); i < std::min(last, end); ++i) {
    const std::int64_t j = (i - driver::signalstart) / nsps;
    const double freq = puretone ? double{puretonefreq} : s.f + s.i4tones[j] * (12000.0 / nsps);
    phi += (freq * twopi) * dt;
    if (phi < -twopi) phi += twopi;
    if (phi > twopi) phi -= twopi;
    dat[i] = a * std::sin(static_cast<float>(phi)) + dat[i];
  }
  return phi;
}

}  // namespace vesk::testing
