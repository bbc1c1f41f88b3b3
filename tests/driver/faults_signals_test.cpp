// Runs ended by a signal, through the program as a user runs it: the program
// ends by that signal (or runs on when it was ignored at start), and every
// file left is complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../casename.h"

#include "faults.h"

namespace vesk::testing::faults {
namespace {

using vesk::testing::PrintTo;

struct interruption {
  const char* name;
  int sig;
  bool viapipe;  // the reader of the listing goes away instead of a kill
  bool ignored;  // the signal is ignored when the program starts: it runs on
};

class Interrupted : public ::testing::TestWithParam<interruption> {};

// A huge run stopped in the middle of a file: the program ends by the signal,
// every file left is complete, and no temporary file remains.
TEST_P(Interrupted, LeavesOnlyCompleteFiles) {
  const interruption& c = GetParam();
  scratch s;
  int pipefd[2] = {-1, -1};
  if (c.viapipe) {
    ASSERT_EQ(pipe(pipefd), 0);
  }
  auto exists = [&s](const char* name) { return [&s, name] { return fs::exists(s / name); }; };
  scratch::hooks h;
  h.inchild = [&] {
    signal(c.sig, c.ignored ? SIG_IGN : SIG_DFL);
    if (c.viapipe) {
      dup2(pipefd[1], 1);
      close(pipefd[0]);
      close(pipefd[1]);
    }
  };
  int expected = c.sig;
  h.whilerunning = [&](pid_t pid) {
    if (c.viapipe) close(pipefd[1]);
    if (!waitfor(pid, exists("000000_0002.wav"))) return;
    if (c.viapipe) {
      close(pipefd[0]);
    } else {
      kill(pid, c.sig);
    }
    if (c.ignored) {
      // Still running: three more files, then a termination request.
      if (!waitfor(pid, exists("000000_0005.wav"))) return;
      kill(pid, SIGTERM);
      expected = SIGTERM;
    }
  };
  const outcome o =
      s.run({"", "200", "1", "1", "-10", "99999999"}, {{"VESKSIM_MSGS", examplelist()}}, h);
  EXPECT_EQ(o.status, 128 + expected) << o.err;
  EXPECT_EQ(o.err, "");
  const std::vector<std::string> names = s.names();
  EXPECT_GE(names.size(), c.ignored ? 6u : 3u);
  expectcompletefiles(s);
  if (!c.viapipe) {
    // Listing lines reach the output whole, each before its file.
    EXPECT_TRUE(o.out.starts_with(header));
    EXPECT_TRUE(o.out.ends_with("\n"));
    EXPECT_GE(lines(o.out).size(), 2 + names.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Interrupted,
                         ::testing::ValuesIn(std::vector<interruption>{
                             {"Interrupt", SIGINT, false, false},
                             {"Terminate", SIGTERM, false, false},
                             {"HangUp", SIGHUP, false, false},
                             {"ReaderGone", SIGPIPE, true, false},
                             {"IgnoredHangUpIsKept", SIGHUP, false, true},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vesk::testing::faults
