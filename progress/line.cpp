#include "progress/line.h"

#include <unistd.h>

#include "signals/signals.h"

namespace vesk::progress {

line::line(std::FILE* err, erase how)
    : err_(err),
      how_(how),
      shown_(err != nullptr && isatty(fileno(err)) == 1),
      start_(std::chrono::steady_clock::now()) {}

line::~line() {
  clear();
}

std::optional<double> line::due() {
  if (!shown_) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  // A few redraws a second at most, also when the line was cleared for other
  // output in between.
  if (drawn_ && now - last_ < std::chrono::milliseconds(250)) return std::nullopt;
  drawn_ = true;
  last_ = now;
  return std::chrono::duration<double>(now - start_).count();
}

void line::draw(std::string_view text) {
  if (!shown_) return;
  // Marked before it is drawn, so that a signal in between still erases it.
  visible_ = true;
  signals::showingline(fileno(err_));
  const int n = static_cast<int>(text.size());
  if (how_ == erase::before)
    std::fprintf(err_, "\r\033[K%.*s", n, text.data());
  else
    std::fprintf(err_, "\r%.*s\033[K", n, text.data());
  std::fflush(err_);
}

void line::clear() {
  if (!visible_) return;
  std::fputs("\r\033[K", err_);
  std::fflush(err_);
  visible_ = false;
  signals::showingline(-1);
}

}  // namespace vesk::progress
