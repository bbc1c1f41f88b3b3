// Polar Box-Muller: a pair (x, y) inside the unit circle gives two Gaussian
// values, y * fac first and then x * fac, with fac = sqrt(-2 ln rsq / rsq) in
// double precision (rsq widened) rounded to single. The logarithms of a
// stretch of pairs come at once, by the vector copy of the library's log
// where it is in use, and the rest of the arithmetic runs in vector
// registers, several pairs at a time. Compiled for each instruction set of
// platform/vectorunit.h and chosen at run time for the processor.
#include "platform/vectorunit.h"  // before Highway: the instruction sets built
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "driver/handout.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "common/require.h"
#include "driver/noise.h"
#include "platform/vectordispatch.h"

HWY_BEFORE_NAMESPACE();
namespace vesk::driver {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The two samples of each of the n pairs (x, y, rsq widened, and the
// logarithm of rsq): fac = sqrt(-2 ln rsq / rsq) (the product of -2 and the
// logarithm first), rounded, and y * fac, x * fac.
void samplesof(const float* x, const float* y, const double* rsq, const double* logs, std::size_t n,
               float* out) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<float, decltype(d)> df;
  const std::size_t lanes = hn::Lanes(d);
  std::size_t q = 0;
  for (; q + lanes <= n; q += lanes) {
    const auto l = hn::LoadU(d, logs + q);
    const auto fac =
        hn::DemoteTo(df, hn::Sqrt(hn::Div(hn::Mul(hn::Set(d, -2.0), l), hn::LoadU(d, rsq + q))));
    hn::StoreInterleaved2(hn::Mul(hn::LoadU(df, y + q), fac), hn::Mul(hn::LoadU(df, x + q), fac),
                          df, out + 2 * q);
  }
  for (; q < n; ++q) {
    const float fac = static_cast<float>(std::sqrt(-2.0 * logs[q] / rsq[q]));
    out[2 * q] = y[q] * fac;
    out[2 * q + 1] = x[q] * fac;
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace vesk::driver
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vesk::driver {

void handout(std::span<const noisepair> pairs, std::span<float> out, platform::logpath path) {
  require("handout", out.size() == 2 * pairs.size(), "two samples a pair",
          static_cast<long long>(out.size()), static_cast<long long>(pairs.size()));
  constexpr std::size_t stretch = 256;
  std::array<float, stretch> x, y;
  std::array<double, stretch> r, l;
  for (std::size_t from = 0; from < pairs.size(); from += stretch) {
    const std::size_t n = std::min(stretch, pairs.size() - from);
    for (std::size_t q = 0; q < n; ++q) {
      x[q] = pairs[from + q].x;
      y[q] = pairs[from + q].y;
      r[q] = pairs[from + q].rsq;
    }
    platform::logs(path, std::span<const double>(r.data(), n), std::span<double>(l.data(), n));
    VESK_DISPATCH(samplesof)(x.data(), y.data(), r.data(), l.data(), n, out.data() + 2 * from);
  }
}

}  // namespace vesk::driver
#endif
