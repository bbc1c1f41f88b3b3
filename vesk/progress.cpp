/*
 * Draws a long command's progress line from the number of units done, working out the rate and the
 * time left only when the line says a redraw is due.
 */
#include "vesk/progress.h"

namespace vesk::cli {

progress::progress(std::int64_t total, std::string what, std::string command, std::FILE* err)
    : total_(total),
      what_(std::move(what)),
      command_(std::move(command)),
      line_(err, vesk::progress::erase::before) {}

void progress::update(std::int64_t done) {
  const std::optional<double> secs = line_.due();
  if (!secs) return;
  const double rate = *secs > 0 ? static_cast<double>(done) / *secs : 0;
  char left[32] = "";
  // 40 of 100 done in 3.2 s is 12.5 a second, and 60 / 12.5 = 4.8 is shown as 5 s left.
  if (rate > 0 && done < total_)
    std::snprintf(left, sizeof left, ", %.0f s left", static_cast<double>(total_ - done) / rate);
  char text[512];
  std::snprintf(text, sizeof text, "%s: %lld of %lld %s, %.1f %s/s%s", command_.c_str(),
                static_cast<long long>(done), static_cast<long long>(total_), what_.c_str(), rate,
                what_.c_str(), left);
  line_.draw(text);
}

}  // namespace vesk::cli
