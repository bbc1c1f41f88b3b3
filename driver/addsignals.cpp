// Several signals at once: their phases advance side by side in the lanes of
// a vector, their sines come from the vector sine, and each sample sums them
// in order. Compiled for each instruction set of platform/vectorunit.h and
// chosen at run time for the processor.
#include "platform/vectorunit.h"  // before Highway: the instruction sets built
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "driver/addsignals.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <numbers>

#include "common/require.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "platform/vectordispatch.h"

HWY_BEFORE_NAMESPACE();
namespace vesk::driver {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr double twopi = 2 * std::numbers::pi;
constexpr double dt = 8.333333333333333e-05;  // 1 / 12000 s

using dtag = hn::ScalableTag<double>;
using ftag = hn::Rebind<float, dtag>;
constexpr std::size_t lanes = HWY_LANES(double);

// Vectors of signals that advance together, signals at most in them, and
// samples made between two sums.
constexpr std::size_t maxvectors = 8;
constexpr std::size_t maxsignals = maxvectors * lanes;
constexpr std::int64_t unit = 4;             // samples of one signal stored together
constexpr std::int64_t stretch = 16 * unit;  // samples of one round of sines

// Up to nv * lanes signals (at most maxsignals) over [first, last), all
// inside the signals' extent. The phases of the signals of one vector
// advance in its lanes, nv vectors side by side; every `unit` samples of a
// vector's signals are stored signal by signal (StoreInterleaved4 turns four
// samples of the lanes into four samples of each signal), the sines replace
// the phases, and the samples add them. The stored samples of a unit take
// g * unit places: the padded lanes of the last vector spill into the next
// unit's places, which its own stores then overwrite.
template <std::size_t nv>
void run(float* dat, std::int64_t first, std::int64_t last, const signalparams* group,
         std::size_t g, float a, std::int32_t nsps, bool puretone, float puretonefreq, double* phi,
         bool add, platform::sinepath sine) {
  const dtag d;
  const ftag df;
  alignas(64) std::array<double, nv * lanes> p{}, dp{};
  std::copy_n(phi, g, p.begin());
  alignas(64) std::array<float, stretch * maxsignals + lanes * unit> buf;

  const double spacing = 12000.0 / nsps;
  auto increments = [&](std::int64_t j) {
    for (std::size_t s = 0; s < g; ++s) {
      const double freq =
          puretone ? static_cast<double>(puretonefreq) : group[s].f + group[s].i4tones[j] * spacing;
      dp[s] = (freq * twopi) * dt;
    }
  };
  std::int64_t symbol = (first - signalstart) / nsps;
  std::int64_t boundary = signalstart + (symbol + 1) * nsps;  // the next symbol's first sample
  increments(symbol);

  using vd = hn::Vec<dtag>;
  using vf = hn::Vec<ftag>;
  const vd lo = hn::Set(d, -twopi), hi = hn::Set(d, twopi), tp = hn::Set(d, twopi);
  std::array<vd, nv> pv, dv;
  for (std::size_t v = 0; v < nv; ++v) {
    pv[v] = hn::Load(d, p.data() + v * lanes);
    dv[v] = hn::Load(d, dp.data() + v * lanes);
  }

  for (std::int64_t i0 = first; i0 < last; i0 += stretch) {
    const std::int64_t n = std::min(stretch, last - i0);
    for (std::int64_t u = 0; u < n; u += unit) {
      std::array<std::array<vf, unit>, nv> ph;
      const std::int64_t m = std::min(unit, n - u);
      for (std::int64_t k = 0; k < unit; ++k) {
        if (k >= m) {
          for (std::size_t v = 0; v < nv; ++v)
            ph[v][k] = hn::Zero(df);
          continue;
        }
        if (i0 + u + k == boundary) {
          increments(++symbol);
          boundary += nsps;
          for (std::size_t v = 0; v < nv; ++v)
            dv[v] = hn::Load(d, dp.data() + v * lanes);
        }
        for (std::size_t v = 0; v < nv; ++v) {
          // Below -2 pi the phase gains 2 pi, which leaves it at most 0, so
          // the test against 2 pi that follows can only hold when the first
          // did not: both tests look at the same phase.
          const vd x = hn::Add(pv[v], dv[v]);
          pv[v] = hn::IfThenElse(hn::Lt(x, lo), hn::Add(x, tp),
                                 hn::IfThenElse(hn::Gt(x, hi), hn::Sub(x, tp), x));
          ph[v][k] = hn::DemoteTo(df, pv[v]);
        }
      }
      if (add)
        for (std::size_t v = 0; v < nv; ++v)
          hn::StoreInterleaved4(ph[v][0], ph[v][1], ph[v][2], ph[v][3], df,
                                buf.data() + ((u / unit) * g + v * lanes) * unit);
    }
    if (!add) continue;
    const std::size_t units = static_cast<std::size_t>((n + unit - 1) / unit);
    const std::span<float> all(buf.data(), units * g * unit);
    platform::sines(sine, all, all);
    for (std::size_t u = 0; u < units; ++u) {
      const float* sn = buf.data() + u * g * unit;
      float* out = dat + i0 + static_cast<std::int64_t>(u) * unit;
      const std::int64_t m = std::min(unit, n - static_cast<std::int64_t>(u) * unit);
#if HWY_TARGET != HWY_SCALAR
      if (m == unit) {
        const hn::Full128<float> d4;  // one unit of samples
        const auto av = hn::Set(d4, a);
        auto x = hn::LoadU(d4, out);
        for (std::size_t s = 0; s < g; ++s)
          x = hn::Add(hn::Mul(av, hn::LoadU(d4, sn + s * unit)), x);
        hn::StoreU(x, d4, out);
        continue;
      }
#endif
      for (std::int64_t k = 0; k < m; ++k)
        for (std::size_t s = 0; s < g; ++s)
          out[k] = a * sn[s * unit + k] + out[k];
    }
  }
  for (std::size_t v = 0; v < nv; ++v)
    hn::Store(pv[v], d, p.data() + v * lanes);
  std::copy_n(p.begin(), g, phi);
}

// The vectors for g signals (1 .. maxsignals), as a constant.
template <std::size_t nv = 1>
void runsome(float* dat, std::int64_t first, std::int64_t last, const signalparams* group,
             std::size_t g, float a, std::int32_t nsps, bool puretone, float puretonefreq,
             double* phi, bool add, platform::sinepath sine) {
  if constexpr (nv < maxvectors) {
    if (g > nv * lanes) {
      runsome<nv + 1>(dat, first, last, group, g, a, nsps, puretone, puretonefreq, phi, add, sine);
      return;
    }
  }
  run<nv>(dat, first, last, group, g, a, nsps, puretone, puretonefreq, phi, add, sine);
}

}  // namespace

