// The vector logarithm, compiled for each instruction set of
// platform/vectorunit.h and chosen at run time for the processor.
#include "platform/vectorunit.h"  // before Highway: the instruction sets built
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/logs.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/vectordispatch.h"

#ifndef VESK_PLATFORM_LOGTABLE
#define VESK_PLATFORM_LOGTABLE
namespace vesk::platform::logtable {
#include "platform/logtable.inc"
}  // namespace vesk::platform::logtable
#endif

HWY_BEFORE_NAMESPACE();
namespace vesk::platform {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// The C library's log on this platform, for a positive normal x outside
// [1 - 2^-4, 1 + 0x1.09p-4): x = 2^k z with z in [0.6875, 1.375), the piece i
// of z from the top 7 bits of its fraction, r = z / c - 1 by one fused
// multiply-add with the piece's 1/c, and
//   log x = lo + r^2 A0 + r^3 (A1 + r A2 + r^2 (A3 + r A4)) + hi,
//   hi = w + r, lo = (w - hi + r) + k ln2lo, w = k ln2hi + log c,
// every a * b + c of them fused, as the library's build with fused
// multiply-add evaluates it.

#if HWY_NATIVE_FMA
bool other(double v) {
  const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
  constexpr std::uint64_t nearlo = std::bit_cast<std::uint64_t>(1.0 - 0x1p-4);
  constexpr std::uint64_t nearhi = std::bit_cast<std::uint64_t>(1.0 + 0x1.09p-4);
  return b - nearlo < nearhi - nearlo || (b >> 48) - 0x10 >= 0x7ff0 - 0x10;
}
#endif

void evaluate(const double* x, double* out, std::size_t n) {
#if HWY_NATIVE_FMA
  const hn::ScalableTag<double> d;
  const hn::RebindToUnsigned<decltype(d)> du;
  const hn::RebindToSigned<decltype(d)> di;
  const std::size_t lanes = hn::Lanes(d);
  const auto off = hn::Set(du, 0x3fe6000000000000u);
  const auto ln2hi = hn::Set(d, std::bit_cast<double>(logtable::logln2hi));
  const auto ln2lo = hn::Set(d, std::bit_cast<double>(logtable::logln2lo));
  const auto a0 = hn::Set(d, std::bit_cast<double>(logtable::logpoly[0]));
  const auto a1 = hn::Set(d, std::bit_cast<double>(logtable::logpoly[1]));
  const auto a2 = hn::Set(d, std::bit_cast<double>(logtable::logpoly[2]));
  const auto a3 = hn::Set(d, std::bit_cast<double>(logtable::logpoly[3]));
  const auto a4 = hn::Set(d, std::bit_cast<double>(logtable::logpoly[4]));
  const double* invc = reinterpret_cast<const double*>(logtable::loginvc);
  const double* logc = reinterpret_cast<const double*>(logtable::loglogc);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto v = hn::LoadU(d, x + i);
    const auto ix = hn::BitCast(du, v);
    const auto tmp = hn::Sub(ix, off);
    const auto piece = hn::BitCast(di, hn::And(hn::ShiftRight<45>(tmp), hn::Set(du, 127)));
    const auto k = hn::ShiftRight<52>(hn::BitCast(di, tmp));
    const auto z = hn::BitCast(d, hn::Sub(ix, hn::And(tmp, hn::Set(du, 0xfffull << 52))));
    const auto r = hn::MulAdd(z, hn::GatherIndex(d, invc, piece), hn::Set(d, -1.0));
    const auto kd = hn::ConvertTo(d, k);
    const auto w = hn::MulAdd(kd, ln2hi, hn::GatherIndex(d, logc, piece));
    const auto hi = hn::Add(r, w);
    const auto lo = hn::MulAdd(kd, ln2lo, hn::Add(hn::Sub(w, hi), r));
    const auto r2 = hn::Mul(r, r);
    const auto p1 = hn::MulAdd(r, a2, a1);
    const auto r3 = hn::Mul(r, r2);
    const auto p2 = hn::MulAdd(r, a4, a3);
    const auto lo2 = hn::MulAdd(r2, a0, lo);
    const auto p = hn::MulAdd(p2, r2, p1);
    // Near 1, and below the normal numbers or beyond them (zero, negative,
    // infinite, not a number), the library takes other paths. The inputs
    // are looked at before the results are stored: out may be x.
    std::uint64_t others = 0;
    for (std::size_t j = 0; j < lanes; ++j)
      if (other(x[i + j])) others |= std::uint64_t{1} << j;
    hn::StoreU(hn::Add(hn::MulAdd(r3, p, lo2), hi), d, out + i);
    if (others != 0) {
      alignas(64) double keep[HWY_LANES(double)];
      hn::Store(v, d, keep);
      for (std::size_t j = 0; j < lanes; ++j)
        if ((others >> j) & 1) out[i + j] = std::log(keep[j]);
    }
  }
  for (; i < n; ++i)
    out[i] = std::log(x[i]);
#else
  for (std::size_t i = 0; i < n; ++i)
    out[i] = std::log(x[i]);
#endif
}

}  // namespace

void evaluatelogs(const double* x, double* out, std::size_t n) {
  evaluate(x, out, n);
}

bool logfma() {
  return HWY_NATIVE_FMA != 0;
}

}  // namespace HWY_NAMESPACE
}  // namespace vesk::platform
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vesk::platform {

bool runnable(logpath path) {
  return path == logpath::library || VESK_DISPATCH(logfma)();
}

void logs(logpath path, std::span<const double> x, std::span<double> out) {
  if (path == logpath::fused && runnable(path)) {
    VESK_DISPATCH(evaluatelogs)(x.data(), out.data(), x.size());
    return;
  }
  for (std::size_t i = 0; i < x.size(); ++i)
    out[i] = std::log(x[i]);
}

void logs(std::span<const double> x, std::span<double> out) {
  static const logpath path = chosenlog();
  logs(path, x, out);
}

}  // namespace vesk::platform
#endif
