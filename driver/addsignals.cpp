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
#include <cmath>
#include <iterator>
#include <limits>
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
using ftag = hn::Rebind<float, dtag>;  // a vector of phases rounded to single precision
using stag = hn::ScalableTag<float>;   // a vector of samples
constexpr std::size_t lanes = HWY_LANES(double);

// Vectors of signals that advance together, signals at most in them, and
// samples made between two sums (a multiple of the samples of a vector).
constexpr std::size_t maxvectors = 8;
constexpr std::size_t maxsignals = maxvectors * lanes;
constexpr std::int64_t stretch = 128;

// The n samples of `w` signals (w of a vector's lanes), stored sample by
// sample (w values each), added to out[0 .. n-1] at amplitude a, the signals
// in order. Each vector of samples takes its values of the signals by
// LoadInterleaved, which parts the w values of each sample among w vectors.
template <std::size_t w>
void addlanes(float* out, const float* sn, std::int64_t n, float a) {
  static_assert(w >= 1 && w <= 4, "LoadInterleaved parts at most four");
  const stag d;
  const std::int64_t step = static_cast<std::int64_t>(hn::Lanes(d));
  const auto av = hn::Set(d, a);
  std::int64_t k = 0;
  for (; k + step <= n; k += step) {
    const float* p = sn + k * static_cast<std::int64_t>(w);
    std::array<hn::Vec<stag>, w> s;
    if constexpr (w == 1)
      s[0] = hn::LoadU(d, p);
    else if constexpr (w == 2)
      hn::LoadInterleaved2(d, p, s[0], s[1]);
    else if constexpr (w == 3)
      hn::LoadInterleaved3(d, p, s[0], s[1], s[2]);
    else
      hn::LoadInterleaved4(d, p, s[0], s[1], s[2], s[3]);
    auto x = hn::LoadU(d, out + k);
    for (std::size_t l = 0; l < w; ++l)
      x = hn::Add(hn::Mul(av, s[l]), x);
    hn::StoreU(x, d, out + k);
  }
  for (; k < n; ++k)
    for (std::size_t l = 0; l < w; ++l)
      out[k] = a * sn[k * static_cast<std::int64_t>(w) + static_cast<std::int64_t>(l)] + out[k];
}

// The same for any w from 1 on: by the routine for that many lanes where
// one is built (every width of the vectors of the instruction sets built).
void addsome(float* out, const float* sn, std::int64_t n, float a, std::size_t w) {
  using adder = void (*)(float*, const float*, std::int64_t, float);
  static constexpr adder bywidth[] = {nullptr, addlanes<1>, addlanes<2>, addlanes<3>, addlanes<4>};
  if (w < std::size(bywidth)) {
    bywidth[w](out, sn, n, a);
    return;
  }
  for (std::int64_t k = 0; k < n; ++k)
    for (std::size_t s = 0; s < w; ++s)
      out[k] = a * sn[k * static_cast<std::int64_t>(w) + static_cast<std::int64_t>(s)] + out[k];
}

// Whether every lane's phase is at least -2 pi and rises (its increment at
// least 0; a phase or increment that is not a number fails both): then no
// step takes it below -2 pi, and so it never does until the increment
// changes. (A phase at least -2 pi plus an increment at least 0 rounds to at
// least the phase; above 2 pi it loses 2 pi and stays positive.)
template <std::size_t nv>
bool rising(const std::array<hn::Vec<dtag>, nv>& pv, const std::array<hn::Vec<dtag>, nv>& dv) {
  const dtag d;
  auto ok = hn::Ge(pv[0], hn::Set(d, -twopi));
  for (std::size_t v = 0; v < nv; ++v)
    ok = hn::And(ok, hn::And(hn::Ge(pv[v], hn::Set(d, -twopi)), hn::Ge(dv[v], hn::Zero(d))));
  return hn::AllTrue(d, ok);
}

// The least phase p that rises above 2 pi by the increment dp, that is the
// least double with p + dp > 2 pi (rounded). Rounding keeps the order of the
// sums, so the phases that cross 2 pi in a step are exactly those from this
// one up. Used for increments at least 0 (for others 0 is returned).
double crossing(double dp) {
  if (!(dp >= 0)) return 0;
  double p = twopi - dp;
  while (p + dp > twopi)
    p = std::nextafter(p, -std::numeric_limits<double>::infinity());
  while (!(p + dp > twopi))
    p = std::nextafter(p, std::numeric_limits<double>::infinity());
  return p;
}

