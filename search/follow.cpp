// stretches, extractalong and removealong: a band that follows a drifting
// signal. One band of +-8 tone spacings holds the nine tones of a steady
// signal with room to spare, but a signal that drifts by more than a few
// spacings over its length walks out of any one band. So the signal's length
// is cut into stretches over each of which it drifts by no more than
// `perstretch` spacings, each stretch's samples are taken from the band
// centred where the signal's middle tone is in the middle of that stretch, and
// all are turned to one common frequency, the band's centre in the middle of
// the signal, so that the baseband is one signal as extract gives it. The turn
// is exact (a whole number of bins over the period), so the phase runs on
// across a stretch's boundary.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "search/internal.h"

namespace vesk::search::detail {
namespace {

// Drift within a stretch, in tone spacings: the tones then lie within 4.5 +
// 1.5 spacings of the band's centre, 2 spacings clear of its edges, where the
// cut of the band at the edge no longer reaches them.
constexpr double perstretch = 3.0;

constexpr double twopi = 2 * std::numbers::pi;

// exp(-2 pi i dbin (n decim + shift) / nfft): the turn from the band centred
// dbin bins below the common one to the common one at baseband sample n.
cfloat turn(const wideband& wb, std::int64_t dbin, std::int64_t n, double shift) {
  // dbin * n * decim modulo nfft in whole numbers, so that the phase stays
  // exact at any n.
  const std::int64_t whole = (dbin % wb.nfft) * ((n * wb.decim) % wb.nfft) % wb.nfft;
  const double ph = -twopi * (static_cast<double>(whole) + static_cast<double>(dbin) * shift) /
                    static_cast<double>(wb.nfft);
  return {static_cast<float>(std::cos(ph)), static_cast<float>(std::sin(ph))};
}

}  // namespace

std::vector<stretch> stretches(const wideband& wb, double centre_hz, double drift_hz_per_s,
                               std::int64_t n0) {
  const double spacing = static_cast<double>(samplerate) / wb.nsps;
  const double length = coding::nframe * static_cast<double>(wb.nsps) / samplerate;  // s
  const std::int64_t span = std::int64_t{coding::nframe} * perbaseband;  // baseband samples
  const double excursion = std::abs(drift_hz_per_s) * length / spacing;
  const int n = std::max(1, static_cast<int>(std::ceil(excursion / perstretch - 1e-9)));
  auto bin = [&](double hz) { return static_cast<std::int64_t>(std::llround(hz / wb.binhz())); };
  std::vector<stretch> out(static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) {
    stretch& s = out[static_cast<std::size_t>(p)];
    s.from = p == 0 ? 0 : n0 + span * p / n;
    s.to = p == n - 1 ? wb.m : n0 + span * (p + 1) / n;
    s.bin = bin(centre_hz + drift_hz_per_s * length * (p + 0.5) / n);
  }
  return out;
}

double extractalong(const wideband& wb, double centre_hz, double drift_hz_per_s, std::int64_t n0,
                    double shift, cfloat* z, cfloat* scratch) {
  const double length = coding::nframe * static_cast<double>(wb.nsps) / samplerate;
  const double common = extract(wb, centre_hz + drift_hz_per_s * length / 2, shift, z);
  const std::vector<stretch> st = stretches(wb, centre_hz, drift_hz_per_s, n0);
  if (st.size() == 1) return common;
  const auto cbin = static_cast<std::int64_t>(std::llround(common / wb.binhz()));
  for (const stretch& s : st) {
    const std::int64_t lo = std::clamp<std::int64_t>(s.from, 0, wb.m);
    const std::int64_t hi = std::clamp<std::int64_t>(s.to, 0, wb.m);
    if (lo >= hi || s.bin == cbin) continue;
    extract(wb, static_cast<double>(s.bin) * wb.binhz(), shift, scratch);
    for (std::int64_t i = lo; i < hi; ++i)
      z[i] = scratch[i] * turn(wb, cbin - s.bin, i, shift);
  }
  return common;
}

void removealong(wideband& wb, const cfloat* x, double common, double centre_hz,
                 double drift_hz_per_s, std::int64_t n0, double shift, cfloat* scratch) {
  const auto cbin = static_cast<std::int64_t>(std::llround(common / wb.binhz()));
  const std::int64_t top = wb.nfft / 2;
  const double shiftturn = twopi * shift / static_cast<double>(wb.nfft);
  const auto scale = static_cast<float>(1.0 / wb.m);
  const fft::plan<float> forward(fft::kind::forward, wb.m);
  for (const stretch& s : stretches(wb, centre_hz, drift_hz_per_s, n0)) {
    const std::int64_t lo = std::clamp<std::int64_t>(s.from, 0, wb.nvalid);
    const std::int64_t hi = std::clamp<std::int64_t>(s.to, 0, wb.nvalid);
    if (lo >= hi) continue;
    std::fill(scratch, scratch + wb.m, cfloat{});
    for (std::int64_t i = lo; i < hi; ++i)
      scratch[i] = x[i] * std::conj(turn(wb, cbin - s.bin, i, shift));
    forward(scratch);
    for (int i = -wb.m / 2; i < wb.m - wb.m / 2; ++i) {
      const std::int64_t b = s.bin + i;
      if (b < 0 || b > top) continue;
      cfloat v = scratch[(i + wb.m) % wb.m] * scale;
      if (shift != 0)
        v *= cfloat(static_cast<float>(std::cos(shiftturn * i)),
                    static_cast<float>(-std::sin(shiftturn * i)));
      wb.bins[static_cast<std::size_t>(b)] -= v;
    }
  }
}

}  // namespace vesk::search::detail
