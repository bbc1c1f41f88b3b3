// lni0: the logarithm of the modified Bessel function I0, by the polynomial
// approximations of Abramowitz and Stegun (9.8.1 and 9.8.2: errors of 2e-7
// in the polynomials, within 1e-6 in the logarithm). Written out rather than
// taken from the library's cyl_bessel_i, which goes through lgamma and so
// writes the global signgam: two threads computing soft values at once would
// race on it.
#include <cmath>

#include "demod/demod.h"

namespace vesk::demod {

double lni0(double x) {
  x = std::abs(x);
  if (x < 3.75) {
    const double t = (x / 3.75) * (x / 3.75);
    return std::log(
        1 + t * (3.5156229 +
                 t * (3.0899424 +
                      t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
  }
  const double u = 3.75 / x;
  const double p =
      0.39894228 +
      u * (0.01328592 +
           u * (0.00225319 +
                u * (-0.00157565 +
                     u * (0.00916281 +
                          u * (-0.02057706 +
                               u * (0.02635537 + u * (-0.01647633 + u * 0.00392377)))))));
  return x - 0.5 * std::log(x) + std::log(p);
}

}  // namespace vesk::demod
