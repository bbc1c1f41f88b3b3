// What vesk writes, as a user meets it: an output never replaces one of the
// command's inputs, by any name; a device, a FIFO or standard output is
// written through and stays what it was, a link stays a link; a write that
// fails says why in words and leaves nothing; every file ends its lines with
// LF; an interrupted vesk decode keeps, whole, the decodes of the files it
// finished.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

#include "../casename.h"
#include "runvesk.h"
#include "score/score.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// Every file under the folder (links not followed) with its contents, or
// what it is when it is no regular file.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (e.is_symlink())
      m[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      m[name] = readall(e.path());
    else if (!e.is_directory())
      m[name] = "special";
  }
  return m;
}

// A corpus of two files with its decode list and check CSV, shared by the
// tests that only read it.
class Outputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s = new scratch;
    ASSERT_EQ(s->run({"make", "--out", "c", "--minutes", "1", "--files", "2", "--signals", "2",
                      "--snr", "-12", "--seed", "4"})
                  .status,
              0);
    ASSERT_EQ(s->run({"decode", "c", "--csv", "d.csv"}).status, 0);
    ASSERT_EQ(s->run({"check", "c", "--csv", "ref.csv"}).status, 0);
  }
  static void TearDownTestSuite() { delete s; }
  static scratch* s;
};
scratch* Outputs::s = nullptr;

