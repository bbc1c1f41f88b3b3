// maxdrift: the drift the search holds in each period.
#include "coding/periods.h"
#include "search/search.h"

namespace vesk::search {

double maxdrift(int minutes) {
  const int nsps = coding::samplespersymbol(minutes).value_or(0);
  if (nsps == 0) return 0;
  const double spacing = static_cast<double>(samplerate) / nsps;  // Hz
  const double symbol = static_cast<double>(nsps) / samplerate;   // s
  return 60 * spacing / 4 / symbol;
}

}  // namespace vesk::search
