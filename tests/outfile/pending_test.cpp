// Files under temporary names: invisible until committed, removed when
// abandoned, and removed by an ending signal whichever thread made them;
// what an output's name stands for (a file, a link, a device, a FIFO,
// standard output) is replaced or written through as it should be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../runprogram.h"
#include "outfile/outfile.h"
#include "signals/signals.h"

namespace vesk::outfile {
namespace {

namespace fs = std::filesystem;

using folder = vesk::testing::workdir;
using vesk::testing::readall;

TEST(Pending, AppearsUnderItsNameOnlyWhenCommitted) {
  folder d;
  {
    pending f(d / "a.csv");
    f.write("x,y\r\n", 5);
    const std::vector<std::string> during = d.names();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".a.csv.", 0), 0u) << during[0];
    f.commit();
  }
  EXPECT_EQ(d.names(), std::vector<std::string>{"a.csv"});
  EXPECT_EQ(fs::file_size(d / "a.csv"), 5u);
  {
    pending f(d / "b.csv");
    f.write("z", 1);
  }
  EXPECT_EQ(d.names(), std::vector<std::string>{"a.csv"});
}

TEST(Pending, CannotBeCreatedInAMissingFolderAndSaysWhich) {
  folder d;
  try {
    pending f(d / "none/a.csv");
    FAIL();
  } catch (const error& e) {
    EXPECT_NE(std::string(e.what()).find(d / "none/a.csv"), std::string::npos) << e.what();
  }
}

// Files pending on several threads at once, then an ending signal: none is
// left, and the program ends by that signal.
TEST(Pending, AnEndingSignalRemovesEveryPendingFile) {
  folder d;
  EXPECT_EXIT(
      {
        signals::installcleanup();
        std::vector<std::unique_ptr<pending>> files(6);
        std::vector<std::thread> t;
        for (int i = 0; i < 6; ++i)
          t.emplace_back([&, i] { files[i] = std::make_unique<pending>(d / std::to_string(i)); });
        for (auto& th : t)
          th.join();
        files[0]->commit();
        raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(d.names(), std::vector<std::string>{"0"});
}

// In good order: the first signal only asks the run to stop; the run ends it
// by endbysignal, which removes what is still pending.
TEST(Pending, StopInGoodOrder) {
  folder d;
  EXPECT_EXIT(
      {
        signals::installstop();
        pending kept(d / "kept");
        pending open(d / "open");
        raise(SIGINT);
        if (signals::stoprequested() != SIGINT) std::_Exit(3);
        kept.commit();
        signals::endbysignal(signals::stoprequested());
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_EQ(d.names(), std::vector<std::string>{"kept"});
}

struct stat statof(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st;
}

void replace(const fs::path& p, const std::string& contents) {
  pending f(p);
  f.write(contents.data(), contents.size());
  f.commit();
}

// A file replaced keeps its permission bits; a new file gets what the umask
// leaves of 0666.
TEST(Replacing, KeepsTheModeOfTheFileReplaced) {
  folder d;
  d.write("a.csv", "old contents");
  fs::permissions(d / "a.csv", static_cast<fs::perms>(0604));
  replace(d / "a.csv", "new");
  EXPECT_EQ(readall(d / "a.csv"), "new");
  EXPECT_EQ(statof(d / "a.csv").st_mode & 07777, 0604u);
  replace(d / "b.csv", "new");
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(statof(d / "b.csv").st_mode & 07777, 0666u & ~mask);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"a.csv", "b.csv"}));
}

// A symbolic link is followed to what it finally names, which is replaced
// (or made); the links themselves stay as they were.
TEST(Replacing, FollowsSymbolicLinks) {
  folder d;
  fs::create_directory(d / "real");
  d.write("real/file.csv", "old");
  fs::create_symlink(d / "real/file.csv", d / "absolute");
  fs::create_symlink("real/file.csv", d / "relative");
  fs::create_symlink("relative", d / "chain");
  fs::create_symlink("real/new.csv", d / "dangling");
  for (const char* link : {"absolute", "relative", "chain", "dangling"}) {
    const fs::path to = fs::read_symlink(d / link);
    replace(d / link, link);
    ASSERT_TRUE(fs::is_symlink(d / link)) << link;
    EXPECT_EQ(fs::read_symlink(d / link), to) << link;
    EXPECT_EQ(readall(d / link), link);
  }
  EXPECT_EQ(readall(d / "real/file.csv"), "chain");
  EXPECT_EQ(readall(d / "real/new.csv"), "dangling");
  EXPECT_EQ(d.names(),
            (std::vector<std::string>{"absolute", "chain", "dangling", "real", "relative"}));
  std::vector<std::string> inreal;
  for (const auto& e : fs::directory_iterator(d / "real"))
    inreal.push_back(e.path().filename().string());
  std::sort(inreal.begin(), inreal.end());
  EXPECT_EQ(inreal, (std::vector<std::string>{"file.csv", "new.csv"}));
}

// A file with two names is overwritten in place, so both names see the new
// contents, cut to their length; nothing is left beside it.
TEST(Replacing, OverwritesAHardLinkedFileInPlace) {
  folder d;
  d.write("a.csv", "0123456789");
  fs::create_hard_link(d / "a.csv", d / "b.csv");
  const ino_t ino = statof(d / "a.csv").st_ino;
  {
    pending f(d / "a.csv");
    f.write("xyz", 3);
    EXPECT_EQ(readall(d / "b.csv"), "0123456789");  // untouched until commit
    f.commit();
  }
  EXPECT_EQ(readall(d / "a.csv"), "xyz");
  EXPECT_EQ(readall(d / "b.csv"), "xyz");
  EXPECT_EQ(statof(d / "a.csv").st_ino, ino);
  EXPECT_EQ(statof(d / "a.csv").st_nlink, 2u);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"a.csv", "b.csv"}));
}

