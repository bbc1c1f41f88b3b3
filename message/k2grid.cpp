// `k2grid`, the polar-band locator of a prefix/suffix table code.
#include "message/message.h"

namespace vesk::message {

// `tablecode` >= 1 (the table codes of getpfx2 are 1..900). Computed in 64 bits so
// that no value of the argument can overflow.
void k2grid(std::int32_t tablecode, loctext& grid) {
  const std::int64_t k = tablecode;
  // Five codes to each 2-degree column; the second callsign's codes lie 180
  // degrees of longitude from the first's.
  std::int64_t lon = 2 * (((k - 1) / 5) % 90) - 179;
  if (k > 450) lon += 180;
  const std::int64_t lat = ((k - 1) % 5) + 85;
  deg2grid(static_cast<float>(lon), static_cast<float>(lat), grid);
}

}  // namespace vesk::message
