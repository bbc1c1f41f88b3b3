// Folders that cannot be written, a disk that fills up, a file-size limit and
// memory that runs out, through the program as a user runs it: every sample
// file left is complete, an earlier file is kept, and an error is one line.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faults.h"

namespace vesk::testing::faults {
namespace {

// A mount namespace of the test's own (root only): mounts made for a test are
// seen by the program it runs and by no one else, and end with the test.
bool ownmounts() {
  static const bool ok = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return ok;
}

class mounted {
 public:
  explicit mounted(fs::path p) : path_(std::move(p)) {}
  ~mounted() { umount2(path_.c_str(), MNT_DETACH); }
  mounted(const mounted&) = delete;
  mounted& operator=(const mounted&) = delete;

 private:
  fs::path path_;
};

TEST(Folder, ThatCannotBeWrittenEndsTheRunNamingTheFile) {
  scratch s;
  std::unique_ptr<mounted> readonly;
  const char* reason = "Permission denied";
  if (geteuid() != 0) {
    fs::permissions(s.dir(), fs::perms::owner_read | fs::perms::owner_exec);
  } else {
    // Root writes anywhere: the folder is made a read-only view of itself.
    if (!ownmounts() || mount(s.dir().c_str(), s.dir().c_str(), nullptr, MS_BIND, nullptr) != 0)
      GTEST_SKIP() << "no read-only folder for root here";
    readonly = std::make_unique<mounted>(s.dir());
    if (mount(nullptr, s.dir().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      GTEST_SKIP() << "no read-only folder for root here";
    reason = "Read-only file system";
  }
  const outcome o = s.run({"", "200", "1", "1", "-10", "2"}, {{"VESKSIM_MSGS", examplelist()}});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, header);
  expectoneline(o, {"000000_0000.wav", reason});
  EXPECT_TRUE(s.names().empty());
}

// A folder that holds a file's name is found when the file is begun: the run
// ends there, after the files before it, and lists only those.
TEST(Folder, ThatHoldsAFileNameEndsTheRunBeforeThatFile) {
  scratch s, roomy;
  fs::create_directory(s / "000000_0001.wav");
  const std::vector<std::string> args = {"CQ K1ABC FN42", "200", "2", "1", "-10", "3"};
  const outcome o = s.run(args, {{"VESKSIM_MSGS", examplelist()}});
  const outcome ok = roomy.run(args, {{"VESKSIM_MSGS", examplelist()}});
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(o.status, 1);
  expectoneline(o, {"cannot create 000000_0001.wav", "Is a directory"});
  const std::vector<std::string> all = lines(ok.out);
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(o.out, all[0] + "\n" + all[1] + "\n" + all[2] + "\n" + all[3] + "\n");
  EXPECT_EQ(s.names(), (std::vector<std::string>{"000000_0000.wav", "000000_0001.wav"}));
  EXPECT_TRUE(fs::is_directory(s / "000000_0001.wav"));
  EXPECT_TRUE(readall(s / "000000_0000.wav") == readall(roomy / "000000_0000.wav"));
}

// A file-size limit (ulimit -f) below the size of a file: the write fails,
// and the file of the same name that an earlier run left is kept as it was.
TEST(Disk, FileSizeLimitKeepsTheEarlierFile) {
  scratch s;
  const std::string earlier = "an earlier run's file\n";
  s.write("000000_0000.wav", earlier);
  const outcome o = s.run({"", "200", "1", "1", "-10", "3"}, {{"VESKSIM_MSGS", examplelist()}},
                          {[] {
                             const rlimit lim{1000000, 1000000};
                             setrlimit(RLIMIT_FSIZE, &lim);
                           },
                           {}});
  EXPECT_EQ(o.status, 1);
  expectoneline(o, {"cannot write 000000_0000.wav", "File too large"});
  // No file was written, so no listing line describes one.
  EXPECT_EQ(o.out, header);
  EXPECT_EQ(s.names(), std::vector<std::string>{"000000_0000.wav"});
  EXPECT_EQ(readall(s / "000000_0000.wav"), earlier);
}

// On one thread the files are made and written in turn: a write that fails
// (the second file, on a small tmpfs, root only) ends the run before the next
// file is begun (its temporary file never appears), and no listing line
// describes the file that failed.
TEST(Disk, OneThreadReportsAFailedWriteBeforeTheNextFile) {
  scratch s;
  if (!ownmounts() || mount("tmpfs", s.dir().c_str(), "tmpfs", 0, "size=2m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  mounted m(s.dir());
  bool nextbegun = false;
  scratch::hooks h;
  h.whilerunning = [&](pid_t pid) {
    waitfor(pid, [&] {
      for (const std::string& name : s.names())
        nextbegun = nextbegun || name.starts_with(".000000_0002.wav.");
      return false;
    });
  };
  const outcome o = s.run({"CQ K1ABC FN42", "200", "3", "1", "-10", "4"},
                          {{"VESKSIM_MSGS", examplelist()}, {"VESKSIM_THREADS", "1"}}, h);
  EXPECT_EQ(o.status, 1);
  expectoneline(o, {"cannot write 000000_0001.wav", "No space left on device"});
  EXPECT_FALSE(nextbegun) << "file 3 was begun after the write of file 2 failed";
  EXPECT_EQ(lines(o.out).size(), 2u + 3) << o.out;
  EXPECT_EQ(s.names(), std::vector<std::string>{"000000_0000.wav"});
}

// A disk that fills up in the third file (a small tmpfs, root only): the two
// files before it are exactly those of a run with room, the third is gone,
// and the listing is that run's listing of the first two files, no more.
TEST(Disk, FullDiskKeepsTheFilesCompletedBefore) {
  scratch full, roomy;
  if (!ownmounts() || mount("tmpfs", full.dir().c_str(), "tmpfs", 0, "size=3m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  mounted m(full.dir());
  const std::vector<std::string> args = {"", "200", "2", "1", "-10", "6"};
  const outcome o = full.run(args, {{"VESKSIM_MSGS", examplelist()}});
  const outcome ok = roomy.run(args, {{"VESKSIM_MSGS", examplelist()}});
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(o.status, 1);
  expectoneline(o, {"cannot write 000000_0002.wav", "No space left on device"});
  const std::vector<std::string> all = lines(ok.out);
  ASSERT_GE(all.size(), 2u + 2 * 2);
  std::string firsttwo;
  for (std::size_t i = 0; i < 2 + 2 * 2; ++i)
    firsttwo += all[i] + "\n";
  EXPECT_EQ(o.out, firsttwo);
  ASSERT_EQ(full.names(), (std::vector<std::string>{"000000_0000.wav", "000000_0001.wav"}));
  for (const std::string& name : full.names())
    EXPECT_TRUE(readall(full / name) == readall(roomy / name)) << name;
}

// Memory that runs out (ulimit -v near what a 30-minute period needs), in
// whichever thread it runs out, fails the run with one line and leaves no
// file; or the run ends well. Nothing is left half done.
TEST(Memory, ThatRunsOutFailsTheRunCleanly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#else
  for (const rlim_t megabytes : {150, 250}) {
    scratch s;
    const outcome o = s.run({"CQ K1ABC FN42", "200", "2", "30", "-10", "1"},
                            {{"VESKSIM_MSGS", examplelist()}, {"VESKSIM_THREADS", "15"}},
                            {[megabytes] {
                               const rlimit lim{megabytes << 20, megabytes << 20};
                               setrlimit(RLIMIT_AS, &lim);
                             },
                             {}});
    if (o.status == 0) {
      EXPECT_EQ(o.err, "") << megabytes << " MB";
      EXPECT_EQ(s.names(), std::vector<std::string>{"000000_0000.wav"}) << megabytes << " MB";
      EXPECT_EQ(fs::file_size(s / "000000_0000.wav"), 43056044u) << megabytes << " MB";
      continue;
    }
    EXPECT_EQ(o.status, 1) << megabytes << " MB: " << o.err;
    EXPECT_EQ(o.out, header) << megabytes << " MB";
    expectoneline(o, {"vesksim: out of memory"});
    EXPECT_TRUE(s.names().empty()) << megabytes << " MB";
  }
#endif
}

}  // namespace
}  // namespace vesk::testing::faults
