// Faults and bad input through the program as a user runs it: broken message
// lists, odd argument values, folders that cannot be written, a disk that
// fills up, a listing that cannot be written, and runs ended by a signal.
// Whatever happens, every sample file left is complete, and an error is one
// line on standard error with the status of its kind.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include "../casename.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "progrun.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

const std::string header = "File  N    freq      S/N  Message\n" + std::string(51, '-') + "\n";
constexpr std::uintmax_t minutefile = 1296044;  // bytes of a 1-minute file
constexpr std::int64_t minutesignalend = 12000 + 85 * 6912;

using vesk::testing::PrintTo;

std::string examplelist() {
  return sourcedir() + "/examples/msgs.txt";
}

// Every file in the folder, but for `except`, is a complete 1-minute sample
// file: no temporary file is left, nothing is cut short.
void expectcompletefiles(const scratch& s, const std::string& except = "msgs.txt") {
  for (const std::string& name : s.names()) {
    if (name == except) continue;
    EXPECT_NE(name[0], '.') << "temporary file left: " << name;
    EXPECT_EQ(fs::file_size(s / name), minutefile) << name;
  }
}

// The sample files in the folder.
std::vector<std::string> samplefiles(const scratch& s) {
  std::vector<std::string> names = s.names();
  std::erase_if(names, [](const std::string& n) { return !n.ends_with(".wav"); });
  return names;
}

// The error: exactly one line on standard error, naming what was wrong.
void expectoneline(const outcome& o, const std::vector<std::string>& mentions) {
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_TRUE(o.err.ends_with("\n")) << o.err;
  for (const std::string& m : mentions)
    EXPECT_NE(o.err.find(m), std::string::npos) << "no \"" << m << "\" in: " << o.err;
}

// The message field (columns 27-48) of each listing line.
std::vector<std::string> messages(const std::string& out) {
  std::vector<std::string> m;
  const std::vector<std::string> l = lines(out);
  for (std::size_t i = 2; i < l.size(); ++i)
    m.push_back(l[i].size() >= 26 ? l[i].substr(26) : "");
  return m;
}

// ---- The message list ---------------------------------------------------------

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
  EXPECT_TRUE(slurp(a / "000000_0000.wav") == slurp(b / "000000_0000.wav"));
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
    [](const auto& info) { return std::string(info.param.name); });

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
                         [](const auto& info) { return std::string(info.param.name); });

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

// ---- Argument values ----------------------------------------------------------

struct badvalue {
  const char* name;
  int position;  // 1..6, or 0 for none
  const char* value;
  const char* threads;  // VESKSIM_THREADS, or nullptr
  const char* mentions;
};

class BadValue : public ::testing::TestWithParam<badvalue> {};