void addsignalsgroup(float* dat, std::int64_t first, std::int64_t last, const signalparams* group,
                     std::size_t g, float a, std::int32_t nsps, bool puretone, float puretonefreq,
                     double* phi, bool add, platform::sinepath sine) {
  for (std::size_t from = 0; from < g; from += maxsignals)
    runsome(dat, first, last, group + from, std::min(maxsignals, g - from), a, nsps, puretone,
            puretonefreq, phi + from, add, sine);
}

}  // namespace HWY_NAMESPACE
}  // namespace vesk::driver
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vesk::driver {

void addsignals(std::span<float> dat, std::int64_t first, std::int64_t last,
                std::span<const signalparams> group, float a, std::int32_t nsps, bool puretone,
                float puretonefreq, std::span<double> phi, bool add, platform::sinepath sine) {
  const std::int64_t end = signalstart + std::int64_t{coding::nframe} * nsps;
  require("addsignals",
          nsps > 0 && end <= static_cast<std::int64_t>(dat.size()) && phi.size() == group.size(),
          "the whole signal inside dat and a phase for each signal", nsps,
          static_cast<long long>(dat.size()));
  first = std::max(first, signalstart);
  last = std::min(last, end);
  if (first >= last || group.empty()) return;
  VESK_DISPATCH(addsignalsgroup)
  (dat.data(), first, last, group.data(), group.size(), a, nsps, puretone, puretonefreq, phi.data(),
   add, sine);
}

}  // namespace vesk::driver
#endif
