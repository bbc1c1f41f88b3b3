// noisevariance: the noise level of a period, from the parts of its spectrum
// that no signal occupies.
#include <algorithm>
#include <cmath>

#include "spectrum/spectrum.h"

namespace vesk::spectrum {
namespace {

constexpr double margin = 10;  // Hz beside a band: the Hann window's leakage

// Marks false in `use` the bins of s within `margin` of lo..hi.
void leaveout(const spectrogram& s, double lo, double hi, std::vector<bool>& use) {
  // From a bin below the first one in the band (the frequencies rise with b).
  const double below = std::floor((lo - margin) / s.binhz()) - s.lobin - 1;
  int b = static_cast<int>(std::clamp(below, 0.0, static_cast<double>(s.nbins)));
  while (b < s.nbins && s.frequency(b) < lo - margin)
    ++b;
  for (; b < s.nbins && s.frequency(b) <= hi + margin; ++b)
    use[static_cast<std::size_t>(b)] = false;
}

}  // namespace

double noisevariance(std::span<const float> x, std::span<const band> exclude) {
  constexpr int window = noisewindow;
  const spectrogram s = stft(x, window, window / 2, 0, 100, 5900);
  if (s.ncolumns == 0) return 0;
  std::vector<bool> use(static_cast<std::size_t>(s.nbins), true);
  std::vector<band> timed;
  for (const band& e : exclude)
    if (e.timed())
      timed.push_back(e);
    else
      leaveout(s, e.lo, e.hi, use);
  std::vector<bool> here;
  double sum = 0;
  std::int64_t n = 0;
  for (std::int64_t c = 0; c < s.ncolumns; ++c) {
    const std::vector<bool>* u = &use;
    if (!timed.empty()) {
      // The timed bands that sound during this spectrum's stretch, where
      // they are then.
      here = use;
      const double t0 = static_cast<double>(s.first + c * s.hop) / samplerate;
      const double t1 = t0 + static_cast<double>(window) / samplerate;
      for (const band& e : timed) {
        if (!(t0 < e.to && t1 > e.from)) continue;
        const double a = e.drift * (std::max(t0, e.from) - e.from) / 60;
        const double b = e.drift * (std::min(t1, e.to) - e.from) / 60;
        leaveout(s, e.lo + std::min(a, b), e.hi + std::max(a, b), here);
      }
      u = &here;
    }
    for (int b = 0; b < s.nbins; ++b)
      if ((*u)[static_cast<std::size_t>(b)]) {
        sum += s.at(c, b);
        ++n;
      }
  }
  return n == 0 ? 0 : sum / static_cast<double>(n);
}

}  // namespace vesk::spectrum
