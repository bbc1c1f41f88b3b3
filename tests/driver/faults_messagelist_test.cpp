// Broken message lists through the program as a user runs it: line ends,
// NUL bytes, huge lines, bytes above ASCII, lists that cannot be read or run
// out. Every sample file left is complete, and an error is one line.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../casename.h"

#include "faults.h"

namespace vesk::testing::faults {
namespace {

using vesk::testing::PrintTo;

// The message field (columns 27-48) of each listing line.
std::vector<std::string> messages(const std::string& out) {
  std::vector<std::string> m;
  const std::vector<std::string> l = lines(out);
  for (std::size_t i = 2; i < l.size(); ++i)
    m.push_back(l[i].size() >= 26 ? l[i].substr(26) : "");
  return m;
}

struct samelist {
  const char* name;
  std::string list;
  std::string equivalent;  // a plain list that must give the same run
};

class ListForm : public ::testing::TestWithParam<samelist> {};

// Line ends, missing final newlines, NUL bytes and huge lines change nothing
// but what they must: the run equals the run of the plain list.
TEST_P(ListForm, GivesTheRunOfThePlainList) {
  const samelist& c = GetParam();
  const std::vector<std::string> args = {"", "200", "2", "1", "-10", "1"};
  scratch a, b;
  a.write("msgs.txt", c.list);
  b.write("msgs.txt", c.equivalent);
  const outcome oa = a.run(args, {{"VESKSIM_MSGS", (a / "msgs.txt").string()}});
  const outcome ob = b.run(args, {{"VESKSIM_MSGS", (b / "msgs.txt").string()}});
  ASSERT_EQ(ob.status, 0) << ob.err;
  EXPECT_EQ(oa.status, 0) << oa.err;
  EXPECT_EQ(oa.err, "");
  EXPECT_EQ(oa.out, ob.out);
  ASSERT_EQ(a.names(), b.names());
  EXPECT_TRUE(readall(a / "000000_0000.wav") == readall(b / "000000_0000.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListForm,
    ::testing::ValuesIn(std::vector<samelist>{
        {"CrlfEndings", "CQ K1ABC FN42\r\nK1ABC W9XYZ -15\r\n", "CQ K1ABC FN42\nK1ABC W9XYZ -15\n"},
        {"CrlfRightAfterALongMessage", "K1ABC W9XYZ RRR 12345\r\nCQ K1ABC\r\n",
         "K1ABC W9XYZ RRR 12345\nCQ K1ABC\n"},
        {"NoFinalNewline", "CQ K1ABC FN42\nK1ABC W9XYZ -15", "CQ K1ABC FN42\nK1ABC W9XYZ -15\n"},
        {"NulBytes", std::string("CQ K1ABC\0FN42\nK1ABC\0\0W9XYZ -15\n", 31), "CQ K1ABC\nK1ABC\n"},
        {"LinesOfSeveralMegabytes",
         "CQ K1ABC FN42" + std::string(4 << 20, 'X') + "\n" + std::string(3 << 20, ' ') + "\n",
         "CQ K1ABC FN42XXXXXXXXX\n\n"},
        {"LongLastLineWithoutNewline", "CQ K1ABC FN42\n" + std::string(5 << 20, 'Q'),
         "CQ K1ABC FN42\n" + std::string(22, 'Q') + "\n"},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(MessageList, BytesAboveAsciiGivePrintableMessages) {
  scratch s;
  s.write("msgs.txt",
          "CQ K1\xe9"
          "BC FN42\n\x80\xff\xfe \xc3\xa9t\xc3\xa9 73\nK1ABC/\xa0 W9XYZ\n");
  const outcome o =
      s.run({"", "200", "3", "1", "-10", "1"}, {{"VESKSIM_MSGS", (s / "msgs.txt").string()}});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> m = messages(o.out);
  ASSERT_EQ(m.size(), 3u) << o.out;
  for (const std::string& text : m) {
    EXPECT_EQ(text.size(), 22u);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char ch) {
      return ch >= ' ' && ch <= '~';
    })) << text;
  }
  expectcompletefiles(s);
}

TEST(MessageList, ControlCharacterInAPrefixStopsWithItsLine) {
  scratch s;
  s.write("msgs.txt", "CQ K1ABC/\x01\n");
  const outcome o =
      s.run({"", "200", "1", "1", "-10", "1"}, {{"VESKSIM_MSGS", (s / "msgs.txt").string()}});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, header + " Invalid character in callsign \x01 1\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(samplefiles(s), std::vector<std::string>{});
}

struct badlist {
  const char* name;
  void (*make)(const fs::path& list);
  bool rootreads;  // root reads it anyway: the case needs root without that power
  const char* reason;
  const char* nsigs;
  bool afterheader;  // found only once the listing has begun
};

class BrokenList : public ::testing::TestWithParam<badlist> {};

// Root reads any file through its power over file permissions. Taken out of
// the bounding set, that power is gone for the program this process then
// runs, which is still root and so still reaches its own build and folders.
bool dropfilepermissionpower() {
  return prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
         prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

bool candropfilepermissionpower() {
  const pid_t pid = fork();
  if (pid == 0) _exit(dropfilepermissionpower() ? 0 : 1);
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

TEST_P(BrokenList, EndsTheRunNamingTheList) {
  const badlist& c = GetParam();
  const bool asroot = c.rootreads && geteuid() == 0;
  if (asroot && !candropfilepermissionpower())
    GTEST_SKIP() << "root reads any file, and cannot give that up here";
  scratch s;
  const fs::path list = s / "msgs.txt";
  c.make(list);
  scratch::hooks h;
  if (asroot)
    h.inchild = [] {
      if (!dropfilepermissionpower()) _exit(126);
    };
  const outcome o =
      s.run({"", "200", c.nsigs, "1", "-10", "2"}, {{"VESKSIM_MSGS", list.string()}}, h);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, c.afterheader ? header : "");
  expectoneline(o, {list.string(), c.reason});
  EXPECT_EQ(samplefiles(s), std::vector<std::string>{});
  EXPECT_EQ(s.names(), std::vector<std::string>{"msgs.txt"});
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenList,
                         ::testing::ValuesIn(std::vector<badlist>{
                             {"AFolder", [](const fs::path& p) { fs::create_directory(p); }, false,
                              "Is a directory", "1", false},
                             {"Unreadable",
                              [](const fs::path& p) {
                                std::ofstream(p) << "CQ K1ABC FN42\n";
                                fs::permissions(p, fs::perms::none);
                              },
                              true, "Permission denied", "1", false},
                             {"Empty", [](const fs::path& p) { std::ofstream{p}; }, false,
                              "end of file", "1", true},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(MessageList, EmptyListServesRunsThatReadNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"", "200", "0", "1", "-10", "1"},
        {"CQ K1ABC FN42", "200", "2", "1", "-10", "1"}}) {
    scratch s;
    s.write("msgs.txt", "");
    const outcome o = s.run(args, {{"VESKSIM_MSGS", (s / "msgs.txt").string()}});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(samplefiles(s), std::vector<std::string>{"000000_0000.wav"});
    expectcompletefiles(s);
  }
}

}  // namespace
}  // namespace vesk::testing::faults
