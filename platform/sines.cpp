// The vector sine, compiled for each instruction set of platform/vectorunit.h
// and chosen at run time for the processor.
#include "platform/vectorunit.h"  // before Highway: the instruction sets built
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/sines.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/platform.h"
#include "platform/vectordispatch.h"

HWY_BEFORE_NAMESPACE();
namespace vesk::platform {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// The C library's sinf on this platform evaluates in double precision:
//  - |x| < 2^-12: x itself;
//  - |x| < 0.75: the odd polynomial s(x) = x + x^3 (s1 + x^2 (s2 + x^2 s3));
//  - |x| < 120: n = x * 2/pi rounded (x * 2^24 * 2/pi truncated, then
//    2^23 added and 24 bits shifted off), r = x - n pi/2, and by n mod 4
//    s(r), c(r), s(-r) or -c(r), with the even polynomial
//    c(r) = c0 + r^2 c1 + r^4 (c2 + r^2 (c3 + r^2 c4));
// and rounds the result to single precision once. The products and sums are
// the library's own, in its order; with fused multiply-add the library fuses
// every a * b + c of them, and so does the fused path here.
constexpr double hpiinv = 0x1.45f306dc9c883p+23;  // 2^24 * 2/pi
constexpr double hpi = 0x1.921fb54442d18p+0;      // pi/2
constexpr double s1 = -0x1.555545995a603p-3;
constexpr double s2 = 0x1.1107605230bc4p-7;
constexpr double s3 = -0x1.994eb3774cf24p-13;
constexpr double c0 = 1.0;
constexpr double c1 = -0x1.ffffffd0c621cp-2;
constexpr double c2 = 0x1.55553e1068f19p-5;
constexpr double c3 = -0x1.6c087e89a359dp-10;
constexpr double c4 = 0x1.99343027bf8c3p-16;

template <bool fused, class V>
V muladd(V a, V b, V c) {
  if constexpr (fused)
    return hn::MulAdd(a, b, c);
  else
    return hn::Add(hn::Mul(a, b), c);
}

template <bool fused>
void evaluate(const float* x, float* out, std::size_t n) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<float, decltype(d)> df;
  const hn::RebindToSigned<decltype(d)> di;
  constexpr std::int64_t signbit = std::numeric_limits<std::int64_t>::min();
  const std::size_t lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto v = hn::PromoteTo(d, hn::LoadU(df, x + i));
    const auto a = hn::Abs(v);
    if (!hn::AllTrue(d, hn::Lt(a, hn::Set(d, double{vectordomain})))) {
      for (std::size_t k = i; k < i + lanes; ++k)
        out[k] = std::sin(x[k]);
      continue;
    }
    // The quadrant q in double arithmetic, exactly as the library's integer
    // arithmetic gets it: the truncation, the added 2^23 and the arithmetic
    // shift by 24 are a floor of (t + 2^23) / 2^24. Below 0.75, where the
    // library skips the reduction, q is 0 and r is x, the same thing.
    const auto t = hn::Trunc(hn::Mul(v, hn::Set(d, hpiinv)));
    const auto q = hn::Floor(hn::Mul(hn::Add(t, hn::Set(d, 0x1p23)), hn::Set(d, 0x1p-24)));
    // q + 1.5 * 2^52 holds q in its low bits (two's complement), so bit 0 of
    // those bits picks the cosine and bit 1 the sign.
    const auto qbits = hn::BitCast(di, hn::Add(q, hn::Set(d, 0x1.8p52)));
    const auto odd = hn::RebindMask(d, hn::Lt(hn::ShiftLeft<63>(qbits), hn::Zero(di)));
    const auto sign = hn::BitCast(d, hn::And(hn::ShiftLeft<62>(qbits), hn::Set(di, signbit)));
    const auto r =
        fused ? hn::NegMulAdd(q, hn::Set(d, hpi), v) : hn::Sub(v, hn::Mul(q, hn::Set(d, hpi)));
    const auto r2 = hn::Mul(r, r);

    const auto r3 = hn::Mul(r, r2);
    const auto sp = muladd<fused>(r2, hn::Set(d, s3), hn::Set(d, s2));
    const auto r7 = hn::Mul(r3, r2);
    const auto sa = muladd<fused>(r3, hn::Set(d, s1), r);
    const auto sine = muladd<fused>(r7, sp, sa);

    const auto r4 = hn::Mul(r2, r2);
    const auto cp = muladd<fused>(r2, hn::Set(d, c4), hn::Set(d, c3));
    const auto ca = muladd<fused>(r2, hn::Set(d, c1), hn::Set(d, c0));
    const auto r6 = hn::Mul(r4, r2);
    const auto cb = muladd<fused>(r4, hn::Set(d, c2), ca);
    const auto cosine = muladd<fused>(r6, cp, cb);
    // The library evaluates the sine of -r, or the cosine with its second
    // table (the coefficients negated), for the quadrants with bit 1 set; in
    // round-to-nearest either result is exactly the negation. Below 2^-12
    // the library returns x itself (the polynomial would lose the sign of -0).
    const auto result = hn::IfThenElse(hn::Lt(a, hn::Set(d, 0x1p-12)), v,
                                       hn::Xor(hn::IfThenElse(odd, cosine, sine), sign));
    hn::StoreU(hn::DemoteTo(df, result), df, out + i);
  }
  for (; i < n; ++i)
    out[i] = std::sin(x[i]);
}

}  // namespace

void evaluateunfused(const float* x, float* out, std::size_t n) {
  evaluate<false>(x, out, n);
}

// Without a fused multiply-add in the instruction set the fused path cannot
// be evaluated; the library's sinf stands in.
void evaluatefused(const float* x, float* out, std::size_t n) {
#if HWY_NATIVE_FMA
  evaluate<true>(x, out, n);
#else
  for (std::size_t i = 0; i < n; ++i)
    out[i] = std::sin(x[i]);
#endif
}

bool hasfma() {
  return HWY_NATIVE_FMA != 0;
}

std::int64_t target() {
  return HWY_TARGET;
}

}  // namespace HWY_NAMESPACE
}  // namespace vesk::platform
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vesk::platform {

bool runnable(sinepath path) {
  switch (path) {
    case sinepath::library:
      return true;
    case sinepath::unfused:
      return VESK_DISPATCH(target)() != HWY_SCALAR && VESK_DISPATCH(target)() != HWY_EMU128;
    case sinepath::fused:
      return VESK_DISPATCH(hasfma)();
  }
  return false;
}

std::string vectortarget() {
  return hwy::TargetName(VESK_DISPATCH(target)());
}

void sines(sinepath path, std::span<const float> x, std::span<float> out) {
  if (path != sinepath::library && runnable(path)) {
    if (path == sinepath::fused)
      VESK_DISPATCH(evaluatefused)(x.data(), out.data(), x.size());
    else
      VESK_DISPATCH(evaluateunfused)(x.data(), out.data(), x.size());
    return;
  }
  for (std::size_t i = 0; i < x.size(); ++i)
    out[i] = std::sin(x[i]);
}

void sines(std::span<const float> x, std::span<float> out) {
  static const sinepath path = chosensine();
  sines(path, x, out);
}

}  // namespace vesk::platform
#endif