// The samples k .. end-1 of a round: each phase takes its step and, when
// `add`, is stored rounded to single precision in its vector's part of the
// buffer. With `up` (rising held at the start) the test against -2 pi is
// known to fail and is left out, and the test against 2 pi is made on the
// phase before the step, against its crossing (tv), beside the step itself.
template <std::size_t nv, bool add, bool up>
void steps(std::array<hn::Vec<dtag>, nv>& phases, const std::array<hn::Vec<dtag>, nv>& dv,
           const std::array<hn::Vec<dtag>, nv>& tv, std::int64_t k, std::int64_t end,
           float* const* part, const std::array<std::size_t, nv>& width) {
  const dtag d;
  const ftag df;
  const auto lo = hn::Set(d, -twopi), hi = hn::Set(d, twopi);
  std::array<hn::Vec<dtag>, nv> pv = phases;  // in registers, apart from the stores below
  for (; k < end; ++k)
    for (std::size_t v = 0; v < nv; ++v) {
      const auto x = hn::Add(pv[v], dv[v]);
      if constexpr (up) {
        pv[v] = hn::Sub(x, hn::IfThenElseZero(hn::Ge(pv[v], tv[v]), hi));
      } else {
        // Below -2 pi the phase gains 2 pi, which leaves it at most 0, so
        // the test against 2 pi that follows can only hold when the first
        // did not: both tests look at the same phase, and at most one step
        // applies. The phase loses -2 pi, 2 pi or +0 (x - +0 is x itself,
        // -0 included).
        pv[v] = hn::Sub(x, hn::Or(hn::IfThenElseZero(hn::Lt(x, lo), lo),
                                  hn::IfThenElseZero(hn::Gt(x, hi), hi)));
      }
      if constexpr (add)
        hn::StoreU(hn::DemoteTo(df, pv[v]), df, part[v] + k * static_cast<std::int64_t>(width[v]));
    }
  phases = pv;
}

// Up to nv * lanes signals (at most maxsignals) over [first, last), all
// inside the signals' extent. The phases of the signals of one vector
// advance in its lanes, nv vectors side by side. A round of `stretch`
// samples stores the rounded phases of vector v sample by sample in a part
// of its own of the buffer (w_v values a sample, w_v the signals in the
// vector; the padded lanes of the last vector spill into the next sample's
// places, which its own store then overwrites), so that the round's g * n
// phases lie together: their sines replace them in one call, and then each
// vector's part is added to the samples.
template <std::size_t nv, bool add>
void run(float* dat, std::int64_t first, std::int64_t last, const signalparams* group,
         std::size_t g, float a, std::int32_t nsps, bool puretone, float puretonefreq, double* phi,
         platform::sinepath sine) {
  const dtag d;
  alignas(64) std::array<double, nv * lanes> p{}, dp{}, th{};
  std::copy_n(phi, g, p.begin());
  alignas(64) std::array<float, stretch * maxsignals + lanes> buf;
  std::array<std::size_t, nv> width;
  for (std::size_t v = 0; v < nv; ++v)
    width[v] = std::min(lanes, g - v * lanes);

  const double spacing = 12000.0 / nsps;
  auto increments = [&](std::int64_t j) {
    for (std::size_t s = 0; s < g; ++s) {
      const double freq =
          puretone ? static_cast<double>(puretonefreq) : group[s].f + group[s].i4tones[j] * spacing;
      dp[s] = (freq * twopi) * dt;
    }
    for (std::size_t s = 0; s < nv * lanes; ++s)
      th[s] = crossing(dp[s]);
  };
  std::int64_t symbol = (first - signalstart) / nsps;
  std::int64_t boundary = signalstart + (symbol + 1) * nsps;  // the next symbol's first sample
  increments(symbol);

  using vd = hn::Vec<dtag>;
  std::array<vd, nv> pv, dv, tv;
  for (std::size_t v = 0; v < nv; ++v) {
    pv[v] = hn::Load(d, p.data() + v * lanes);
    dv[v] = hn::Load(d, dp.data() + v * lanes);
    tv[v] = hn::Load(d, th.data() + v * lanes);
  }

  for (std::int64_t i0 = first; i0 < last; i0 += stretch) {
    const std::int64_t n = std::min(stretch, last - i0);
    // Vector v's part of the buffer: n * lanes places for each vector before it.
    float* part[nv];
    for (std::size_t v = 0; v < nv; ++v)
      part[v] = buf.data() + static_cast<std::int64_t>(v * lanes) * n;
    for (std::int64_t k = 0; k < n;) {
      if (i0 + k == boundary) {
        increments(++symbol);
        boundary += nsps;
        for (std::size_t v = 0; v < nv; ++v) {
          dv[v] = hn::Load(d, dp.data() + v * lanes);
          tv[v] = hn::Load(d, th.data() + v * lanes);
        }
      }
      const std::int64_t end = std::min(n, boundary - i0);
      if (rising(pv, dv))
        steps<nv, add, true>(pv, dv, tv, k, end, part, width);
      else
        steps<nv, add, false>(pv, dv, tv, k, end, part, width);
      k = end;
    }
    if constexpr (add) {
      const std::span<float> all(buf.data(), g * static_cast<std::size_t>(n));
      platform::sines(sine, all, all);
      for (std::size_t v = 0; v < nv; ++v)
        addsome(dat + i0, part[v], n, a, width[v]);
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
  if (add)
    run<nv, true>(dat, first, last, group, g, a, nsps, puretone, puretonefreq, phi, sine);
  else
    run<nv, false>(dat, first, last, group, g, a, nsps, puretone, puretonefreq, phi, sine);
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
