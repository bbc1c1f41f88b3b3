// The vesk program: a test bench for VESK receivers. Each command lives in a
// file of its own and is added to the program by its registration function;
// main() adds them all and hands over to run().
//
// Errors. A command reports a bad command line (an option or value that
// cannot be used) by throwing usageerror, before it writes anything, and a
// failure while it works by throwing failure; run() prints the line on
// standard error as "vesk COMMAND: LINE" and returns the status.
#pragma once

#include <CLI/CLI.hpp>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::cli {

inline constexpr int exit_ok = 0;       // done, or --help / --version
inline constexpr int exit_failure = 1;  // failed while working (files, input)
inline constexpr int exit_usage = 2;    // a bad option or value; nothing written
inline constexpr int exit_worse = 3;    // vesk compare --fail-if-worse: B is worse than A
// A run ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE ends by that signal
// (status 128 + signal), having removed its temporary files (and vesk curve
// its corpora).

// The version, from the project's version in CMake.
std::string_view version();

// A failure while working: one line, and exit_failure.
class failure : public std::runtime_error {
 public:
  explicit failure(const std::string& line) : std::runtime_error(line) {}
};

// A run stopped in good order by an ending signal (see signals::installstop):
// thrown once the command has finished what it must, so that what lies above
// it is unwound (vesk curve's corpora removed); run() then ends the program
// by that signal.
struct interrupted {
  int signal;
};

// vesk compare's verdict that B is worse than A, thrown once its output is
// written: exit_worse.
struct worseresult {};

// A bad command line: one line naming the option and the value and saying
// what would be accepted, and exit_usage.
class usageerror : public std::runtime_error {
 public:
  explicit usageerror(const std::string& line) : std::runtime_error(line) {}
};

// Throws usageerror: "OPTION VALUE: WHY", the value quoted when it holds
// blanks or control characters.
[[noreturn]] void badvalue(std::string_view option, std::string_view value, std::string_view why);

// Throws usageerror for two options whose values go not together:
// "OPTION1 VALUE1 with OPTION2 VALUE2: WHY", each value as badvalue shows it.
[[noreturn]] void badpair(std::string_view option1, std::string_view value1,
                          std::string_view option2, std::string_view value2, std::string_view why);

// Throws usageerror for the first of `options` given to `cmd`: "OPTION
// VALUE: WHY" as badvalue says it, "OPTION: WHY" for a flag.
void refusegiven(const CLI::App& cmd, std::initializer_list<const char*> options,
                 std::string_view why);

// Names the program, describes it and adds --version; a command is required.
void setup(CLI::App& app);

// Parses the command line and runs the chosen command; returns the exit
// status. The only place where errors become statuses.
int run(CLI::App& app, int argc, const char* const* argv);

// The words run() was given after the program's name, for a report that
// says how its run can be made again.
const std::vector<std::string>& commandline();

// ---- Commands -----------------------------------------------------------------

// vesk make: a corpus of sample files with channel conditions and its truth.
void addmake(CLI::App& app);

// vesk merge: the shards of one corpus put together into one folder.
void addmerge(CLI::App& app);

// vesk check: the ideal receiver at known timing over a corpus or a vesksim run.
void addcheck(CLI::App& app);

// vesk score: a receiver's decodes against the truth of a corpus.
void addscore(CLI::App& app);

// vesk waterfall: the spectrum of a sample file over its period, its signals marked.
void addwaterfall(CLI::App& app);

// vesk curve: a sweep made, checked by the ideal receiver and drawn.
void addcurve(CLI::App& app);

// vesk decode: the blind reference receiver.
void adddecode(CLI::App& app);

// vesk compare: two receivers' decode lists of one corpus, and whether the
// difference is more than noise.
void addcompare(CLI::App& app);

}  // namespace vesk::cli
