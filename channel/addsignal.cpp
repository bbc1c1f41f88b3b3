#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numbers>

#include "channel/channel.h"

namespace vesk::channel {
namespace {

constexpr double twopi = 2 * std::numbers::pi;
// Samples made in one pass of the buffers below.
constexpr std::int64_t chunk = 4096;
// Samples run by a phasor recurrence before its phase is computed afresh.
constexpr std::int64_t anchorevery = 1024;
// Independent recurrences run side by side, sample n on lane n mod lanes,
// so that their products do not wait for one another.
constexpr int lanes = 4;
// The lanes' values side by side: element-wise arithmetic, each element
// rounded as the same scalar operation would be.
using lane = double __attribute__((vector_size(lanes * sizeof(double))));

// The signal's phase: cycles(n) is the sum of f(m) / 12000 for m = 0..n (the
// first sample carries one increment), f(m) = freq_hz + tone x spacing +
// dps x m, the tone that of m's symbol.
class phaselaw {
 public:
  explicit phaselaw(const signal& s)
      : s_(s),
        spacing_(static_cast<double>(samplerate) / s.nsps),
        dps_(s.drift_hz_per_min / (60.0 * samplerate)) {
    csum_[0] = 0;
    for (int j = 0; j < coding::nframe; ++j)
      csum_[j + 1] = csum_[j] + s.tones[j];
  }
  double dps() const { return dps_; }
  // f(n), Hz.
  double freq(std::int64_t n) const {
    return s_.freq_hz + s_.tones[n / s_.nsps] * spacing_ + dps_ * static_cast<double>(n);
  }
  double cycles(std::int64_t n) const {
    const std::int64_t j = n / s_.nsps;
    const double m = static_cast<double>(n + 1);
    const double tonesum = static_cast<double>(csum_[j] * s_.nsps) +
                           static_cast<double>(n - j * s_.nsps + 1) * s_.tones[j];
    const double hz = m * s_.freq_hz + dps_ * (m * static_cast<double>(n) / 2) + spacing_ * tonesum;
    return hz / samplerate;
  }