const std::vector<std::string> scored = {"score", "--truth", "c/truth.csv", "--decodes", "d.csv"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// A command line ending with the output's option and value, and the input
// that output is.
struct samecase {
  const char* name;
  std::vector<std::string> args;
  const char* input;
};
using vesk::testing::PrintTo;

class OutputIsAnInput : public Outputs, public ::testing::WithParamInterface<samecase> {};

// Refused with status 2 before anything is written, the error naming the
// output and the input; every file is as it was.
TEST_P(OutputIsAnInput, IsRefusedAndTheInputKept) {
  const samecase& c = GetParam();
  std::error_code ec;
  fs::create_hard_link(*s / "c/000000_0000.wav", *s / "hard.wav", ec);
  fs::create_symlink("c/truth.csv", *s / "soft.csv", ec);
  const auto before = snapshot(s->dir());
  const outcome o = s->run(c.args);
  EXPECT_EQ(o.status, 2) << o.err;
  const std::size_t n = c.args.size();
  EXPECT_NE(o.err.find(c.args[n - 2] + " " + c.args[n - 1] + ": is the same file as the input " +
                       c.input),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(snapshot(s->dir()) == before) << c.name;
}

const char* const wav0 = "c/000000_0000.wav";
const char* const wav1 = "c/000000_0001.wav";

INSTANTIATE_TEST_SUITE_P(
    Commands, OutputIsAnInput,
    ::testing::Values(
        samecase{"WaterfallOntoItsFile", {"waterfall", wav0, "--png", wav0}, wav0},
        samecase{"WaterfallOntoItsTruthByALink",
                 {"waterfall", wav0, "--truth", "c/truth.csv", "--png", "soft.csv"},
                 "c/truth.csv"},
        samecase{"DecodeOntoItsFile", {"decode", wav1, "--csv", wav1}, wav1},
        samecase{
            "DecodeOfAFolderOntoAHardLinkOfItsFile", {"decode", "c", "--csv", "hard.wav"}, wav0},
        samecase{"CheckOntoTheTruth", {"check", "c", "--csv", "c/truth.csv"}, "c/truth.csv"},
        samecase{"CheckOntoASampleFile", {"check", "c", "--csv", wav1}, wav1},
        samecase{"ScoreOntoTheDecodes", with(scored, {"--csv", "d.csv"}), "d.csv"},
        samecase{"ScoreOntoTheTruth", with(scored, {"--png", "soft.csv"}), "c/truth.csv"},
        samecase{"ScoreOntoASampleFile", with(scored, {"--csv", wav0}), wav0},
        samecase{"ScoreOntoTheReference",
                 with(scored, {"--reference", "ref.csv", "--png", "ref.csv"}), "ref.csv"},
        samecase{"ScoreReportOntoASampleFile", with(scored, {"--html", wav1}), wav1},
        samecase{"CompareReportOntoTheDecodes",
                 {"compare", "--truth", "c/truth.csv", "--a", "d.csv", "--b", "d.csv", "--html",
                  "d.csv"},
                 "d.csv"},
        samecase{"CompareReportOntoASampleFile",
                 {"compare", "--truth", "c/truth.csv", "--a", "d.csv", "--b", "d.csv", "--html",
                  "hard.wav"},
                 wav0}),
    [](const auto& tested) { return std::string(tested.param.name); });

// vesk's own files end their lines with LF alone.
TEST_F(Outputs, EveryFileEndsItsLinesWithLf) {
  ASSERT_EQ(s->run(with(scored, {"--csv", "score.csv"})).status, 0);
  for (const char* name : {"d.csv", "ref.csv", "score.csv"}) {
    const std::string text = readall(*s / name);
    EXPECT_EQ(text.find('\r'), std::string::npos) << name;
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_EQ(text.back(), '\n') << name;
  }
}

// An output named by standard output's descriptor, or by the file standard
// output is open on, goes there in order with what the command prints. (A
// link in /dev/fd, not /dev/stdout: a fault then replaces nothing of the
// machine's.)
TEST_F(Outputs, StandardOutputIsWrittenThroughInOrder) {
  const std::string table = s->run(scored).out;
  const std::string csv = s->run(with(scored, {"--csv", "/dev/fd/1"})).out;
  ASSERT_EQ(s->run(with(scored, {"--csv", "score.csv"})).status, 0);
  EXPECT_EQ(csv, readall(*s / "score.csv") + table);
}

// A symbolic link stays, and what it names is replaced keeping its mode.
TEST_F(Outputs, ALinkIsFollowedAndTheModeKept) {
  fs::create_directories(*s / "real");
  std::ofstream(*s / "real/check.csv") << "old\n";
  fs::permissions(*s / "real/check.csv", static_cast<fs::perms>(0600));
  fs::create_symlink("real/check.csv", *s / "link.csv");
  ASSERT_EQ(s->run({"check", "c", "--csv", "link.csv"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(*s / "link.csv"));
  EXPECT_EQ(readall(*s / "real/check.csv"), readall(*s / "ref.csv"));
  EXPECT_EQ(fs::status(*s / "real/check.csv").permissions(), static_cast<fs::perms>(0600));
}

// A picture drawn by gnuplot onto standard output arrives whole.
TEST_F(Outputs, APictureGoesThroughToStandardOutput) {
  const outcome o = s->run({"waterfall", "c/000000_0000.wav", "--png", "/dev/fd/1"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  ASSERT_GE(o.out.size(), 12u);
  EXPECT_EQ(o.out.compare(o.out.size() - 8, 4, "IEND"), 0);
}

// Onto a device (nodes made here, so that a fault replaces no device of the
// machine): written through, the node kept; a full one fails in words with
// status 1 and leaves no temporary file, in the folder or in $TMPDIR.
TEST_F(Outputs, DevicesAreWrittenThroughAndStay) {
  const fs::path dev = *s / "dev";
  fs::create_directories(dev / "tmp");
  if (mknod((dev / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod((dev / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make device nodes here (not root)";
  const auto inchild = [&] { setenv("TMPDIR", (dev / "tmp").c_str(), 1); };
  const auto vesk = [&](const std::vector<std::string>& args) {
    return runin(s->dir(), veskbin(), args, inchild);
  };
  EXPECT_EQ(vesk(with(scored, {"--csv", "dev/null", "--png", "dev/null"})).status, 0);
  for (const std::vector<std::string>& args :
       {with(scored, {"--csv", "dev/full"}), with(scored, {"--png", "dev/full"}),
        std::vector<std::string>{"check", "c", "--csv", "dev/full"},
        std::vector<std::string>{"decode", "c", "--csv", "dev/full"}}) {
    const outcome o = vesk(args);
    EXPECT_EQ(o.status, 1) << args[0] << " " << args.back();
    EXPECT_NE(o.err.find("vesk " + args[0] + ": dev/full: cannot write: No space left on device"),
              std::string::npos)
        << o.err;
  }
  for (const char* node : {"null", "full"}) {
    struct stat st {};
    ASSERT_EQ(stat((dev / node).c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << node;
  }
  EXPECT_TRUE(fs::is_empty(dev / "tmp"));
  EXPECT_EQ(snapshot(dev).size(), 2u);
}

// An input that cannot be opened is named with the reason.
TEST_F(Outputs, AMissingTruthIsNamedWithTheReason) {
  const outcome o = s->run({"score", "--truth", "none.csv", "--decodes", "d.csv"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "vesk score: none.csv: cannot open: No such file or directory\n");
}

struct stopcase {
  const char* name;
  bool tofile;  // --csv FILE, else standard output
};

class DecodeInterrupted : public ::testing::TestWithParam<stopcase> {};

// Ctrl-C once rows have been written: the output holds the header and the
// rows of the first N files, whole and exactly as a run of those files alone
// gives them; standard error says N; the program ends by the signal.
TEST_P(DecodeInterrupted, KeepsTheDecodesOfTheFilesFinished) {
  scratch f;
  ASSERT_EQ(f.run({"make", "--out", "c", "--minutes", "1", "--files", "40", "--signals", "2",
                   "--snr", "-12", "--seed", "9"})
                .status,
            0);
  const std::string header = "file,freq_hz,dt_s,message,snr_db,drift_hz_per_min,cycles_per_bit\n";
  std::vector<std::string> args = {"decode", "c", "--threads", "2"};
  if (GetParam().tofile) args.insert(args.end(), {"--csv", "d.csv"});
  // The rows written so far: the temporary file's, or standard output's.
  const auto rowswritten = [&] {
    const fs::path stdoutfile = f.dir().string() + ".out";
    if (!GetParam().tofile) return readall(stdoutfile).size() > header.size();
    for (const auto& e : fs::directory_iterator(f.dir()))
      if (e.path().filename().string().rfind(".d.csv.", 0) == 0 &&
          readall(e.path()).size() > header.size())
        return true;
    return false;
  };
  const outcome o = f.run(args, [&](pid_t pid) {
    if (waitfor(pid, rowswritten)) kill(pid, SIGINT);
  });
  EXPECT_EQ(o.status, 128 + SIGINT) << o.err;
  std::smatch m;
  const std::regex said(
      "vesk decode: interrupted with ([0-9]+) files finished of 40; their "
      "decodes are written to ([^\n]*)\n");
  ASSERT_TRUE(std::regex_search(o.err, m, said)) << o.err;
  EXPECT_EQ(m[2].str(), GetParam().tofile ? "d.csv" : "standard output");
  const int n = std::stoi(m[1].str());
  ASSERT_GE(n, 1);
  ASSERT_LT(n, 40);
  const std::string kept = GetParam().tofile ? readall(f / "d.csv") : o.out;
  if (GetParam().tofile) {
    EXPECT_EQ(o.out, "");
  }

  std::vector<std::string> first = {"decode", "--threads", "2"};
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "c/000000_%04d.wav", i);
    first.push_back(name);
  }
  const outcome alone = f.run(first);
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(kept, alone.out);
  EXPECT_EQ(kept.compare(0, header.size(), header), 0);
  for (const auto& e : fs::directory_iterator(f.dir()))
    EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
}

INSTANTIATE_TEST_SUITE_P(Outputs, DecodeInterrupted,
                         ::testing::Values(stopcase{"ToStandardOutput", false},
                                           stopcase{"ToACsvFile", true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vesk::testing