// $TMPDIR set for the lifetime of the object.
class tmpdir {
 public:
  explicit tmpdir(const fs::path& p) : was_(std::getenv("TMPDIR") != nullptr) {
    if (was_) old_ = std::getenv("TMPDIR");
    setenv("TMPDIR", p.c_str(), 1);
  }
  ~tmpdir() {
    if (was_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  tmpdir(const tmpdir&) = delete;
  tmpdir& operator=(const tmpdir&) = delete;

 private:
  bool was_;
  std::string old_;
};

// A FIFO is written through on commit, the temporary file made in $TMPDIR
// meanwhile; the FIFO stays a FIFO. (Its reader opens it first, without
// waiting, and reads it after the commit: the contents fit its buffer.)
TEST(WritingThrough, AFifoGetsTheContentsAndStays) {
  folder d;
  fs::create_directory(d / "tmp");
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
  const int reader = open((d / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const tmpdir during(d / "tmp");
  {
    pending f((d / "fifo").string());
    f.write("a,b\n1,2\n", 8);
    std::vector<std::string> temps;
    for (const auto& e : fs::directory_iterator(d / "tmp"))
      temps.push_back(e.path().filename().string());
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(temps[0].rfind(".fifo.", 0), 0u) << temps[0];
    f.commit();
  }
  char buf[64];
  const ssize_t n = read(reader, buf, sizeof buf);
  close(reader);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "a,b\n1,2\n");
  EXPECT_TRUE(fs::is_fifo(d / "fifo"));
  EXPECT_TRUE(fs::is_empty(d / "tmp"));
  EXPECT_EQ(d.names(), (std::vector<std::string>{"fifo", "tmp"}));
}

// Waiting for a FIFO's reader, an ending signal that asks the run to stop
// ends the wait (stopped, with the signal), whichever thread it reaches;
// nothing is made. (alarm: a wait that does not end fails the test.)
TEST(WritingThrough, AStopEndsTheWaitForAFifosReader) {
  folder d;
  fs::create_directory(d / "tmp");
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
  const tmpdir during(d / "tmp");
  for (const bool tothread : {true, false}) {
    EXPECT_EXIT(
        {
          alarm(10);
          signals::installstop();
          const pthread_t waiting = pthread_self();
          std::thread signaller([&] {
            usleep(100000);
            if (tothread)
              pthread_kill(waiting, SIGTERM);
            else
              kill(getpid(), SIGTERM);
          });
          signaller.detach();
          try {
            pending f((d / "fifo").string());
          } catch (const stopped& s) {
            std::_Exit(s.signal == SIGTERM ? 7 : 8);
          } catch (const error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            std::_Exit(9);
          }
          std::_Exit(10);
        },
        ::testing::ExitedWithCode(7), "")
        << (tothread ? "to the waiting thread" : "to the process");
  }
  EXPECT_TRUE(fs::is_empty(d / "tmp"));
  EXPECT_EQ(d.names(), (std::vector<std::string>{"fifo", "tmp"}));
}

// Device nodes (made here, so that a fault replaces no device of the
// machine) are written through and stay devices; a full one fails, named.
TEST(WritingThrough, DevicesStayDevices) {
  folder d;
  if (mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod((d / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make device nodes here (not root)";
  replace(d / "null", "picture");
  EXPECT_TRUE(S_ISCHR(statof(d / "null").st_mode));
  try {
    replace(d / "full", "picture");
    ADD_FAILURE() << "writing to a full device succeeded";
  } catch (const error& e) {
    EXPECT_EQ(std::string(e.what()),
              (d / "full").string() + ": cannot write: No space left on device");
  }
  EXPECT_TRUE(S_ISCHR(statof(d / "full").st_mode));
  EXPECT_EQ(d.names(), (std::vector<std::string>{"full", "null"}));
}

// The file standard output is open on, named by its descriptor's link or by
// its own name, gets the contents through standard output, after what was
// printed before and before what is printed after. (A link in /dev/fd, not
// /dev/stdout, so that a fault cannot replace /dev/stdout itself.)
TEST(WritingThrough, StandardOutputKeepsItsOrder) {
  for (const char* name : {"/dev/fd/1", "out"}) {
    folder d;
    const std::string target = name[0] == '/' ? name : d.path(name);
    EXPECT_EXIT(
        {
          if (std::freopen(d.path("out").c_str(), "w", stdout) == nullptr) std::_Exit(3);
          std::printf("before\n");
          replace(target, "written\n");
          std::printf("after\n");
          std::fflush(stdout);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << name;
    EXPECT_EQ(readall(d / "out"), "before\nwritten\nafter\n") << name;
    EXPECT_EQ(d.names(), std::vector<std::string>{"out"}) << name;
  }
}

// A folder is refused, named, and nothing is made in it or beside it.
TEST(Refusing, AFolder) {
  folder d;
  fs::create_directory(d / "sub");
  try {
    pending f(d / "sub");
    ADD_FAILURE() << "a folder taken as an output";
  } catch (const error& e) {
    EXPECT_EQ(std::string(e.what()), d.path("sub") + ": cannot write: Is a directory");
  }
  EXPECT_EQ(d.names(), std::vector<std::string>{"sub"});
  EXPECT_TRUE(fs::is_empty(d / "sub"));
}

// A file its user may not write is not replaced, though the folder would
// let it be renamed over (run as another user when the tests run as root).
TEST(Refusing, AFileTheUserMayNotWrite) {
  folder d;
  fs::create_directory(d / "open");
  fs::permissions(d / "open", fs::perms::all);
  d.write("open/kept.csv", "mine");
  fs::permissions(d / "open/kept.csv", static_cast<fs::perms>(0444));
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
        try {
          replace(d / "open/kept.csv", "theirs");
        } catch (const error& e) {
          std::fprintf(stderr, "%s\n", e.what());
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "kept.csv: cannot write: Permission denied");
  EXPECT_EQ(readall(d / "open/kept.csv"), "mine");
}

// naming::byname replaces the name itself, whatever it stands for, by a new
// file of a new file's mode; what it stood for is left as it was.
struct bynamecase {
  const char* name;
  void (*make)(const folder& d);  // makes "out", and maybe "other"
  const char* other;              // what "other" holds afterwards, or nullptr
};

TEST(ByName, ReplacesTheNameWhateverItStandsFor) {
  const mode_t mask = umask(0);
  umask(mask);
  for (const bynamecase& c : std::vector<bynamecase>{
           {"NewName", [](const folder&) {}, nullptr},
           {"SymbolicLink",
            [](const folder& d) {
              d.write("other", "old");
              fs::create_symlink("other", d / "out");
            },
            "old"},
           {"HardLink",
            [](const folder& d) {
              d.write("other", "old");
              fs::create_hard_link(d / "other", d / "out");
            },
            "old"},
           {"ReadOnlyFile",
            [](const folder& d) {
              d.write("out", "old");
              fs::permissions(d / "out", static_cast<fs::perms>(0444));
            },
            nullptr},
           {"Fifo", [](const folder& d) { mkfifo(d.path("out").c_str(), 0600); }, nullptr},
       }) {
    folder d;
    c.make(d);
    pending f(d / "out", naming::byname);
    f.write("new", 3);
    f.close();
    f.commit();
    struct stat st {};
    ASSERT_EQ(lstat(d.path("out").c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_nlink, 1u) << c.name;
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask) << c.name;
    EXPECT_EQ(readall(d / "out"), "new") << c.name;
    if (c.other != nullptr) {
      EXPECT_EQ(readall(d / "other"), c.other) << c.name;
    }
    EXPECT_EQ(d.names().size(), c.other != nullptr ? 2u : 1u) << c.name;
  }
}

// An error tells its parts apart: what failed, the file and the reason.
TEST(Errors, TellWhatFailedTheFileAndTheReason) {
  folder d;
  fs::create_directory(d / "sub");
  struct errorcase {
    std::string path;
    naming how;
    error::fault kind;
    std::string what;
    std::string reason;
  };
  for (const errorcase& c : std::vector<errorcase>{
           {d.path("sub"), naming::byname, error::fault::create,
            d.path("sub") + ": cannot create: Is a directory", "Is a directory"},
           {d.path("sub"), naming::follow, error::fault::write,
            d.path("sub") + ": cannot write: Is a directory", "Is a directory"},
           {d.path("none/a"), naming::byname, error::fault::create,
            d.path("none/a") + ": cannot create: No such file or directory",
            "No such file or directory"},
           {d.path(std::string(4090, 'a')), naming::byname, error::fault::toolong,
            d.path(std::string(4090, 'a')) + ": cannot create: the file name is too long",
            "the file name is too long"},
       }) {
    try {
      pending f(c.path, c.how);
      ADD_FAILURE() << c.what;
    } catch (const error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what;
      EXPECT_EQ(e.path(), c.path) << c.what;
      EXPECT_EQ(e.reason(), c.reason) << c.what;
      EXPECT_EQ(std::string(e.what()), c.what);
    }
  }
  EXPECT_EQ(d.names(), std::vector<std::string>{"sub"});
}

// An output is one of the inputs when it is the same file by any name.
TEST(SameInput, FindsTheInputByAnyName) {
  folder d;
  d.write("in.wav", "samples");
  d.write("copy.wav", "samples");
  fs::create_hard_link(d / "in.wav", d / "hard.wav");
  fs::create_symlink("in.wav", d / "soft.wav");
  fs::create_directory_symlink(d.dir(), d / "here");
  const std::vector<std::string> inputs = {d.path("missing.wav"), d.path("other.csv"),
                                           d.path("in.wav")};
  d.write("other.csv", "x");
  for (const char* out : {"in.wav", "hard.wav", "soft.wav", "here/in.wav"})
    EXPECT_EQ(sameinput(d.path(out), inputs), d.path("in.wav")) << out;
  for (const char* out : {"copy.wav", "new.wav", ""})
    EXPECT_EQ(sameinput(out[0] == '\0' ? "" : d.path(out), inputs), std::nullopt) << out;
}

// Two outputs are one file when they would replace each other: by device
// and inode once made, by where their links lead before; a FIFO (or a
// device) is written through by both, replaced by neither.
TEST(SameOutput, OneFileByAnyNameMadeOrNot) {
  folder d;
  d.write("made.csv", "x");
  d.write("other.csv", "y");
  fs::create_symlink("made.csv", d / "tomade");
  fs::create_symlink("new.png", d / "tonew");
  fs::create_symlink("tonew", d / "totonew");
  fs::create_directory_symlink(d.dir(), d / "here");
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> same = {
      {"made.csv", "made.csv"}, {"made.csv", "tomade"},       {"new.png", "new.png"},
      {"new.png", "tonew"},     {"totonew", "new.png"},       {"here/new.png", "new.png"},
      {"new.png", "./new.png"}, {"sub/../new.png", "new.png"}};
  for (const auto& [a, b] : same)
    EXPECT_TRUE(sameoutput(d.path(a), d.path(b))) << a << " " << b;
  const std::vector<std::pair<std::string, std::string>> apart = {{"made.csv", "other.csv"},
                                                                  {"made.csv", "new.png"},
                                                                  {"tonew", "made.csv"},
                                                                  {"new.png", "new.csv"},
                                                                  {"fifo", "fifo"}};
  for (const auto& [a, b] : apart)
    EXPECT_FALSE(sameoutput(d.path(a), d.path(b))) << a << " " << b;
  EXPECT_FALSE(sameoutput("", ""));
  EXPECT_FALSE(sameoutput(d.path("new.png"), ""));
}

// An output looked at before the work: refused as pending would refuse it,
// nothing left; a FIFO with no reader is not opened (that would wait).
TEST(CheckWritable, RefusesWhatPendingRefusesAndLeavesNothing) {
  folder d;
  fs::create_directory(d / "sub");
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
  d.write("kept.csv", "mine");
  checkwritable(d.path("new.csv"));
  checkwritable(d.path("kept.csv"));
  checkwritable(d.path("fifo"));
  EXPECT_EQ(d.names(), (std::vector<std::string>{"fifo", "kept.csv", "sub"}));
  EXPECT_EQ(readall(d / "kept.csv"), "mine");
  EXPECT_TRUE(fs::is_empty(d / "sub"));
  for (const char* bad : {"sub", "none/new.csv"}) {
    try {
      checkwritable(d.path(bad));
      ADD_FAILURE() << bad << " passed";
    } catch (const error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(d.path(bad) + ": cannot ", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(d.names(), (std::vector<std::string>{"fifo", "kept.csv", "sub"}));
}

}  // namespace
}  // namespace vesk::outfile
