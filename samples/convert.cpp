// The conversion to 16-bit samples, one sample by tosample and whole vectors
// of them by the same steps in vector lanes (compiled for each instruction set
// of platform/vectorunit.h and chosen at run time).
#include "platform/vectorunit.h"  // before Highway: the instruction sets built
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "samples/convert.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>

#include "common/require.h"
#include "platform/vectordispatch.h"
#include "samples/samples.h"

HWY_BEFORE_NAMESPACE();
namespace vesk::samples {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// As tosample, lane by lane: the product is limited to the 16-bit range
// first (the ends are whole numbers, so rounding keeps them), then rounded
// with halves away from zero: v - trunc(v) is exact, and a fraction of at
// least one half moves the truncated value one away from zero. Returns the
// number of samples converted, a whole number of vectors.
std::size_t convertvectors(const float* dat, std::int16_t* iwave, std::size_t n) {
#if HWY_TARGET == HWY_SCALAR
  (void)dat;
  (void)iwave;
  (void)n;
  return 0;
#else
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const hn::Rebind<std::int16_t, decltype(df)> d16;
  const std::size_t lanes = hn::Lanes(df);
  const auto k = hn::Set(df, scale);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto v = hn::Mul(k, hn::LoadU(df, dat + i));
    const auto c = hn::Min(hn::Max(v, hn::Set(df, -32768.0f)), hn::Set(df, 32767.0f));
    const auto t = hn::Trunc(c);
    const auto half = hn::Ge(hn::Abs(hn::Sub(c, t)), hn::Set(df, 0.5f));
    const auto r = hn::Add(t, hn::IfThenElseZero(half, hn::CopySign(hn::Set(df, 1.0f), c)));
    const auto q = hn::IfThenZeroElse(hn::RebindMask(di, hn::IsNaN(v)), hn::ConvertTo(di, r));
    hn::StoreU(hn::DemoteTo(d16, q), d16, iwave + i);
  }
  return i;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace vesk::samples
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vesk::samples {

std::int16_t tosample(float x) {
  const float v = scale * x;
  if (std::isnan(v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(std::round(v));
}

void convert(std::span<const float> dat, std::span<std::int16_t> iwave) {
  require("convert", iwave.size() == dat.size(), "iwave and dat of the same size",
          static_cast<long long>(iwave.size()), static_cast<long long>(dat.size()));
  std::size_t i = VESK_DISPATCH(convertvectors)(dat.data(), iwave.data(), dat.size());
  for (; i < dat.size(); ++i)
    iwave[i] = tosample(dat[i]);
}

}  // namespace vesk::samples
#endif
