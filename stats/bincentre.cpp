// bincentre: the point of a curve a signal level belongs to.
#include <cmath>

#include "common/require.h"
#include "stats/stats.h"

namespace vesk::stats {

double bincentre(double level, double width) {
  require("bincentre", width > 0, "bin width not above 0 (in thousandths of a dB)",
          static_cast<long long>(width * 1000));
  const double centre = std::floor(level / width + 0.5) * width;
  return centre == 0 ? 0.0 : centre;  // never -0
}

}  // namespace vesk::stats
