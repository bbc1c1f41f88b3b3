#include "vesk/progress.h"

#include <unistd.h>

#include "outfile/outfile.h"

namespace vesk::cli {

progress::progress(std::int64_t total, std::string what, std::FILE* err)
    : total_(total),
      what_(std::move(what)),
      err_(err),
      shown_(isatty(fileno(err)) == 1),
      start_(std::chrono::steady_clock::now()),
      last_(start_ - std::chrono::seconds(1)) {}

progress::progress(std::string_view command, std::int64_t total, std::string what, std::FILE* err)
    : progress(total, std::move(what), err) {
  prefix_.assign(command).append(": ");
}

progress::~progress() {
  clear();
}

void progress::update(std::int64_t done) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(250)) return;
  last_ = now;
  const double secs = std::chrono::duration<double>(now - start_).count();
  const double rate = secs > 0 ? static_cast<double>(done) / secs : 0;
  char left[32] = "";
  if (rate > 0 && done < total_)
    std::snprintf(left, sizeof left, ", %.0f s left", static_cast<double>(total_ - done) / rate);
  // Marked before it is written, so that a signal in between still erases it.
  if (err_ == stderr) outfile::showingline(true);
  visible_ = true;
  std::fprintf(err_, "\r\033[K%s%lld of %lld %s, %.1f %s/s%s", prefix_.c_str(),
               static_cast<long long>(done), static_cast<long long>(total_), what_.c_str(), rate,
               what_.c_str(), left);
  std::fflush(err_);
}

void progress::clear() {
  if (!visible_) return;
  std::fputs("\r\033[K", err_);
  std::fflush(err_);
  visible_ = false;
  if (err_ == stderr) outfile::showingline(false);
}

}  // namespace vesk::cli
