/*
 * Names file k by the time elapsed before it, hours not wrapping at 24.
 */
#include <cstdio>

#include "samples/names.h"

namespace vesk::samples {

std::string vesksimname(std::int64_t k, std::int32_t minutes) {
  const std::int64_t t = (k - 1) * minutes;
  const std::int64_t hh = t / 60;
  const std::int64_t mm = t % 60;
  char buf[32];
  // The hour has two digits: k = 3001 at 2 minutes reaches hour 100, giving 000000_**00.wav.
  if (hh >= 0 && hh < 100)
    std::snprintf(buf, sizeof buf, "000000_%02d%02d.wav", static_cast<int>(hh),
                  static_cast<int>(mm));
  else
    std::snprintf(buf, sizeof buf, "000000_**%02d.wav", static_cast<int>(mm));
  return buf;
}

}  // namespace vesk::samples
