// binnoise: the mean power of a bin of noise in a spectrogram.
#include <algorithm>
#include <cmath>

#include "spectrum/spectrum.h"

namespace vesk::spectrum {

double binnoise(const spectrogram& s) {
  // The median bin over the spectrogram, as the mean of a bin of Gaussian
  // noise is its median / ln 2, and the signals cover too few bins to move
  // the median far.
  std::vector<float> sorted = s.power;
  if (sorted.empty()) return 0;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                   sorted.end());
  return sorted[sorted.size() / 2] / std::log(2.0);
}

}  // namespace vesk::spectrum
