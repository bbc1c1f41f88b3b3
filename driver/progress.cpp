#include <unistd.h>

#include <cstdio>
#include <string>

#include "driver/driver.h"
#include "driver/signals.h"

namespace vesk::driver {
namespace {

std::string clock(double seconds) {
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
    : nfiles_(nfiles),
      err_(err),
      shown_(nfiles > 0 && err != nullptr && isatty(fileno(err)) == 1),
      start_(std::chrono::steady_clock::now()) {}

progressline::~progressline() {
  clear();
}

void progressline::clear() {
  if (!visible_) return;
  std::fputs("\r\033[K", err_);
  std::fflush(err_);
  visible_ = false;
  showprogress(-1);
}

void progressline::update(std::int64_t working) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // A few updates a second at most, also when the line was cleared for other
  // output in between.
  if (drawn_ && now - last_ < std::chrono::milliseconds(250)) return;
  drawn_ = true;
  last_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const std::int64_t done = working - 1;
  std::string line = "vesksim: file " + std::to_string(working) + " of " + std::to_string(nfiles_) +
                     ", " + clock(elapsed) + " elapsed";
  if (done > 0)
    line += ", about " +
            clock(elapsed / static_cast<double>(done) * static_cast<double>(nfiles_ - done)) +
            " left";
  // Shown from before it is drawn, so that a signal meanwhile still erases it.
  visible_ = true;
  showprogress(fileno(err_));
  std::fprintf(err_, "\r%s\033[K", line.c_str());
  std::fflush(err_);
}

}  // namespace vesk::driver
