// subtract: takes a decoded transmission out of the period, so that a search
// after it sees the weaker signals it covered. With its tones known, the
// signal in the mixed-down baseband is, at each symbol, one tone times a
// complex amplitude, and with continuous phase and a tone spacing of one over
// the symbol that amplitude runs on from symbol to symbol; it changes only as
// the channel fades or as the frequency is a little off. So the amplitude
// measured at each symbol (or each half symbol, when the signal fades faster)
// is taken linearly from one middle to the next. What limits the cancellation is the start: a tone
// boundary a hundredth of a symbol off leaves a few per cent of the power at every change of tone,
// so the start is first refined, by the energy the symbols collect on their own tones, to a small
// fraction of refine's step.
#include <algorithm>
#include <cmath>

#include "search/internal.h"

namespace vesk::search::detail {
namespace {

// Each symbol's halves are measured apart; the rebuilt signal follows either
// the symbols' amplitudes or the halves'.
constexpr int pieces = 2;
constexpr int piecelength = perbaseband / pieces;
constexpr int npieces = coding::nframe * pieces;

// Halves are taken when they leave less than whole symbols by more than
// this many times the noise their extra amplitudes take out (measured:
// bench/README.md, "The subtraction's halves").
constexpr double halvesmargin = 4;

// Each half symbol's complex amplitude on its symbol's tone (per baseband sample)
// for a start of `start` samples; z and y then hold the baseband and its
// mixed-down form, and the returned values say where they came from.
struct measured {
  std::array<cfloat, npieces> c{};
  std::array<bool, npieces> present{};
  std::int64_t n0 = 0;
  double offset_hz = 0;
  double shift = 0;
  double centre_hz = 0;
};

measured measure(const wideband& wb, const hypothesis& h, const coding::tones& t, double start,
                 cfloat* z, cfloat* y) {
  const double spacing = static_cast<double>(samplerate) / wb.nsps;
  const auto& tw = twiddles();
  measured m;
  m.n0 = static_cast<std::int64_t>(std::floor(start / wb.decim));
  m.shift = start - static_cast<double>(m.n0 * wb.decim);
  // The band follows the signal's drift (see extractalong).
  m.centre_hz = extractalong(wb, h.freq_hz + 4 * spacing, h.drift_hz_per_s, m.n0, m.shift, z, y);
  m.offset_hz = h.freq_hz + 4 * spacing - m.centre_hz;
  mixdown(wb, z, m.offset_hz, h.drift_hz_per_s, m.n0, y);
  for (int j = 0; j < coding::nframe; ++j) {
    const std::int64_t b = m.n0 + std::int64_t{j} * perbaseband;
    const bool inside = b >= 0 && b + perbaseband <= wb.nvalid;
    for (int p = 0; p < pieces; ++p) {
      const int q = j * pieces + p;
      m.present[q] = inside;
      if (!inside) continue;
      cfloat acc{};
      for (int n = p * piecelength; n < (p + 1) * piecelength; ++n)
        acc += y[b + n] * tw[t[j]][n];
      m.c[q] = acc / static_cast<float>(piecelength);
    }
  }
  return m;
}

// The signal measured at m rebuilt in the mixed-down baseband, into out:
// each symbol's tone, its amplitude (of the whole symbol, or with `halves` of
// each half) moving linearly from one middle to the next (when that is
// inside the period); zero elsewhere.
void rebuild(const wideband& wb, const measured& m, const coding::tones& t, bool halves,
             cfloat* out) {
  const auto& tw = twiddles();
  const int per = halves ? pieces : 1;  // amplitudes per symbol
  const int len = perbaseband / per;
  std::array<cfloat, npieces> c{};
  for (int q = 0; q < coding::nframe * per; ++q) {
    const int k = pieces / per;
    for (int i = 0; i < k; ++i)
      c[q] += m.c[q * k + i] / static_cast<float>(k);
  }
  std::fill(out, out + wb.m, cfloat{});
  for (int j = 0; j < coding::nframe; ++j) {
    if (!m.present[j * pieces]) continue;
    const std::int64_t b = m.n0 + std::int64_t{j} * perbaseband;
    for (int n = 0; n < perbaseband; ++n) {
      const int q = j * per + n / len;
      const double u = (n % len + 0.5) / len - 0.5;  // from the middle, in amplitudes' lengths
      const int k = u < 0 ? q - 1 : q + 1;
      cfloat amp = c[q];
      if (k >= 0 && k < coding::nframe * per && m.present[k * (pieces / per)]) {
        const auto w = static_cast<float>(std::abs(u));
        amp = (1 - w) * c[q] + w * c[k];
      }
      out[b + n] = amp * std::conj(tw[t[j]][n]);
    }
  }
}

// The power of a - b over the period's baseband samples.
double difference(const wideband& wb, const cfloat* a, const cfloat* b) {
  double sum = 0;
  for (std::int64_t n = 0; n < wb.nvalid; ++n)
    sum += std::norm(a[n] - b[n]);
  return sum;
}

// What the signal rebuilt from whole symbols leaves of the baseband at a
// start of `start` samples.
double leftover(const wideband& wb, const hypothesis& h, const coding::tones& t, double start,
                cfloat* z, cfloat* y) {
  const measured m = measure(wb, h, t, start, z, y);
  rebuild(wb, m, t, false, z);
  return difference(wb, y, z);
}

}  // namespace

void subtract(wideband& wb, const hypothesis& h, const coding::tones& t, double noise, cfloat* z,
              cfloat* y) {
  const double spacing = static_cast<double>(samplerate) / wb.nsps;
  // refine's energy measure puts the start about half a baseband
  // sample late and within a sixty-fourth of a symbol; what is left is least
  // at the true start. So the start is tried on steps of a quarter baseband
  // sample from one baseband sample early to half a sample late, and placed
  // by a parabola through the least and its neighbours.
  const double step = wb.decim / 4.0;
  const auto start0 = static_cast<double>(h.start);
  constexpr int early = 4, late = 2;
  std::array<double, early + late + 1> r{};
  for (int k = -early; k <= late; ++k)
    r[k + early] = leftover(wb, h, t, start0 + k * step, z, y);
  const int best = static_cast<int>(std::min_element(r.begin() + 1, r.end() - 1) - r.begin());
  const double a = r[best - 1], b = r[best], c = r[best + 1];
  const double curve = a + c - 2 * b;
  const double frac = curve > 0 ? std::clamp((a - c) / (2 * curve), -0.5, 0.5) : 0.0;
  const measured m = measure(wb, h, t, start0 + (best - early + frac) * step, z, y);

  // Halves, when the signal fades within a symbol: their amplitudes take out
  // more of it, but also of the noise, about the noise's power per baseband
  // sample (noise / 16) for every amplitude more, and of the other signals in
  // the band. They are taken when they gain more than halvesmargin times that.
  rebuild(wb, m, t, false, z);
  const double whole = difference(wb, y, z);
  rebuild(wb, m, t, true, z);
  const double halves = difference(wb, y, z);
  const auto inside = static_cast<double>(std::count(m.present.begin(), m.present.end(), true));
  const bool byhalves = halves + halvesmargin * (inside / pieces) * noise / perbaseband < whole;
  if (!byhalves) rebuild(wb, m, t, false, z);

  // The rebuilt signal back in the baseband (the mixing undone), then in its
  // bins, taken out of wb's from the bands it came from.
  mixdown(wb, z, -m.offset_hz, -h.drift_hz_per_s, m.n0, y);
  removealong(wb, y, m.centre_hz, h.freq_hz + 4 * spacing, h.drift_hz_per_s, m.n0, m.shift, z);
}

}  // namespace vesk::search::detail
