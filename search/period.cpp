// symbolsamples, periodsamples, maxdrift and periodminutes: the mode's periods,
// their lengths in samples and the drift the search holds in each.
#include "coding/periods.h"
#include "search/search.h"

namespace vesk::search {

int symbolsamples(int minutes) {
  return coding::samplespersymbol(minutes).value_or(0);
}

std::int64_t periodsamples(int minutes) {
  return coding::samplesperfile(minutes);
}

double maxdrift(int minutes) {
  const int nsps = symbolsamples(minutes);
  if (nsps == 0) return 0;
  const double spacing = static_cast<double>(samplerate) / nsps;  // Hz
  const double symbol = static_cast<double>(nsps) / samplerate;   // s
  return 60 * spacing / 4 / symbol;
}

int periodminutes(std::int64_t n) {
  for (const coding::period& p : coding::periods)
    if (periodsamples(p.minutes) == n) return p.minutes;
  return 0;
}

}  // namespace vesk::search
