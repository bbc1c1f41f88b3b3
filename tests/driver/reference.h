// Straightforward references for the driver's optimised routines, written
// from the description of the noise and not from the code they check.
#pragma once

#include <cmath>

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

}  // namespace vesk::testing
