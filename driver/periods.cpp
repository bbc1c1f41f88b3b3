// Checks of the period table against the run's layout.
#include "driver/periods.h"

#include "coding/coding.h"
#include "driver/driver.h"

namespace vesk::driver {

// Every period holds its whole signal: one second of noise, then 85 symbols.
static_assert([] {
  for (const period& p : periods)
    if (signalstart + std::int64_t{coding::nframe} * p.nsps > samplesperfile(p.minutes))
      return false;
  return true;
}());
static_assert(samplesperfile(2) == 1368000 && periods[1].nsps == 15360);

}  // namespace vesk::driver
