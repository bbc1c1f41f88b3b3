// bincentre: the point of a curve a signal level belongs to.
#include <algorithm>
#include <cmath>

#include "common/require.h"
#include "stats/stats.h"

namespace vesk::stats {
namespace {

// A value in thousandths for a failure's message, held within what a long
// long holds (and 0 for a value that is not a number).
long long thousandths(double v) {
  return std::isnan(v) ? 0 : static_cast<long long>(std::clamp(v * 1000, -1e18, 1e18));
}

}  // namespace

double bincentre(double level, double width) {
  if (!(width >= minbin_db && width <= maxbin_db && std::isfinite(level)))
    requirefailed("bincentre",
                  "bin width outside 0.001..100 dB or a level that is not a finite number "
                  "(thousandths of a dB: width, level)",
                  thousandths(width), thousandths(level));
  const double centre = std::floor(level / width + 0.5) * width;
  return centre == 0 ? 0.0 : centre;  // never -0
}

}  // namespace vesk::stats
