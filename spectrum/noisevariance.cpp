// noisevariance: the noise level of a period, from the parts of its spectrum
// that no signal occupies.
#include <cmath>

#include "spectrum/spectrum.h"

namespace vesk::spectrum {

double noisevariance(std::span<const float> x, std::span<const band> exclude) {
  constexpr int window = noisewindow;
  constexpr double margin = 10;  // Hz beside a signal: the Hann window's leakage
  const spectrogram s = stft(x, window, window / 2, 0, 100, 5900);
  if (s.ncolumns == 0) return 0;
  std::vector<bool> use(static_cast<std::size_t>(s.nbins), true);
  for (int b = 0; b < s.nbins; ++b)
    for (const band& e : exclude)
      if (s.frequency(b) >= e.lo - margin && s.frequency(b) <= e.hi + margin) use[b] = false;
  double sum = 0;
  std::int64_t n = 0;
  for (std::int64_t c = 0; c < s.ncolumns; ++c)
    for (int b = 0; b < s.nbins; ++b)
      if (use[b]) {
        sum += s.at(c, b);
        ++n;
      }
  return n == 0 ? 0 : sum / static_cast<double>(n);
}

}  // namespace vesk::spectrum
