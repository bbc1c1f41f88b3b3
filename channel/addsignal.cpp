#include <algorithm>
#include <cassert>
#include <cmath>

#include "channel/channel.h"

namespace vesk::channel {
namespace {

constexpr double twopi = 6.283185307179586;
// Samples run by the phasor recurrence before its phase is computed afresh.
constexpr std::int64_t anchorevery = 1024;

// The unit phasor z(n) of the signal's FSK with drift, sample after sample.
// Its phase is computed exactly (in cycles, reduced to one cycle) at every
// symbol start and every `anchorevery` samples; between those the phasor is
// turned by the increment of each sample, and the increment by the drift's.
class phasor {
 public:
  explicit phasor(const signal& s)
      : s_(s),
        spacing_(static_cast<double>(samplerate) / s.nsps),
        dps_(s.drift_hz_per_min / (60.0 * samplerate)) {
    csum_[0] = 0;
    for (int j = 0; j < coding::nframe; ++j)
      csum_[j + 1] = csum_[j] + s.tones[j];
    const double t = twopi * dps_ / samplerate;
    ure_ = std::cos(t);
    uim_ = std::sin(t);
  }

  // Positions the recurrence at sample n (0 <= n < 85 nsps).
  void seek(std::int64_t n) {
    n_ = n;
    const double c = cycles(n);
    const double ph = twopi * (c - std::floor(c));
    zre_ = std::cos(ph);
    zim_ = std::sin(ph);
    const double f = freq(n + 1);
    wre_ = std::cos(twopi * f / samplerate);
    wim_ = std::sin(twopi * f / samplerate);
    const std::int64_t symend = (n / s_.nsps + 1) * s_.nsps;
    next_ = std::min(symend, n + anchorevery);
  }

  // z(n) for the current sample; then the next sample.
  double im() const { return zim_; }
  double re() const { return zre_; }
  void step() {
    if (++n_ == next_) {
      if (n_ < std::int64_t{coding::nframe} * s_.nsps) seek(n_);
      return;
    }
    const double zr = zre_ * wre_ - zim_ * wim_;
    zim_ = zre_ * wim_ + zim_ * wre_;
    zre_ = zr;
    if (dps_ != 0) {
      const double wr = wre_ * ure_ - wim_ * uim_;
      wim_ = wre_ * uim_ + wim_ * ure_;
      wre_ = wr;
    }
  }

 private:
  // Instantaneous frequency of sample n.
  double freq(std::int64_t n) const {
    const std::int64_t j = std::min<std::int64_t>(n / s_.nsps, coding::nframe - 1);
    return s_.freq_hz + s_.tones[j] * spacing_ + dps_ * static_cast<double>(n);
  }
  // Phase in cycles after sample n: the sum of f(m) / 12000 for m = 0..n.
  double cycles(std::int64_t n) const {
    const std::int64_t j = n / s_.nsps;
    const double m = static_cast<double>(n + 1);
    const double tonesum = static_cast<double>(csum_[j] * s_.nsps) +
                           static_cast<double>(n - j * s_.nsps + 1) * s_.tones[j];
    const double hz = m * s_.freq_hz + dps_ * (m * static_cast<double>(n) / 2) + spacing_ * tonesum;
    return hz / samplerate;
  }

  const signal& s_;
  double spacing_, dps_;
  std::array<std::int64_t, coding::nframe + 1> csum_{};
  double ure_ = 1, uim_ = 0;
  double zre_ = 1, zim_ = 0, wre_ = 1, wim_ = 0;
  std::int64_t n_ = 0, next_ = 0;
};

// A path's gain, sample after sample: the linear interpolation between the
// slow values run as an increment, set afresh at every slow value.
class gainrun {
 public:
  explicit gainrun(const fading& f) : f_(f) {}
  void seek(std::int64_t n) {
    n_ = n;
    const std::int64_t d = f_.decimation();
    const std::int64_t k = n / d;
    next_ = (k + 1) * d;
    const std::complex<double> g0 = f_.slow()[k], g1 = f_.slow()[k + 1];
    dre_ = (g1.real() - g0.real()) / static_cast<double>(d);
    dim_ = (g1.imag() - g0.imag()) / static_cast<double>(d);
    const double a = static_cast<double>(n - k * d);
    gre_ = g0.real() + a * dre_;
    gim_ = g0.imag() + a * dim_;
  }
  double re() const { return gre_; }
  double im() const { return gim_; }
  void step() {
    if (++n_ == next_) {
      seek(n_);
      return;
    }
    gre_ += dre_;
    gim_ += dim_;
  }

 private:
  const fading& f_;
  std::int64_t n_ = 0, next_ = 0;
  double gre_ = 0, gim_ = 0, dre_ = 0, dim_ = 0;
};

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

  const fading f1(m, total, seed, domain::fading1, file, signalno);
  gainrun g1(f1);
  g1.seek(n0);
  phasor z1(s);
  if (n0 < len) z1.seek(n0);
  double power = 0;
  float* out = dat.data() + r.first;  // out[n - n0] is sample n of the signal
  if (nd == 0) {
    for (std::int64_t n = n0; n <= n1; ++n) {
      const double v = a * (g1.re() * z1.im() + g1.im() * z1.re());
      out[n - n0] += static_cast<float>(v);
      power += v * v;
      z1.step();
      g1.step();
    }
  } else {
    const fading f2(m, total, seed, domain::fading2, file, signalno);
    gainrun g2(f2);
    g2.seek(n0);
    phasor z2(s);
    if (n0 >= nd) z2.seek(n0 - nd);
    for (std::int64_t n = n0; n <= n1; ++n) {
      double v = 0;
      if (n < len) {
        v += g1.re() * z1.im() + g1.im() * z1.re();
        z1.step();
      }
      if (n >= nd) {
        if (n == nd && n0 < nd) z2.seek(0);
        v += g2.re() * z2.im() + g2.im() * z2.re();
        z2.step();
      }
      v *= a;
      out[n - n0] += static_cast<float>(v);
      power += v * v;
      g1.step();
      g2.step();
    }
  }
  r.meanpower = power / static_cast<double>(n1 - n0 + 1);
  return r;
}

}  // namespace vesk::channel
