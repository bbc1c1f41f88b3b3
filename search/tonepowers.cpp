// twiddles, mixdown, powersat, powersfrom and tonenoise: the nine tone powers of every
// symbol of a hypothesis from the baseband signal.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "search/internal.h"

namespace vesk::search::detail {
namespace {

constexpr double twopi = 2 * std::numbers::pi;

// The median of the nine tone powers of the symbols over their mean noise
// power. Noise alone puts it at ln 2 = 0.69; one tone in nine carrying a
// signal at the 50 % point (a symbol's signal-to-noise ratio of about 3 in
// 2-minute periods) raises it to 0.78, and stronger ones a little more. The
// noise so estimated scales every soft value, and the soft scale the blind
// receiver shares with the ideal one (demod's fadingscale) was chosen there
// with the noise known: a noise taken 10 % high acts as a soft scale 10 % low,
// so this ratio and that scale go together. Not tuned here.
constexpr double medianovernoise = 0.8;

}  // namespace

const std::array<std::array<cfloat, perbaseband>, ntones>& twiddles() {
  static const auto t = [] {
    std::array<std::array<cfloat, perbaseband>, ntones> w{};
    for (int m = 0; m < ntones; ++m)
      for (int n = 0; n < perbaseband; ++n) {
        const double a = -twopi * (m - 4) * n / perbaseband;
        w[m][n] = cfloat(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
      }
    return w;
  }();
  return t;
}

void mixdown(const wideband& wb, const cfloat* z, double offset_hz, double drift_hz_per_s,
             std::int64_t n0, cfloat* y) {
  const double dt = static_cast<double>(wb.decim) / samplerate;
  auto phase = [&](std::int64_t n) {
    const double t = static_cast<double>(n) * dt;
    const double u = static_cast<double>(n - n0) * dt;
    return std::remainder(twopi * (offset_hz * t + 0.5 * drift_hz_per_s * u * u), twopi);
  };
  // exp(-i phase(n)) by rotation: the phase steps by phase(n + 1) - phase(n),
  // which itself steps by 2 pi drift_hz_per_s dt^2; both are taken exactly again
  // every `restart` samples, so the rounding stays near 1e-13.
  constexpr std::int64_t restart = 256;
  const std::complex<double> stepturn = std::polar(1.0, -twopi * drift_hz_per_s * dt * dt);
  std::complex<double> turn, step;
  for (std::int64_t n = 0; n < wb.nvalid; ++n) {
    if (n % restart == 0) {
      turn = std::polar(1.0, -phase(n));
      const double u = static_cast<double>(n - n0) * dt;
      step = std::polar(1.0, -twopi * (offset_hz * dt + drift_hz_per_s * dt * (u + 0.5 * dt)));
    }
    y[n] = z[n] * cfloat(static_cast<float>(turn.real()), static_cast<float>(turn.imag()));
    turn *= step;
    step *= stepturn;
  }
}

void powersat(const wideband& wb, const cfloat* y, std::int64_t n0, tonepowers& tp) {
  const auto& tw = twiddles();
  for (int j = 0; j < coding::nframe; ++j) {
    const std::int64_t b = n0 + std::int64_t{j} * perbaseband;
    tp.present[j] = b >= 0 && b + perbaseband <= wb.nvalid;
    if (!tp.present[j]) {
      tp.e[j].fill(0.0);
      continue;
    }
    for (int m = 0; m < ntones; ++m) {
      cfloat acc{};
      for (int n = 0; n < perbaseband; ++n)
        acc += y[b + n] * tw[m][n];
      tp.e[j][m] = std::norm(acc);
    }
  }
}

void powersfrom(const wideband& wb, const cfloat* y, std::int64_t n0, int count, tonepowers* tp) {
  const auto& tw = twiddles();
  // Sliding a symbol's window one sample on turns its correlation with tone m
  // back by one step of that tone: acc(b + 1) = (acc(b) - y[b] + y[b + 16]) /
  // tw[m][1], as tw[m][16] = 1.
  std::array<cfloat, ntones> back{};
  for (int m = 0; m < ntones; ++m)
    back[m] = std::conj(tw[m][1]);
  for (int j = 0; j < coding::nframe; ++j) {
    std::array<cfloat, ntones> acc{};
    bool running = false;
    for (int s = 0; s < count; ++s) {
      const std::int64_t b = n0 + s + std::int64_t{j} * perbaseband;
      tonepowers& t = tp[s];
      t.present[j] = b >= 0 && b + perbaseband <= wb.nvalid;
      if (!t.present[j]) {
        t.e[j].fill(0.0);
        running = false;
        continue;
      }
      for (int m = 0; m < ntones; ++m) {
        if (running) {
          acc[m] = (acc[m] - y[b - 1] + y[b - 1 + perbaseband]) * back[m];
        } else {
          acc[m] = {};
          for (int n = 0; n < perbaseband; ++n)
            acc[m] += y[b + n] * tw[m][n];
        }
        t.e[j][m] = std::norm(acc[m]);
      }
      running = true;
    }
  }
}

double tonenoise(const tonepowers& tp) {
  std::vector<double> all;
  all.reserve(std::size_t{coding::nframe} * ntones);
  for (int j = 0; j < coding::nframe; ++j)
    if (tp.present[j]) all.insert(all.end(), tp.e[j].begin(), tp.e[j].end());
  if (all.empty()) return 0;
  auto mid = all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2);
  std::nth_element(all.begin(), mid, all.end());
  return *mid / medianovernoise;
}

}  // namespace vesk::search::detail
