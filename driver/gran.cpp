#include <cmath>
#include <cstdlib>

#include "driver/driver.h"

namespace vesk::driver {

#if defined(__GLIBC__)
// The C library's rand() draws from one additive-feedback state behind a
// lock; random_r on a state of the same size and seed (an unseeded rand()
// behaves as if seeded with 1) gives exactly the same sequence without it.
randstream::randstream() { initstate_r(1, state_.data(), state_.size(), &data_); }

std::int32_t randstream::next() {
  std::int32_t r = 0;
  random_r(&data_, &r);
  return r;
}
#else
randstream::randstream() = default;
std::int32_t randstream::next() { return std::rand(); }
#endif

namespace {

// A uniform value in (-1, 1) from the next value of the stream: the value is
// taken to single precision first, the arithmetic is double, the result single.
float uniform(randstream& r) {
  const double v = static_cast<float>(r.next());
  return static_cast<float>(2.0 * v / 2147483647.0 - 1.0);
}

}  // namespace

noisepair noisesource::drawpair() {
  noisepair p;
  do {
    p.x = uniform(rand_);
    p.y = uniform(rand_);
    p.rsq = p.x * p.x + p.y * p.y;
  } while (p.rsq >= 1.0f || p.rsq == 0.0f);
  return p;
}

float noisepair::fac() const {
  const double r = rsq;
  return static_cast<float>(std::sqrt(-2.0 * std::log(r) / r));
}

// Polar Box-Muller: a pair (x, y) inside the unit circle gives two Gaussian
// values, handed out as y*fac and then x*fac.
float noisesource::gran() {
  if (iset_ != 0) {
    iset_ = 0;
    return gset_;
  }
  const noisepair p = drawpair();
  const float fac = p.fac();
  gset_ = p.x * fac;
  iset_ = 1;
  return p.y * fac;
}

noisesource& runnoise() {
  static noisesource source;
  return source;
}

float gran() { return runnoise().gran(); }

}  // namespace vesk::driver
