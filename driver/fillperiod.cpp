#include <algorithm>

#include "driver/driver.h"

namespace vesk::driver {

void fillperiod(std::span<float> dat, float snr) {
  // A comparison with a value that is not a number is false: silence.
  if (snr < 90.0f) {
    for (float& v : dat)
      v = gran();
  } else {
    std::fill(dat.begin(), dat.end(), 0.0f);
  }
}

}  // namespace vesk::driver
