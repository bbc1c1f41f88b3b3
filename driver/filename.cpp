#include <cstdio>

#include "driver/driver.h"

namespace vesk::driver {

std::string filename(std::int64_t k, std::int32_t minutes) {
  // Start minute of file k, counted from the start of the run.
  const std::int64_t t = (k - 1) * minutes;
  const std::int64_t hh = t / 60;
  const std::int64_t mm = t % 60;
  char buf[32];
  if (hh >= 0 && hh < 100)
    std::snprintf(buf, sizeof buf, "000000_%02d%02d.wav", static_cast<int>(hh),
                  static_cast<int>(mm));
  else
    std::snprintf(buf, sizeof buf, "000000_**%02d.wav", static_cast<int>(mm));
  return buf;
}

}  // namespace vesk::driver
