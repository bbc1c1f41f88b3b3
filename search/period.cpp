// symbolsamples, periodsamples and periodminutes: the periods of the mode and
// their lengths in samples.
#include <array>

#include "search/search.h"

namespace vesk::search {
namespace {

struct period {
  int minutes;
  int nsps;
};
constexpr std::array<period, 5> periods{
    {{1, 6912}, {2, 15360}, {5, 40960}, {10, 82944}, {30, 252000}}};

}  // namespace

int symbolsamples(int minutes) {
  for (const period& p : periods)
    if (p.minutes == minutes) return p.nsps;
  return 0;
}

std::int64_t periodsamples(int minutes) {
  return (60 * std::int64_t{minutes} - 6) * samplerate;
}

int periodminutes(std::int64_t n) {
  for (const period& p : periods)
    if (periodsamples(p.minutes) == n) return p.minutes;
  return 0;
}

}  // namespace vesk::search
