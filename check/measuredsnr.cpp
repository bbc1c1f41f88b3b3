// measuredsnr: a signal's level from the energy of its symbols, wherever
// fading has spread it about the sent tones.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "check/check.h"

namespace vesk::check {
namespace {

constexpr int leakagebins = 6;  // beyond the Doppler spread, on either side

}  // namespace

double measuredsnr(std::span<const float> x, const demod::placement& p,
                   const demod::toneenergies& te, const signal& s, std::span<const signal> infile,
                   double v) {
  const double spacing = static_cast<double>(demod::samplerate) / p.nsps;
  const int reach = s.doppler_hz > 0
                        ? static_cast<int>(std::ceil(1.5 * s.doppler_hz / spacing)) + leakagebins
                        : 0;
  // The bins (counted in tones from tone 0) that stay clear of the middle of
  // the gap to every other band, while the signal drifts.
  int lo = -reach, hi = demod::ntones - 1 + reach;
  if (reach > 0) {
    const spectrum::band own = signalband(s, p.nsps);
    for (const signal& o : infile) {
      if (&o == &s) continue;
      const spectrum::band b = signalband(o, p.nsps);
      if (b.lo > own.hi)
        hi = std::min(hi, static_cast<int>(std::floor(((own.hi + b.lo) / 2 - own.hi) / spacing)) +
                              demod::ntones - 1);
      else if (b.hi < own.lo)
        lo = std::max(lo, static_cast<int>(std::ceil(((b.hi + own.lo) / 2 - own.lo) / spacing)));
    }
  }
  // The energies of the bins lo..hi in every symbol, nine at a time.
  const int first = lo >= 0 ? 0 : -((-lo + demod::ntones - 1) / demod::ntones) * demod::ntones;
  std::vector<demod::toneenergies> blocks;
  for (int b = first; b <= hi; b += demod::ntones) {
    if (b == 0) {
      blocks.push_back(te);
      continue;
    }
    demod::placement q = p;
    q.freq_hz = p.freq_hz + b * spacing;
    blocks.push_back(demod::energies(x, q));
  }
  double sum = 0;
  std::int64_t bins = 0;
  int n = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (!te.present[j]) continue;
    ++n;
    const int t = s.tones[j];
    for (int k = std::max(lo, t - reach); k <= std::min(hi, t + reach); ++k) {
      const int at = k - first;
      sum += blocks[static_cast<std::size_t>(at / demod::ntones)].e[j][at % demod::ntones];
      ++bins;
    }
  }
  const double ns = p.nsps;
  const double beyond = n > 0 ? (sum - static_cast<double>(bins) * ns * v) / n : 0;
  if (!(beyond > 0)) return std::numeric_limits<double>::quiet_NaN();
  if (!(v > 0)) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(4 * beyond / (ns * ns * v));
}

}  // namespace vesk::check
