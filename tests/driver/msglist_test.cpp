// The message list through the program: a list that cannot be rewound (a
// pipe) gives every file the same lines as the plain file would, and an error
// about the list says how to name another one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "progrun.h"

namespace vesk::testing {
namespace {

const std::string ninelines =
    "CQ K1ABC FN42\nK1ABC W9XYZ -15\nTNX BOB 73 GL\nQRZ VE3/W9XYZ EN37\nW9XYZ K1ABC RRR\n"
    "CQ DX W9XYZ EN37\nK1ABC W9XYZ 73\nDE K1ABC/P FN42\nCQ 050 K1ABC FN42\n";

// Writes `contents` into the FIFO at `path` once the program has opened it for
// reading, then closes it; gives up if the program ends first.
void feed(const std::string& path, const std::string& contents, pid_t pid) {
  int fd = -1;
  while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
    if (ended(pid)) return;
    usleep(1000);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  for (std::size_t done = 0; done < contents.size();) {
    const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

// The files of a run and their contents, but for the list itself.
std::map<std::string, std::string> outputs(const scratch& s) {
  std::map<std::string, std::string> m;
  for (const std::string& name : s.names())
    if (name != "msgs.txt" && name != "fifo") m[name] = readall(s / name);
  return m;
}

TEST(MessageList, FromAPipeGivesEveryFileTheFirstLines) {
  const std::vector<std::string> args = {"", "200", "3", "1", "-20", "3"};
  scratch plain, piped;
  plain.write("msgs.txt", ninelines);
  const outcome want = plain.run(args, {{"VESKSIM_MSGS", (plain / "msgs.txt").string()}});
  ASSERT_EQ(want.status, 0) << want.err;

  const std::string fifo = (piped / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const outcome got = piped.run(args, {{"VESKSIM_MSGS", fifo}},
                                {nullptr, [&](pid_t pid) { feed(fifo, ninelines, pid); }});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.out, want.out);
  const std::vector<std::string> l = lines(got.out);
  ASSERT_EQ(l.size(), 11u) << got.out;
  for (std::size_t file = 0; file < 3; ++file)
    for (std::size_t sig = 0; sig < 3; ++sig)
      EXPECT_EQ(l[2 + 3 * file + sig].substr(26), l[2 + sig].substr(26)) << got.out;
  EXPECT_TRUE(outputs(piped) == outputs(plain));
}

TEST(MessageList, FromAPipeThatRunsShortEndsInTheFirstFile) {
  scratch s;
  const std::string fifo = (s / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const outcome o = s.run({"", "200", "3", "1", "-20", "2"}, {{"VESKSIM_MSGS", fifo}},
                          {nullptr, [&](pid_t pid) { feed(fifo, "CQ K1ABC FN42\n", pid); }});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("end of file after 1 line"), std::string::npos) << o.err;
  EXPECT_EQ(lines(o.out).size(), 3u) << o.out;
  EXPECT_EQ(s.names(), std::vector<std::string>{"fifo"});
}

// A list that is not a regular file is held in memory; one that never ends
// (here a device of endless zero bytes, with no line end) is refused, not read
// for ever.
TEST(MessageList, EndlessDeviceIsRefused) {
  scratch s;
  const outcome o = s.run({"", "200", "1", "1", "-20", "1"}, {{"VESKSIM_MSGS", "/dev/zero"}});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_NE(o.err.find("/dev/zero"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("not a regular file"), std::string::npos) << o.err;
  EXPECT_TRUE(s.names().empty());
}

// A list that cannot be opened, the fixed path included: the one error line
// ends by saying how to name a list.
TEST(MessageList, ErrorSaysHowToNameAList) {
  scratch s;
  s.write("msgs.txt", "");
  for (const std::string& list : {std::string(), (s / "none.txt").string(), s.dir().string()}) {
    const outcome o =
        s.run({"CQ K1ABC FN42", "200", "1", "1", "-20", "1"}, {{"VESKSIM_MSGS", list}});
    EXPECT_EQ(o.status, 1) << list;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_TRUE(o.err.ends_with(
        "; set VESKSIM_MSGS to the path of a message list (an example list is installed as "
        "share/vesksim/msgs.txt under the installation prefix)\n"))
        << o.err;
  }
}

}  // namespace
}  // namespace vesk::testing
