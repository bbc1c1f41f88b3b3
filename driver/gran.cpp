#include <cmath>
#include <cstdlib>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

// A uniform value in (-1, 1) from the next value of rand: the value is taken
// to single precision first, the arithmetic is double, the result single.
float uniform() {
  const double r = static_cast<float>(std::rand());
  return static_cast<float>(2.0 * r / 2147483647.0 - 1.0);
}

}  // namespace

// Polar Box-Muller: pairs (x, y) inside the unit circle give two Gaussian
// values, handed out as y*fac and then x*fac. The waiting value lives for the
// whole run, so the noise runs on from file to file.
float gran() {
  static int iset = 0;
  static float gset = 0;
  if (iset != 0) {
    iset = 0;
    return gset;
  }
  float x = 0, y = 0, rsq = 0;
  do {
    x = uniform();
    y = uniform();
    rsq = x * x + y * y;
  } while (rsq >= 1.0f || rsq == 0.0f);
  const double r = rsq;
  const float fac = static_cast<float>(std::sqrt(-2.0 * std::log(r) / r));
  gset = x * fac;
  iset = 1;
  return y * fac;
}

}  // namespace vesk::driver
