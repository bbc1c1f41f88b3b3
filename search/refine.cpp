// refine: the best start, frequency and drift near a candidate. The coarse
// grid leaves the start within an eighth of a symbol and the frequency within
// a quarter spacing; the fine grid steps a thirty-second of a symbol (whole
// baseband samples, and the baseband taken half a sample later) and an eighth
// of a spacing, a little beyond the coarse cell either way, and, when drift is
// searched, a whole coarse drift step either way in half steps: a candidate's
// drift may lie a step off (a driftless signal's found at one step), and with
// half a step either way the drift search cost a sweep of driftless signals
// near the 50 % point 11 of its 307 decodes; with the whole step 6. Each
// point is judged by the energy it collects: tone 0 at the sync symbols and
// the strongest data tone elsewhere, each against the mean of the other tones there. The baseband
// follows the candidate's drift (see extractalong), so a signal that drifts
// by many tone spacings over its length stays inside it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "search/internal.h"

namespace vesk::search::detail {
namespace {

double collected(const tonepowers& tp) {
  double sum = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (!tp.present[j]) continue;
    const auto& p = tp.e[j];
    double total = 0;
    for (double v : p)
      total += v;
    const double sel = coding::isync[j] != 0 ? p[0] : *std::max_element(p.begin() + 1, p.end());
    sum += sel - (total - sel) / (ntones - 1);
  }
  return sum;
}

}  // namespace

hypothesis refine(const wideband& wb, const candidate& c, const searchparams& p, cfloat* z,
                  cfloat* y, tonepowers& tp) {
  const double spacing = static_cast<double>(samplerate) / wb.nsps;
  const double length = coding::nframe * static_cast<double>(wb.nsps) / samplerate;
  const bool drifting = p.drifthi > p.driftlo;
  const double driftstep = spacing / 2 / length;  // Hz/s: half a spacing over the signal
  const auto n0c = static_cast<std::int64_t>(std::floor(static_cast<double>(c.start) / wb.decim));

  hypothesis best;
  double bestmetric = -INFINITY;
  std::vector<tonepowers> starts(7);  // n0c - 3 .. n0c + 3
  for (int half = 0; half < 2; ++half) {
    const double shift = half * 0.5 * wb.decim;
    const double fc = extractalong(wb, c.freq_hz + 4 * spacing, c.drift_hz_per_s, n0c, shift, z, y);
    for (int q = drifting ? -2 : 0; q <= (drifting ? 2 : 0); ++q) {
      double r = c.drift_hz_per_s + q * driftstep / 2;
      // The candidates' drift grid and this one are the same up to rounding:
      // a drift that rounding alone keeps from 0 is 0 (not -0.000 Hz/min).
      if (std::abs(r) < 1e-9 * driftstep) r = 0;
      r = std::clamp(r, p.driftlo / 60, p.drifthi / 60);
      for (int df = -3; df <= 3; ++df) {
        const double f = c.freq_hz + df * spacing / 8;
        mixdown(wb, z, f + 4 * spacing - fc, r, n0c, y);
        powersfrom(wb, y, n0c - 3, static_cast<int>(starts.size()), starts.data());
        for (std::int64_t n0 = n0c - 3; n0 <= n0c + 3; ++n0) {
          const double m = collected(starts[static_cast<std::size_t>(n0 - (n0c - 3))]);
          if (m > bestmetric) {
            bestmetric = m;
            best = {f, r, n0 * wb.decim + static_cast<std::int64_t>(shift), n0, shift};
          }
        }
      }
    }
  }
  const double fc =
      extractalong(wb, best.freq_hz + 4 * spacing, best.drift_hz_per_s, best.n0, best.shift, z, y);
  mixdown(wb, z, best.freq_hz + 4 * spacing - fc, best.drift_hz_per_s, best.n0, y);
  powersat(wb, y, best.n0, tp);
  return best;
}

}  // namespace vesk::search::detail
