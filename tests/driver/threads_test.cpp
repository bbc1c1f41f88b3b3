// The files of a run do not depend on the number of threads that made them.
#include <gtest/gtest.h>

#include "../casename.h"

#include <sys/resource.h>

#include "progrun.h"

namespace vesk::testing {
namespace {

using vesk::testing::PrintTo;

struct threadcase {
  const char* name;
  std::vector<std::string> args;
  bool fromlist;
};

class Threads : public ::testing::TestWithParam<threadcase> {};

TEST_P(Threads, FilesAndListingAreByteIdenticalForEveryThreadCountAndPath) {
  const threadcase& c = GetParam();
  std::map<std::string, std::string> reference;
  std::string referenceout;
  // The plain paths (the C library's sine, the noise drawn in order) too.
  const std::pair<const char*, const char*> ways[] = {{"1", "0"},  {"2", "0"}, {"3", "0"},
                                                      {"16", "0"}, {"1", "1"}, {"16", "1"}};
  for (const auto& [threads, plain] : ways) {
    scratch s;
    s.write("msgs.txt",
            "CQ K1ABC FN42\nK1ABC W9XYZ -15\nTNX BOB 73 GL\nQRZ VE3/W9XYZ EN37\nW9XYZ K1ABC RRR\n");
    const outcome o = s.run(c.args, {{"VESKSIM_THREADS", threads},
                                     {"VESKSIM_PLAIN", plain},
                                     {"VESKSIM_MSGS", (s / "msgs.txt").string()}});
    ASSERT_EQ(o.status, 0) << o.err;
    std::map<std::string, std::string> got;
    for (const std::string& name : s.names())
      if (name != "msgs.txt") got[name] = readall(s / name);
    ASSERT_FALSE(got.empty());
    if (reference.empty()) {
      reference = got;
      referenceout = o.out;
      continue;
    }
    const std::string way = std::string(threads) + " threads, VESKSIM_PLAIN=" + plain;
    EXPECT_EQ(o.out, referenceout) << way;
    ASSERT_EQ(got.size(), reference.size()) << way;
    for (const auto& [name, bytes] : reference)
      EXPECT_TRUE(got[name] == bytes) << name << " differs with " << way;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Threads,
    ::testing::Values(
        threadcase{"CommandLineOneMinute", {"CQ K1ABC FN42", "200", "5", "1", "-20", "3"}, false},
        threadcase{
            "CommandLineTwoMinutes", {"K1ABC W9XYZ EN37", "100", "3", "2", "-10", "2"}, false},
        threadcase{"ListOneMinute", {"", "300", "5", "1", "-15", "3"}, true},
        threadcase{"ListTwoMinutes", {"", "50", "4", "2", "0", "2"}, true},
        threadcase{"SilentPureTone", {"sin1234.5", "200", "2", "1", "95", "2"}, false}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Threads the system will not start (here for want of address space for their
// stacks under ulimit -v) leave the work to those it did start: the run ends
// well and its files and listing are those of any other run.
TEST(Threads, ThatCannotBeStartedLeaveTheRunToTheOthers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#else
  const std::vector<std::string> args = {"CQ K1ABC FN42", "200", "3", "1", "-20", "2"};
  const std::map<std::string, std::string> env = {
      {"VESKSIM_MSGS", sourcedir() + "/examples/msgs.txt"}, {"VESKSIM_THREADS", "1024"}};
  scratch limited, free;
  const outcome o = limited.run(args, env,
                                {[] {
                                   const rlimit lim{300 << 20, 300 << 20};
                                   setrlimit(RLIMIT_AS, &lim);
                                 },
                                 {}});
  const outcome ok = free.run(args, {{"VESKSIM_MSGS", sourcedir() + "/examples/msgs.txt"}});
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, ok.out);
  ASSERT_EQ(limited.names(), free.names());
  for (const std::string& name : free.names())
    EXPECT_TRUE(readall(limited / name) == readall(free / name)) << name;
#endif
}

// Under memory limits from too little for the run to ample (around where the
// writer's thread, or any thread, can no longer start), a run either ends
// well, with the files and listing of any other run, or fails at once with
// one line and leaves no file at all.
TEST(Threads, UnderAMemoryLimitTheRunEndsWellOrLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#else
  const std::vector<std::string> args = {"CQ K1ABC FN42", "200", "1", "1", "-20", "2"};
  scratch free;
  const outcome ok = free.run(args, {{"VESKSIM_MSGS", sourcedir() + "/examples/msgs.txt"}});
  ASSERT_EQ(ok.status, 0) << ok.err;
  int ended = 0;
  for (rlim_t megabytes = 20; megabytes <= 44; megabytes += 3) {
    scratch limited;
    const outcome o = limited.run(
        args, {{"VESKSIM_MSGS", sourcedir() + "/examples/msgs.txt"}, {"VESKSIM_THREADS", "2"}},
        {[megabytes] {
           const rlimit lim{megabytes << 20, megabytes << 20};
           setrlimit(RLIMIT_AS, &lim);
         },
         {}});
    if (o.status == 0) {
      ++ended;
      EXPECT_EQ(o.err, "") << megabytes << " MB";
      EXPECT_EQ(o.out, ok.out) << megabytes << " MB";
      ASSERT_EQ(limited.names(), free.names()) << megabytes << " MB";
      for (const std::string& name : free.names())
        EXPECT_TRUE(readall(limited / name) == readall(free / name)) << name << ", " << megabytes;
    } else {
      EXPECT_EQ(o.status, 1) << megabytes << " MB: " << o.err;
      EXPECT_EQ(o.err, "vesksim: out of memory\n") << megabytes << " MB";
      EXPECT_TRUE(limited.names().empty()) << megabytes << " MB";
    }
  }
  EXPECT_GT(ended, 0) << "no limit left room for the run";
#endif
}

}  // namespace
}  // namespace vesk::testing
