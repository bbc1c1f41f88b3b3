// smooth: a moving average of the spectra along time.
#include <algorithm>

#include "common/require.h"
#include "spectrum/spectrum.h"

namespace vesk::spectrum {

spectrogram smooth(const spectrogram& s, int n) {
  require("smooth", n >= 1, "an average of fewer than one spectrum: n", n);
  spectrogram out = s;
  // An even n takes its extra spectrum from the later side: n = 4 averages c - 1 to c + 2, while n
  // = 3 averages c - 1 to c + 1.
  const std::int64_t before = (n - 1) / 2, after = n / 2;
  std::vector<double> sum(static_cast<std::size_t>(s.nbins));
  for (std::int64_t c = 0; c < s.ncolumns; ++c) {
    const std::int64_t lo = std::max<std::int64_t>(0, c - before);
    const std::int64_t hi = std::min<std::int64_t>(s.ncolumns - 1, c + after);
    std::fill(sum.begin(), sum.end(), 0.0);
    for (std::int64_t k = lo; k <= hi; ++k)
      for (int b = 0; b < s.nbins; ++b)
        sum[static_cast<std::size_t>(b)] += s.at(k, b);
    // The divisor is the count really summed, so the ends are not dimmed: with n = 4, column 0
    // divides by 3.
    for (int b = 0; b < s.nbins; ++b)
      out.power[static_cast<std::size_t>(c * s.nbins + b)] =
          static_cast<float>(sum[static_cast<std::size_t>(b)] / static_cast<double>(hi - lo + 1));
  }
  return out;
}

}  // namespace vesk::spectrum