 private:
  const signal& s_;
  double spacing_, dps_;
  std::array<std::int64_t, coding::nframe + 1> csum_{};
};

// The unit phasor exp(2 pi i c) of c cycles, reduced to one cycle first.
void unit(double c, double& re, double& im) {
  const double ph = twopi * (c - std::floor(c));
  re = std::cos(ph);
  im = std::sin(ph);
}

// z(m) for m = m0 .. m0 + count - 1, all within the signal (0 <= m < 85 nsps):
// in runs that end at symbol boundaries and every anchorevery samples. In a
// run each lane starts from its exact phasor and turns by the product of the
// next `lanes` increments, which itself turns by the drift's step.
void phasors(const phaselaw& law, std::int32_t nsps, std::int64_t m0, std::int64_t count,
             double* __restrict zre, double* __restrict zim) {
  double ure = 1, uim = 0;
  unit(law.dps() * lanes * lanes / samplerate, ure, uim);
  const bool drifting = law.dps() != 0;
  std::int64_t i = 0;
  while (i < count) {
    const std::int64_t m = m0 + i;
    const std::int64_t symend = (m / nsps + 1) * nsps;
    const std::int64_t run = std::min({count - i, symend - m, anchorevery});
    lane zr = {}, zi = {}, wr = {}, wi = {};
    for (int l = 0; l < lanes && l < run; ++l) {
      const std::int64_t n = m + l;
      double re = 0, im = 0;
      unit(law.cycles(n), re, im);
      zr[l] = re;
      zi[l] = im;
      // The lane's step: the increments of samples n + 1 .. n + lanes at this
      // symbol's tone, f(n + k) summing to lanes f(n) + dps lanes (lanes + 1) / 2.
      const double sum = lanes * law.freq(n) + law.dps() * lanes * (lanes + 1) / 2.0;
      unit(sum / samplerate, re, im);
      wr[l] = re;
      wi[l] = im;
    }
    const std::int64_t full = run / lanes * lanes;
    for (std::int64_t k = 0; k < full; k += lanes) {
      std::memcpy(zre + i + k, &zr, sizeof zr);
      std::memcpy(zim + i + k, &zi, sizeof zi);
      const lane nr = zr * wr - zi * wi;
      zi = zr * wi + zi * wr;
      zr = nr;
      if (drifting) {
        const lane vr = wr * ure - wi * uim;
        wi = wr * uim + wi * ure;
        wr = vr;
      }
    }
    for (std::int64_t k = full; k < run; ++k) {
      zre[i + k] = zr[k - full];
      zim[i + k] = zi[k - full];
    }
    i += run;
  }
}

// 0, 1, 2, ... as doubles, so that the gains' loop below has no conversions.
const std::array<double, chunk> counting = [] {
  std::array<double, chunk> c{};
  for (std::size_t i = 0; i < c.size(); ++i)
    c[i] = static_cast<double>(i);
  return c;
}();

// Adds Im(g(n) z) for n = n0 .. n0 + count - 1 to acc, the gain g linear
// between the slow values, z from zre and zim (element i for n0 + i).
void addpath(const fading& f, std::int64_t n0, std::int64_t count, const double* __restrict zre,
             const double* __restrict zim, double* __restrict acc) {
  const std::int64_t d = f.decimation();
  std::int64_t i = 0;
  while (i < count) {
    const std::int64_t n = n0 + i;
    const std::int64_t k = n / d;
    const std::int64_t run = std::min(count - i, (k + 1) * d - n);
    const fading::piece g = f.between(k);
    const double t0 = static_cast<double>(n - k * d);
    for (std::int64_t j = 0; j < run; ++j) {
      const std::complex<double> gain = g.at(t0 + counting[j]);
      acc[i + j] += gain.real() * zim[i + j] + gain.imag() * zre[i + j];
    }
    i += run;
  }
}

}  // namespace

added addsignal(std::span<float> dat, const signal& s, const model& m, std::uint64_t seed,
                std::uint32_t file, std::uint32_t signalno) {
  assert(s.nsps > 0);
  const std::int64_t len = std::int64_t{coding::nframe} * s.nsps;
  const std::int64_t nd = delaysamples(m);
  const std::int64_t total = len + nd;  // samples the signal spans, delayed path included
  const std::int64_t nfile = static_cast<std::int64_t>(dat.size());
  added r;
  r.first = std::max<std::int64_t>(s.start, 0);
  r.last = std::min(s.start + total - 1, nfile - 1);
  if (r.last < r.first) return r;
  const std::int64_t n0 = r.first - s.start, n1 = r.last - s.start;
  const double a = std::pow(10.0, s.snr_db / 20.0);
  const phaselaw law(s);
  const fading f1(m, total, seed, domain::fading1, file, signalno);
  const int paths = m.paths == 2 ? 2 : 1;
  const fading f2 = paths == 2 ? fading(m, total, seed, domain::fading2, file, signalno)
                               : fading(model{}, 0, seed, domain::fading2, file, signalno);

  // Per chunk of samples c0 .. c0 + cn - 1: the phasors z(m) for m from
  // c0 - nd on (both paths read them, the delayed one nd places earlier),
  // each path's gains, and their sum.
  std::vector<double> buf(chunk + 2 * (chunk + nd));
  double* acc = buf.data();
  double* zre = acc + chunk;
  double* zim = zre + chunk + nd;
  double power = 0;
  float* out = dat.data() + r.first;  // out[n - n0] is sample n of the signal
  for (std::int64_t c0 = n0; c0 <= n1; c0 += chunk) {
    const std::int64_t cn = std::min(chunk, n1 + 1 - c0);
    const std::int64_t zfrom = std::max<std::int64_t>(c0 - nd, 0);
    const std::int64_t zto = std::min(c0 + cn, len);
    if (zfrom < zto)
      phasors(law, s.nsps, zfrom, zto - zfrom, zre + (zfrom - c0 + nd), zim + (zfrom - c0 + nd));
    std::fill_n(acc, cn, 0.0);
    // Path p, delayed by dp, sounds at samples dp .. len + dp - 1.
    for (int p = 0; p < paths; ++p) {
      const std::int64_t dp = p == 0 ? 0 : nd;
      const std::int64_t from = std::max(c0, dp), to = std::min(c0 + cn, len + dp);
      if (from >= to) continue;
      const std::int64_t o = from - c0, count = to - from;
      addpath(p == 0 ? f1 : f2, from, count, zre + (o + nd - dp), zim + (o + nd - dp), acc + o);
    }
    // The power in four partial sums, so that no sum waits for the last.
    double part[4] = {};
    float* o = out + (c0 - n0);
    std::int64_t i = 0;
    for (; i + 4 <= cn; i += 4)
      for (int q = 0; q < 4; ++q) {
        const double v = a * acc[i + q];
        o[i + q] += static_cast<float>(v);
        part[q] += v * v;
      }
    for (; i < cn; ++i) {
      const double v = a * acc[i];
      o[i] += static_cast<float>(v);
      part[0] += v * v;
    }
    power += (part[0] + part[1]) + (part[2] + part[3]);
  }
  r.meanpower = power / static_cast<double>(n1 - n0 + 1);
  return r;
}

}  // namespace vesk::channel
