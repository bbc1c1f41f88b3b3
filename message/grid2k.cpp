// `grid2k`, the prefix/suffix table code of a polar-band locator.
#include <cmath>

#include "message/message.h"

namespace vesk::message {

void grid2k(const loctext& grid, std::int32_t& tablecode) {
  float westlon = 0, northlat = 0;
  grid2deg(grid, westlon, northlat);
  // Nearest integer, halves away from zero. grid2deg of any six bytes stays
  // within a few thousand degrees, so the conversion is always defined.
  const long lon = std::lround(westlon);
  const long lat = std::lround(northlat);
  // Five codes to each 2-degree column, one to each degree from 85 north;
  // integer division truncates toward zero.
  tablecode = lat >= 85 ? static_cast<std::int32_t>((5 * (lon + 179)) / 2 + lat - 84) : 0;
}

}  // namespace vesk::message
