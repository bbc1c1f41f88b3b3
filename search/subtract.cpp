// subtract: takes a decoded transmission out of the period, so that a search
// after it sees the weaker signals it covered. With its tones known, the
// signal in the mixed-down baseband is, at each symbol, one tone times a
// complex amplitude, and with continuous phase and a tone spacing of one over
// the symbol that amplitude runs on from symbol to symbol; it changes only as
// the channel fades or as the frequency is a little off. So the amplitude
// measured at each symbol is taken linearly from one symbol's middle to the
// next. What limits the cancellation is the start: a tone boundary a
// hundredth of a symbol off leaves a few per cent of the power at every
// change of tone, so the start is first refined, by the energy the symbols
// collect on their own tones, to a small fraction of refine's step.
#include <algorithm>
#include <cmath>

#include "search/internal.h"

namespace vesk::search::detail {
namespace {

// Each symbol's complex amplitude on its own tone (per baseband sample) for
// a start of `start` samples; z and y then hold the baseband and its
// mixed-down form, and the returned values say where they came from.
struct measured {
  std::array<cfloat, coding::nframe> c{};
  std::array<bool, coding::nframe> present{};
  double energy = 0;  // sum of |c|^2
  std::int64_t n0 = 0;
  double offsethz = 0;
  double shift = 0;
  double centrehz = 0;
};

measured measure(const wideband& wb, const hypothesis& h, const coding::tones& t, double start,
                 cfloat* z, cfloat* y) {
  const double spacing = static_cast<double>(samplerate) / wb.nsps;
  const auto& tw = twiddles();
  measured m;
  m.n0 = static_cast<std::int64_t>(std::floor(start / wb.decim));
  m.shift = start - static_cast<double>(m.n0 * wb.decim);
  // The band is taken around the signal's middle, where a drifting signal
  // is halfway through its drift, so that it stays inside for longer.
  const double middle = coding::nframe * static_cast<double>(wb.nsps) / samplerate / 2;
  m.centrehz = extract(wb, h.freqhz + 4 * spacing + h.drifthzpers * middle, m.shift, z);
  m.offsethz = h.freqhz + 4 * spacing - m.centrehz;
  mixdown(wb, z, m.offsethz, h.drifthzpers, m.n0, y);
  for (int j = 0; j < coding::nframe; ++j) {
    const std::int64_t b = m.n0 + std::int64_t{j} * perbaseband;
    m.present[j] = b >= 0 && b + perbaseband <= wb.nvalid;
    if (!m.present[j]) continue;
    cfloat acc{};
    for (int n = 0; n < perbaseband; ++n)
      acc += y[b + n] * tw[t[j]][n];
    m.c[j] = acc / static_cast<float>(perbaseband);
    m.energy += std::norm(m.c[j]);
  }
  return m;
}

// The signal measured at m rebuilt in the mixed-down baseband, into out:
// each symbol's tone, its amplitude moving linearly from the symbol's middle
// to its neighbours' (when they are inside the period); zero elsewhere.
void rebuild(const wideband& wb, const measured& m, const coding::tones& t, cfloat* out) {
  const auto& tw = twiddles();
  std::fill(out, out + wb.m, cfloat{});
  for (int j = 0; j < coding::nframe; ++j) {
    if (!m.present[j]) continue;
    const std::int64_t b = m.n0 + std::int64_t{j} * perbaseband;
    for (int n = 0; n < perbaseband; ++n) {
      const double u = (n + 0.5) / perbaseband - 0.5;  // from the middle, in symbols
      const int k = u < 0 ? j - 1 : j + 1;
      cfloat amp = m.c[j];
      if (k >= 0 && k < coding::nframe && m.present[k]) {
        const auto w = static_cast<float>(std::abs(u));
        amp = (1 - w) * m.c[j] + w * m.c[k];
      }
      out[b + n] = amp * std::conj(tw[t[j]][n]);
    }
  }
}

// What the rebuilt signal leaves of the baseband at a start of `start`
// samples: the power of y less the rebuilt signal, over the period.
double leftover(const wideband& wb, const hypothesis& h, const coding::tones& t, double start,
                cfloat* z, cfloat* y) {
  const measured m = measure(wb, h, t, start, z, y);
  rebuild(wb, m, t, z);
  double sum = 0;
  for (std::int64_t n = 0; n < wb.nvalid; ++n)
    sum += std::norm(y[n] - z[n]);
  return sum;
}

}  // namespace

void subtract(wideband& wb, const hypothesis& h, const coding::tones& t, cfloat* z, cfloat* y) {
  // refine's energy measure puts the start about a third of a baseband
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

  // The rebuilt signal back in the baseband (the mixing undone), then in its
  // bins, taken out of wb's.
  rebuild(wb, m, t, z);
  mixdown(wb, z, -m.offsethz, -h.drifthzpers, m.n0, y);
  std::fill(y + wb.nvalid, y + wb.m, cfloat{});
  forwarddft(wb.m, y);
  const auto centre = static_cast<std::int64_t>(std::llround(m.centrehz / wb.binhz()));
  const std::int64_t top = wb.nfft / 2;
  const double turn = 2 * M_PI * m.shift / static_cast<double>(wb.nfft);
  const auto scale = static_cast<float>(1.0 / wb.m);
  for (int i = -wb.m / 2; i < wb.m - wb.m / 2; ++i) {
    const std::int64_t bin = centre + i;
    if (bin < 0 || bin > top) continue;
    cfloat v = y[(i + wb.m) % wb.m] * scale;
    if (m.shift != 0)
      v *= cfloat(static_cast<float>(std::cos(turn * i)), static_cast<float>(-std::sin(turn * i)));
    wb.bins[static_cast<std::size_t>(bin)] -= v;
  }
}

}  // namespace vesk::search::detail
