// symbolsamples, periodsamples and periodminutes: the mode's periods and
// their lengths in samples.
#include "coding/periods.h"
#include "search/search.h"

namespace vesk::search {

int symbolsamples(int minutes) {
  return coding::samplespersymbol(minutes).value_or(0);
}

std::int64_t periodsamples(int minutes) {
  return coding::samplesperfile(minutes);
}

int periodminutes(std::int64_t n) {
  for (const coding::period& p : coding::periods)
    if (periodsamples(p.minutes) == n) return p.minutes;
  return 0;
}

}  // namespace vesk::search
