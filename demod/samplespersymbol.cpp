// samplespersymbol: the symbol length of each period.
#include "demod/demod.h"

namespace vesk::demod {

std::optional<int> samplespersymbol(int minutes) {
  switch (minutes) {
    case 1:
      return 6912;
    case 2:
      return 15360;
    case 5:
      return 40960;
    case 10:
      return 82944;
    case 30:
      return 252000;
    default:
      return std::nullopt;
  }
}

}  // namespace vesk::demod
