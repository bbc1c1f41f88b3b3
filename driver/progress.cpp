/*
 * Words the progress line from the time elapsed and the files finished, and draws it only when
 * line_ says one is due.
 */
#include <cstdio>
#include <string>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

std::string clock(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 shows as 1:00 and not 0:60.
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

}  // namespace

progressline::progressline(std::int64_t nfiles, std::FILE* err)
    : nfiles_(nfiles), line_(nfiles > 0 ? err : nullptr, progress::erase::after) {}

void progressline::update(std::int64_t working) {
  const std::optional<double> elapsed = line_.due();
  if (!elapsed) return;
  const std::int64_t done = working - 1;
  std::string line = "vesksim: file " + std::to_string(working) + " of " + std::to_string(nfiles_) +
                     ", " + clock(*elapsed) + " elapsed";
  // The mean time per finished file is applied to the rest: in file 4 of 10 after 30 seconds, 30 /
  // 3 * 7 gives 1:10. With none finished there is no mean, and the division would be by zero.
  if (done > 0)
    line += ", about " +
            clock(*elapsed / static_cast<double>(done) * static_cast<double>(nfiles_ - done)) +
            " left";
  line_.draw(line);
}

}  // namespace vesk::driver
