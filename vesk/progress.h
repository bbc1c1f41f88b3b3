// The progress of a long command on standard error: one line that rewrites
// itself ("vesk check: 40 of 100 files, 12.5 files/s, 5 s left": the
// command, done of all, rate, time left), only when standard error is a
// terminal, at most four times a second, erased at the end (see
// progress::line).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "progress/line.h"

namespace vesk::cli {

class progress {
 public:
  // `what` names the units ("files"), `command` the command ("vesk check");
  // `err` is where the line goes.
  progress(std::int64_t total, std::string what, std::string command, std::FILE* err = stderr);

  void update(std::int64_t done);
  void clear() { line_.clear(); }

 private:
  std::int64_t total_;
  std::string what_;
  std::string command_;
  vesk::progress::line line_;
};

}  // namespace vesk::cli
