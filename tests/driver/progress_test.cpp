// The progress line appears on a terminal and nowhere else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "progrun.h"

namespace vesk::testing {
namespace {

TEST(Progress, NothingWhenStandardErrorIsNotATerminal) {
  scratch s;
  const outcome o = s.run({"CQ K1ABC FN42", "200", "2", "1", "-10", "3"},
                          {{"VESKSIM_MSGS", sourcedir() + "/examples/msgs.txt"}});
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.find('\r'), std::string::npos);
  EXPECT_EQ(o.out.find("of 3"), std::string::npos);
}

TEST(Progress, ARewritingLineOnATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  scratch s;
  // script runs the program on a pseudo-terminal and copies what it shows.
  const std::string cmd = "cd '" + s.dir().string() + "' && VESKSIM_MSGS='" + sourcedir() +
                          "/examples/msgs.txt' script -qec \"'" + bin() +
                          "' 'CQ K1ABC FN42' 200 0 1 -10 3\" /dev/null > ../" +
                          s.dir().filename().string() + ".tty 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string shown = readall(s.dir().string() + ".tty");
  std::filesystem::remove(s.dir().string() + ".tty");
  EXPECT_NE(shown.find("\rvesksim: file 1 of 3, 0:00 elapsed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\033[K"), std::string::npos) << "the line is erased at the end";
  EXPECT_NE(shown.find("File  N    freq"), std::string::npos);
}

// An interrupt in the middle of a run on a terminal erases the progress line
// before the program ends, so that the shell's prompt starts on a clean line.
TEST(Progress, ErasedWhenTheRunIsInterrupted) {
  terminal tty;
  ASSERT_TRUE(tty.ok());
  scratch s;
  scratch::hooks h;
  h.inchild = [&] { tty.attach(); };
  h.whilerunning = [&](pid_t pid) {
    if (waitfor(pid, [&] { return tty.shown().find("vesksim: file 1 of") != std::string::npos; }))
      kill(pid, SIGINT);
  };
  const outcome o = s.run({"CQ K1ABC FN42", "200", "1", "1", "-10", "99999999"},
                          {{"VESKSIM_MSGS", sourcedir() + "/examples/msgs.txt"}}, h);
  const std::string shown = tty.shown();
  EXPECT_EQ(o.status, 128 + SIGINT);
  const std::size_t line = shown.rfind("vesksim: file");
  ASSERT_NE(line, std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\033[K", line), std::string::npos)
      << "the line is left on the screen: " << shown.substr(line);
}

}  // namespace
}  // namespace vesk::testing
