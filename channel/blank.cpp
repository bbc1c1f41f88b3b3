/*
 * Zeroes bursts in place, judging each sample against a running mean of the magnitudes that
 * blanked samples leave unchanged.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "channel/channel.h"

namespace vesk::channel {

std::int64_t blank(std::span<float> dat) {
  if (dat.empty()) return 0;
  const std::size_t head = std::min<std::size_t>(dat.size(), 2048);
  std::vector<double> mag(head);
  for (std::size_t i = 0; i < head; ++i)
    mag[i] = std::abs(static_cast<double>(dat[i]));
  std::nth_element(mag.begin(), mag.begin() + static_cast<std::ptrdiff_t>(head / 2), mag.end());
  double m = mag[head / 2];
  // Starts at the full hold, so that nothing is blanked before the first loud sample.
  std::int64_t quiet = blankerhold;  // samples in a row below the threshold
  std::int64_t blanked = 0;
  for (float& x : dat) {
    const double a = std::abs(static_cast<double>(x));
    if (a > blankerfactor * m) quiet = 0;
    // A lone loud sample zeroes itself and the next 23.
    if (quiet < blankerhold) {
      ++quiet;
      x = 0;
      ++blanked;
    } else {
      m += (a - m) / blankerspan;
    }
  }
  return blanked;
}

}  // namespace vesk::channel