TEST_P(BadValue, IsRefusedBeforeAnythingIsWritten) {
  const badvalue& c = GetParam();
  std::vector<std::string> args = {"CQ K1ABC FN42", "200", "2", "1", "-10", "1"};
  if (c.position > 0) args[c.position - 1] = c.value;
  std::map<std::string, std::string> env = {{"VESKSIM_MSGS", examplelist()}};
  if (c.threads != nullptr) env["VESKSIM_THREADS"] = c.threads;
  scratch s;
  const outcome o = s.run(args, env);
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_EQ(o.out, "");
  expectoneline(o, {c.mentions});
  EXPECT_TRUE(s.names().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadValue,
                         ::testing::ValuesIn(std::vector<badvalue>{
                             {"BlanksOnly", 3, "   ", nullptr, "nsigs: cannot read \"   \""},
                             {"PlusWithoutDigits", 6, "+", nullptr, "nfiles"},
                             {"TwoSigns", 4, "--2", nullptr, "minutes"},
                             {"SignAndPointWithoutDigits", 2, "-.", nullptr, "fspan"},
                             {"ExponentWithoutDigits", 5, "1e", nullptr, "SNR"},
                             {"TrailingPointInAnInteger", 4, "2.", nullptr, "minutes"},
                             {"LeadingPointInAnInteger", 6, ".5", nullptr, "nfiles"},
                             {"NanAsAnInteger", 3, "nan", nullptr, "nsigs"},
                             {"InfinityAsAnInteger", 6, "inf", nullptr, "nfiles"},
                             {"HexadecimalInteger", 6, "0x10", nullptr, "nfiles"},
                             {"FspanBeyondDouble", 2, "1e309", nullptr,
                              "fspan: cannot read \"1e309\""},
                             {"SnrBeyondFloat", 5, "1e39", nullptr, "SNR: cannot read \"1e39\""},
                             {"NanFspan", 2, "nan", nullptr, "fspan: cannot use \"nan\""},
                             {"InfiniteFspan", 2, "-inf", nullptr, "fspan: cannot use \"-inf\""},
                             {"NanPureTone", 1, "sinNaN", nullptr, "\"sinNaN\""},
                             {"SnrBelowFloat", 5, "-4e38", nullptr, "SNR"},
                             {"LineBreakInAnArgument", 3, "1\n0", nullptr, "\"1\\n0\""},
                             {"ZeroThreads", 0, "", "0", "VESKSIM_THREADS"},
                             {"TooManyThreads", 0, "", "1025", "VESKSIM_THREADS"},
                             {"ThreadsBeyondThirtyTwoBits", 0, "", "4294967297", "\"4294967297\""},
                             {"ThreadsNotANumber", 0, "", "all", "VESKSIM_THREADS"},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

enum class samplecheck { none, allzero, silentoutsidesignal };

struct edgevalue {
  const char* name;
  std::vector<std::string> args;
  std::size_t nlines;  // listing lines after the header
  const char* freq;    // columns 8-17 of the first listing line, if given
  const char* snr;     // columns 18-24 of the first listing line, if given
  std::size_t nfiles;
  samplecheck check;
};

class EdgeValue : public ::testing::TestWithParam<edgevalue> {};

// Values at the edges of what the arguments can hold run to the end, with
// complete files and no undefined arithmetic on the way.
TEST_P(EdgeValue, RunsToTheEnd) {
  const edgevalue& c = GetParam();
  scratch s;
  const outcome o = s.run(c.args, {{"VESKSIM_MSGS", examplelist()}});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  ASSERT_TRUE(o.out.starts_with(header)) << o.out;
  const std::vector<std::string> l = lines(o.out);
  ASSERT_EQ(l.size(), 2 + c.nlines) << o.out;
  if (c.freq != nullptr) {
    EXPECT_EQ(l[2].substr(7, 10), c.freq) << l[2];
  }
  if (c.snr != nullptr) {
    EXPECT_EQ(l[2].substr(17, 7), c.snr) << l[2];
  }
  const std::vector<std::string> names = samplefiles(s);
  EXPECT_EQ(names.size(), c.nfiles);
  expectcompletefiles(s);
  for (const std::string& name : names) {
    const std::vector<std::int16_t> v = samples(slurp(s / name));
    for (std::size_t i = 0; i < v.size(); ++i) {
      const bool inside =
          static_cast<std::int64_t>(i) >= 12000 && static_cast<std::int64_t>(i) < minutesignalend;
      if (c.check == samplecheck::allzero ||
          (c.check == samplecheck::silentoutsidesignal && !inside)) {
        ASSERT_EQ(v[i], 0) << name << " sample " << i;
      }
    }
  }
}

const std::string cq = "CQ K1ABC FN42";

INSTANTIATE_TEST_SUITE_P(Cases, EdgeValue,
                         ::testing::ValuesIn(std::vector<edgevalue>{
                             {"MostNegativeNsigs",
                              {"", "200", "-9999999", "1", "-10", "1"},
                              0,
                              nullptr,
                              nullptr,
                              1,
                              samplecheck::none},
                             {"MostNegativeNfiles",
                              {cq, "200", "2", "1", "-10", "-9999999"},
                              0,
                              nullptr,
                              nullptr,
                              0,
                              samplecheck::none},
                             {"NfilesBeyondThirtyTwoBitsReadFromEightDigits",
                              {cq, "200", "2", "1", "-10", "00000000004294967296"},
                              0,
                              nullptr,
                              nullptr,
                              0,
                              samplecheck::none},
                             {"HugeNsigsWithoutFiles",
                              {cq, "200", "99999999", "1", "-10", "0"},
                              0,
                              nullptr,
                              nullptr,
                              0,
                              samplecheck::none},
                             {"SignedPeriod",
                              {cq, "200", "1", "+1", "-10", "1"},
                              1,
                              "  1400.000",
                              "  -10.0",
                              1,
                              samplecheck::none},
                             {"ValuesEndAtCommaAndSlash",
                              {cq, "200,9", "2/9", "1,9", "-10/9", "2,9"},
                              4,
                              "  1300.000",
                              "  -10.0",
                              2,
                              samplecheck::none},
                             {"HugeFspan",
                              {cq, "2.2e36", "2", "1", "-10", "1"},
                              2,
                              "**********",
                              "  -10.0",
                              1,
                              samplecheck::none},
                             {"HugeSnr",
                              {cq, "200", "2", "1", "3.4e38", "1"},
                              2,
                              nullptr,
                              "*******",
                              1,
                              samplecheck::silentoutsidesignal},
                             {"NanSnr",
                              {cq, "200", "2", "1", "nan", "1"},
                              2,
                              nullptr,
                              "    NaN",
                              1,
                              samplecheck::allzero},
                             {"InfiniteSnr",
                              {cq, "200", "2", "1", "Infinity", "1"},
                              2,
                              nullptr,
                              "    Inf",
                              1,
                              samplecheck::silentoutsidesignal},
                             {"MinusInfiniteSnr",
                              {cq, "200", "2", "1", "-inf", "1"},
                              2,
                              nullptr,
                              "   -Inf",
                              1,
                              samplecheck::none},
                             {"TinySnr",
                              {cq, "200", "1", "1", "1e-45", "1"},
                              1,
                              nullptr,
                              "    0.0",
                              1,
                              samplecheck::none},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

// The frequencies of a huge nsigs are computed without overflow; the list runs
// out long before the signals do.
TEST(Arguments, HugeNsigsEndsWithTheMessageList) {
  scratch s;
  s.write("msgs.txt", "CQ K1ABC FN42\nK1ABC W9XYZ -15\n");
  const outcome o = s.run({"", "200", "99999999", "1", "-10", "3"},
                          {{"VESKSIM_MSGS", (s / "msgs.txt").string()}});
  EXPECT_EQ(o.status, 1);
  expectoneline(o, {"msgs.txt", "end of file"});
  const std::vector<std::string> l = lines(o.out);
  ASSERT_EQ(l.size(), 4u) << o.out;
  EXPECT_EQ(l[2].substr(0, 17), "  1   1  1300.000");
  EXPECT_EQ(l[3].substr(0, 17), "  1   2  1300.000");
  EXPECT_EQ(s.names(), std::vector<std::string>{"msgs.txt"});
}

// ---- The folder and the disk --------------------------------------------------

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
  EXPECT_TRUE(slurp(s / "000000_0000.wav") == slurp(roomy / "000000_0000.wav"));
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
  EXPECT_EQ(slurp(s / "000000_0000.wav"), earlier);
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
    EXPECT_TRUE(slurp(full / name) == slurp(roomy / name)) << name;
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

// ---- Standard output ----------------------------------------------------------

struct badoutput {
  const char* name;
  void (*inchild)();
};

class ListingOutput : public ::testing::TestWithParam<badoutput> {};

// A listing that cannot be written fails the run at once, at its header,
// before any sample file is made for nobody to know of.
TEST_P(ListingOutput, ThatCannotBeWrittenFailsTheRun) {
  scratch s;
  const outcome o = s.run({"", "200", "2", "1", "-10", "3"}, {{"VESKSIM_MSGS", examplelist()}},
                          {GetParam().inchild, {}});
  EXPECT_EQ(o.status, 1);
  expectoneline(o, {"listing", "standard output"});
  EXPECT_TRUE(samplefiles(s).empty());
  expectcompletefiles(s);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListingOutput,
                         ::testing::ValuesIn(std::vector<badoutput>{
                             {"DeviceFull",
                              [] {
                                const int fd = open("/dev/full", O_WRONLY);
                                if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
                              }},
                             {"Closed", [] { close(1); }},
                             {"ClosedWithInput",
                              [] {
                                close(0);
                                close(1);
                              }},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Signals ------------------------------------------------------------------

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
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::testing
