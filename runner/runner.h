// Running a receiver that is not part of vesk: a command line the user
// wrote, run by /bin/sh with the places of its inputs and output filled in
// as quoted words, each run in a process group of its own with a time
// limit, and the decodes it prints read by a regular expression.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "score/score.h"

namespace vesk::runner {

// A failure to set up or read a run; what() is one line.
class error : public std::runtime_error {
 public:
  explicit error(const std::string& line) : std::runtime_error(line) {}
};

// ---- The command line -----------------------------------------------------------

// `text` as one word of /bin/sh: in single quotes, each ' written '\''.
// Blanks, quotes, $, backquotes and newlines stand for themselves.
std::string shellquote(std::string_view text);

// The placeholders a command may hold.
inline constexpr const char* placeholders[] = {"{files}", "{dir}", "{out}", "{file}"};

// `command` with each placeholder named in `values` ("{dir}" and so on)
// replaced by its value, shell-quoted, in one pass: a value is never read
// for placeholders again. Other braces are left as they are.
std::string expand(std::string_view command, const std::map<std::string, std::string>& values);

// Whether `command` holds the placeholder `name` ("{file}").
bool holds(std::string_view command, std::string_view name);

// ---- Running --------------------------------------------------------------------

// How one run ended.
struct ended {
  bool started = false;
  int status = -1;         // the exit status when it exited
  int signal = 0;          // the signal that ended it, else 0
  bool timedout = false;   // killed when it exceeded the time limit
  bool cancelled = false;  // killed because another run failed or a stop was asked for
  std::string out;         // its standard output, when kept
  std::string err;         // the end of its standard error (its last 8 KiB)
  double seconds = 0;      // from start to end
  bool failed() const { return started && !cancelled && (timedout || signal != 0 || status != 0); }
};

// Runs each command by /bin/sh -c, in order, up to `jobs` at once, each in
// a process group of its own with standard input from /dev/null. A run
// still going after `timeout_s` seconds (0: no limit) has its group killed;
// whatever a run leaves behind in its group when it ends is killed too.
// When a run fails, or `stop` returns true, the runs under way are killed
// (cancelled) and no more are started. `keepout` keeps each standard
// output, else it is read and dropped. Throws error when a process cannot
// be made.
std::vector<ended> runall(const std::vector<std::string>& commands, int jobs, double timeout_s,
                          bool keepout, const std::function<bool()>& stop);

// The last `lines` lines of `text`, each indented by two blanks, shown as
// printable() shows them with tabs kept.
std::string lastlines(std::string_view text, int lines);

// ---- Reading its output ---------------------------------------------------------

// A regular expression (PCRE2) with named groups file, message, freq_hz and
// dt_s, matched against whole lines of a receiver's standard output.
class pattern {
 public:
  // Throws error naming the place of a syntax error (the characters before
  // it), or a missing group
  // message, or file when `needfile`.
  pattern(const std::string& regex, bool needfile);
  ~pattern();
  pattern(const pattern&) = delete;
  pattern& operator=(const pattern&) = delete;

  // The decodes of `text`, one a non-blank line; a decode without a file
  // group takes `file`. Throws error naming the line (from 1) that the
  // pattern does not match as a whole, or whose freq_hz or dt_s is not a
  // number.
  std::vector<score::decode> read(std::string_view text, const std::string& file) const;

 private:
  struct impl;
  std::unique_ptr<impl> p_;
};

// ---- The receiver's folder ------------------------------------------------------

// A temporary folder for a receiver, away from the corpus: samples/ holds
// the sample files only (hard links, or copies where a link cannot be
// made), files.txt lists their paths one a line, and out/ is where its
// decode lists go. Removed with everything in it when destroyed.
class samplefolder {
 public:
  // Throws error naming the file that cannot be linked or copied.
  samplefolder(const std::string& corpusdir, const std::vector<std::string>& names);
  ~samplefolder();
  samplefolder(const samplefolder&) = delete;
  samplefolder& operator=(const samplefolder&) = delete;

  std::string dir() const { return root_ + "/samples"; }
  std::string files() const { return root_ + "/files.txt"; }
  std::string sample(const std::string& name) const { return dir() + "/" + name; }
  // The decode list of the whole run, or of sample file k (from 0).
  std::string out() const { return root_ + "/out/decodes.csv"; }
  std::string out(std::size_t k) const;

 private:
  std::string root_;
};

}  // namespace vesk::runner
