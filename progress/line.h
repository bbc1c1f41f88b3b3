// A line that rewrites itself on a terminal to show the progress of a long
// run, for both programs: drawn only when its stream is a terminal, at most
// four times a second, erased before other output, at the end and (through
// signals::showingline) when an ending signal ends the run. The text is the
// caller's.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

namespace vesk::progress {

// Where a redrawn line clears what is left of the one before: before its text
// ("\r\033[K" TEXT, vesk's lines) or after it ("\r" TEXT "\033[K",
// vesksim's).
enum class erase { before, after };

class line {
 public:
  // On `err` when it is a terminal; nowhere when it is none or nullptr.
  line(std::FILE* err, erase how);
  ~line();
  line(const line&) = delete;
  line& operator=(const line&) = delete;

  // When a redraw is due (the line is shown, and has never been drawn or not
  // in the last 250 ms), the seconds since the line was made, and the redraw
  // is expected to follow; else nothing.
  std::optional<double> due();
  // Draws `text` in place of the line before.
  void draw(std::string_view text);
  // Erases the line, if it is shown, before other output.
  void clear();

 private:
  std::FILE* err_;
  erase how_;
  bool shown_;
  bool visible_ = false;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace vesk::progress
