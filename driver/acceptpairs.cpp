// The accepted pairs of the polar Box-Muller method, several candidates at a
// time in vector registers. Compiled for each instruction set of
// platform/vectorunit.h and chosen at run time for the processor.
#include "platform/vectorunit.h"  // before Highway: the instruction sets built
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "driver/acceptpairs.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <array>
#include <cstdint>

#include "common/require.h"
#include "driver/noise.h"
#include "platform/vectordispatch.h"

HWY_BEFORE_NAMESPACE();
namespace vesk::driver {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Each value is taken to single precision first; the arithmetic that makes it
// uniform in (-1, 1) is double, the result single. The lanes hold
// consecutive candidates; nothing here is fused or reordered, so every lane
// rounds as the one-value-at-a-time arithmetic does.
using dtag = hn::ScalableTag<double>;
using ftag = hn::Rebind<float, dtag>;
using itag = hn::Rebind<std::int32_t, dtag>;

hn::Vec<ftag> uniform(hn::Vec<itag> v) {
  const dtag d;
  const ftag df;
  const auto wide = hn::PromoteTo(d, hn::ConvertTo(df, v));
  return hn::DemoteTo(df, hn::Sub(hn::Div(hn::Mul(hn::Set(d, 2.0), wide), hn::Set(d, 2147483647.0)),
                                  hn::Set(d, 1.0)));
}

}  // namespace

// Candidates values[2j], values[2j + 1] for j in [0, n), the accepted ones
// written from `out` on, in order; returns how many. Every candidate is
// written where the next accepted one goes, and the count moves on when it is
// accepted, so out needs room for n pairs.
std::size_t acceptsome(const std::int32_t* values, std::size_t n, noisepair* out) {
  const ftag df;
  const itag di;
  constexpr std::size_t lanes = HWY_LANES(double);
  alignas(16) std::array<float, lanes> xs, ys, rs;
  std::size_t kept = 0, j = 0;
  for (; j + lanes <= n; j += lanes) {
    hn::Vec<itag> xi, yi;
    hn::LoadInterleaved2(di, values + 2 * j, xi, yi);
    const auto x = uniform(xi), y = uniform(yi);
    const auto rsq = hn::Add(hn::Mul(x, x), hn::Mul(y, y));
    const auto inside = hn::And(hn::Lt(rsq, hn::Set(df, 1.0f)), hn::Ne(rsq, hn::Zero(df)));
    hn::StoreU(x, df, xs.data());
    hn::StoreU(y, df, ys.data());
    hn::StoreU(rsq, df, rs.data());
    std::array<std::uint8_t, 8> bits{};
    hn::StoreMaskBits(df, inside, bits.data());
    for (std::size_t l = 0; l < lanes; ++l) {
      out[kept] = noisepair{xs[l], ys[l], rs[l]};
      kept += (bits[l / 8] >> (l % 8)) & 1u;
    }
  }
  for (; j < n; ++j) {
    const float x = hn::GetLane(uniform(hn::Set(di, values[2 * j])));
    const float y = hn::GetLane(uniform(hn::Set(di, values[2 * j + 1])));
    const float rsq = x * x + y * y;
    if (rsq < 1.0f && rsq != 0.0f) out[kept++] = noisepair{x, y, rsq};
  }
  return kept;
}

}  // namespace HWY_NAMESPACE
}  // namespace vesk::driver
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vesk::driver {

std::size_t acceptpairs(std::span<const std::int32_t> values, std::span<noisepair> out) {
  require("acceptpairs", values.size() % 2 == 0 && out.size() >= values.size() / 2,
          "whole pairs, and room for each", static_cast<long long>(values.size()),
          static_cast<long long>(out.size()));
  return VESK_DISPATCH(acceptsome)(values.data(), values.size() / 2, out.data());
}

}  // namespace vesk::driver
#endif
