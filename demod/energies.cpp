// energies: the power of each of the nine tones in every symbol of a
// transmission, by correlation with the exact tone over the symbol's samples.
//
// Without drift each tone is a fixed frequency over a symbol, and a Goertzel
// recurrence per tone gives the correlation at one multiply and two adds a
// sample; the nine recurrences run side by side so that none waits on its
// own latency. With drift the samples are first turned by the chirp that the
// drift adds within the symbol, leaving tones of fixed frequency again in a
// complex sequence, whose real and imaginary parts go through the same
// recurrences.
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "common/require.h"
#include "demod/demod.h"

namespace vesk::demod {
namespace {

constexpr double twopi = 2 * std::numbers::pi;

// Goertzel state of nine tones after a run of samples: the last two values
// of each recurrence.
struct goertzel9 {
  std::array<double, ntones> s1{}, s2{};
};

template <typename Sample>
goertzel9 run(std::span<const Sample> v, const std::array<double, ntones>& coef) {
  goertzel9 g;
  for (const Sample x : v) {
    for (int k = 0; k < ntones; ++k) {
      const double s0 = static_cast<double>(x) + coef[k] * g.s1[k] - g.s2[k];
      g.s2[k] = g.s1[k];
      g.s1[k] = s0;
    }
  }
  return g;
}

// The correlation sum of x(n) exp(-j w n) over the run, up to a phase factor
// common to every sequence run at this w: s1 - exp(-j w) s2.
std::complex<double> result(const goertzel9& g, int k, double w) {
  return g.s1[k] - std::polar(1.0, -w) * g.s2[k];
}

}  // namespace

toneenergies energies(std::span<const float> x, const placement& p) {
  require("energies", p.nsps > 0, "samples per symbol below 1: nsps", p.nsps);
  toneenergies te;
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  const std::size_t nsps = static_cast<std::size_t>(p.nsps);

  // Within a symbol from index i0, sample i0 + m of tone k has advanced in
  // phase by w_k m + a m (m + 1) / 2 since i0, with w_k from the tone's
  // frequency at i0 and a from the drift. The chirp a m^2 / 2 is taken out
  // of the samples; a / 2 joins the fixed frequency.
  const double a = twopi * (p.drift_hz_per_min / 60.0 / samplerate) / samplerate;
  const bool drifting = p.drift_hz_per_min != 0.0;
  std::vector<double> re, im;
  if (drifting) {
    re.resize(nsps);
    im.resize(nsps);
  }

  for (int j = 0; j < coding::nframe; ++j) {
    const std::int64_t i0 = p.start + static_cast<std::int64_t>(j) * p.nsps;
    te.present[j] = i0 >= 0 && i0 + p.nsps <= n;
    if (!te.present[j]) continue;
    const auto symbol = x.subspan(static_cast<std::size_t>(i0), nsps);

    std::array<double, ntones> w{}, coef{};
    for (int k = 0; k < ntones; ++k) {
      w[k] = twopi * tonefrequency(p, k, i0) / samplerate + a / 2;
      coef[k] = 2 * std::cos(w[k]);
    }

    if (!drifting) {
      const goertzel9 g = run(symbol, coef);
      for (int k = 0; k < ntones; ++k)
        te.e[j][k] = std::norm(result(g, k, w[k]));
      continue;
    }

    // exp(-j a m^2 / 2) by rotation: each step turns by exp(-j a (m + 1/2)),
    // and that step itself turns by exp(-j a). Restarted exactly every
    // symbol, the rotation's rounding stays near 1e-12.
    std::complex<double> turn = 1.0;
    std::complex<double> step = std::polar(1.0, -a / 2);
    const std::complex<double> stepturn = std::polar(1.0, -a);
    for (std::size_t m = 0; m < nsps; ++m) {
      const std::complex<double> z = static_cast<double>(symbol[m]) * turn;
      re[m] = z.real();
      im[m] = z.imag();
      turn *= step;
      step *= stepturn;
    }
    const goertzel9 gr = run(std::span<const double>(re), coef);
    const goertzel9 gi = run(std::span<const double>(im), coef);
    for (int k = 0; k < ntones; ++k) {
      const std::complex<double> c =
          result(gr, k, w[k]) + std::complex<double>(0, 1) * result(gi, k, w[k]);
      te.e[j][k] = std::norm(c);
    }
  }
  return te;
}

}  // namespace vesk::demod
