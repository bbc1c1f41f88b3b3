// vesk make through the program: the corpus is the same for any thread count,
// any split into shards and when replayed; bad options are refused with their
// value and nothing written; an interrupted run leaves only complete files and
// a truth of exactly those; the files open in other tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "../casename.h"
#include "corpus/truth.h"
#include "runvesk.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> corpusargs = {
    "make", "--minutes",    "1",      "--files",   "7",        "--signals",
    "2:4",  "--snr-random", "-25:-5", "--channel", "moderate", "--drift",
    "-1:1", "--dt",         "0:2",    "--seed",    "42"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The truth's data lines (header dropped).
std::vector<std::string> truthlines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string l;
  std::getline(in, l);
  while (std::getline(in, l))
    v.push_back(l);
  return v;
}

class Reproducible : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_ = new scratch;
    const outcome o = s_->run(with(corpusargs, {"--out", "whole", "--threads", "1"}));
    ASSERT_EQ(o.status, 0) << o.err;
    // No progress line when standard error is not a terminal.
    ASSERT_EQ(o.err, "");
    whole_ = new std::map<std::string, std::string>(s_->contents("whole"));
  }
  static void TearDownTestSuite() {
    delete whole_;
    delete s_;
  }
  static scratch* s_;
  static std::map<std::string, std::string>* whole_;
};
scratch* Reproducible::s_ = nullptr;
std::map<std::string, std::string>* Reproducible::whole_ = nullptr;

TEST_F(Reproducible, TheCorpusHasItsFilesTruthAndRecord) {
  EXPECT_EQ(whole_->size(), 9u);
  EXPECT_TRUE(whole_->count("000000_0006.wav"));
  EXPECT_TRUE(whole_->count("truth.csv"));
  EXPECT_TRUE(whole_->count("corpus.json"));
  const auto rows = truthlines(whole_->at("truth.csv"));
  EXPECT_GE(rows.size(), 14u);
  EXPECT_LE(rows.size(), 28u);
}

TEST_F(Reproducible, AnyThreadCountMakesTheSameBytes) {
  for (const char* t : {"2", "7"}) {
    const std::string out = std::string("threads") + t;
    const outcome o = s_->run(with(corpusargs, {"--out", out, "--threads", t}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(s_->contents(out) == *whole_) << t << " threads";
  }
}

TEST_F(Reproducible, ShardsTogetherAreTheWholeCorpus) {
  for (int n : {2, 3}) {
    std::map<std::string, std::string> files;
    std::vector<std::string> rows;
    for (int k = 1; k <= n; ++k) {
      const std::string out = "shard" + std::to_string(k) + "of" + std::to_string(n);
      const outcome o = s_->run(
          with(corpusargs, {"--out", out, "--shard", std::to_string(k) + "/" + std::to_string(n)}));
      ASSERT_EQ(o.status, 0) << o.err;
      for (auto& [name, bytes] : s_->contents(out))
        if (name.size() == 15) {
          EXPECT_FALSE(files.count(name)) << name << " in two shards";
          files[name] = bytes;
        }
      for (const std::string& r : truthlines(slurp(*s_ / out / "truth.csv")))
        rows.push_back(r);
    }
    std::map<std::string, std::string> want = *whole_;
    want.erase("truth.csv");
    want.erase("corpus.json");
    EXPECT_TRUE(files == want) << n << " shards";
    std::vector<std::string> all = truthlines(whole_->at("truth.csv"));
    std::sort(rows.begin(), rows.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(rows, all) << n << " shards";
  }
}

TEST_F(Reproducible, ReplayMakesTheSameBytes) {
  const outcome o =
      s_->run({"make", "--replay", (*s_ / "whole" / "corpus.json").string(), "--out", "again"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(s_->contents("again") == *whole_);
}

TEST_F(Reproducible, AnotherSeedMakesOtherFiles) {
  const outcome o = s_->run(with(corpusargs, {"--out", "seed43", "--seed", "43"}));
  ASSERT_EQ(o.status, 0) << o.err;
  const auto other = s_->contents("seed43");
  EXPECT_NE(other.at("000000_0000.wav"), whole_->at("000000_0000.wav"));
  EXPECT_NE(other.at("truth.csv"), whole_->at("truth.csv"));
}

struct badcase {
  const char* name;
  std::vector<std::string> args;
  const char* says;
};
using vesk::testing::PrintTo;

class BadOption : public ::testing::TestWithParam<badcase> {};

TEST_P(BadOption, IsRefusedWithItsValueAndNothingWritten) {
  const badcase& c = GetParam();
  scratch s;
  fs::create_directory(s / "full");
  std::ofstream(s / "full" / "x") << "x";
  std::ofstream(s / "list.txt") << "# nothing\n\n";
  const outcome o = s.run(with({"make", "--out", "c"}, c.args));
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  EXPECT_EQ(o.err.rfind("vesk make: ", 0), 0u) << o.err;
  EXPECT_TRUE(o.out.empty());
  EXPECT_FALSE(fs::exists(s / "c"));
  EXPECT_EQ(s.contents("full").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadOption,
    ::testing::ValuesIn(std::vector<badcase>{
        {"Minutes3", {"--minutes", "3"}, "--minutes 3: must be 1, 2, 5, 10 or 30"},
        {"FilesZero", {"--files", "0"}, "--files 0: must be 1 or more"},
        {"FilesWord", {"--files", "ten"}, "--files ten: not a whole number"},
        {"SignalsReversed", {"--signals", "5:4"}, "--signals 5:4:"},
        {"SnrTwoParts", {"--snr", "1:2"}, "--snr 1:2: must be X or A:B:STEP"},
        {"SnrStepZero", {"--snr", "-30:-20:0"}, "--snr -30:-20:0:"},
        {"SnrRandomOne", {"--snr-random", "5"}, "--snr-random 5: must be A:B"},
        {"BothLevels", {"--snr", "1", "--snr-random", "1:2"}, "--snr-random 1:2:"},
        {"FreqReversed", {"--freq", "1600:1200"}, "--freq 1600:1200: LO is above HI"},
        {"FreqNyquist", {"--freq", "1200:5999"}, "--freq 1200:5999:"},
        {"DoNotFit", {"--signals", "100"}, "--freq 1200:1600: 100 signals"},
        {"GapNegative", {"--min-gap", "-1"}, "--min-gap -1:"},
        {"DtBeyond", {"--dt", "200"}, "--dt 200:200:"},
        {"DriftWord", {"--drift", "x"}, "--drift x: not a number"},
        {"Channel", {"--channel", "bad"}, "--channel bad: must be awgn, good"},
        {"Doppler", {"--doppler", "-1"}, "--doppler -1:"},
        {"Paths", {"--paths", "3"}, "--paths 3: must be 1 or 2"},
        {"Seed", {"--seed", "-1"}, "--seed -1:"},
        {"ShardZero", {"--shard", "0/2"}, "--shard 0/2:"},
        {"ShardBeyond", {"--shard", "3/2"}, "--shard 3/2:"},
        {"Format", {"--format", "mp3"}, "--format mp3: must be wav or raw44"},
        {"Threads", {"--threads", "0"}, "--threads 0: must be 1 to 1024"},
        {"EmptyMessage", {"--message", ""}, "--message \"\": an empty message"},
        {"MissingList", {"--messages", "none.txt"}, "--messages none.txt: cannot open"},
        {"EmptyList", {"--messages", "list.txt"}, "--messages list.txt: holds no message"},
        {"RandomAndGiven", {"--random-messages", "--message", "CQ"}, "--random-messages"},
        {"ReplayAndFiles", {"--replay", "x.json", "--files", "2"}, "--files"},
        {"ReplayMissing", {"--replay", "x.json"}, "--replay x.json: cannot open"},
        {"FolderFull", {"--out", "full"}, "--out full: already holds files"},
        {"Unknown", {"--fast"}, "--fast"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Folder, ForceReplacesAnOldCorpusAndKeepsOtherFiles) {
  scratch s;
  fs::create_directory(s / "c");
  std::ofstream(s / "c" / "000000_0010.wav") << "old";
  std::ofstream(s / "c" / ".000000_0012.wav.a1B2c3") << "old";
  std::ofstream(s / "c" / "truth.csv") << "old";
  std::ofstream(s / "c" / "notes.txt") << "mine";
  std::ofstream(s / "c" / "000000_2400.wav") << "not a corpus name";
  const outcome o = s.run({"make", "--out", "c", "--minutes", "1", "--force"});
  ASSERT_EQ(o.status, 0) << o.err;
  const auto c = s.contents("c");
  EXPECT_FALSE(c.count("000000_0010.wav"));
  EXPECT_FALSE(c.count(".000000_0012.wav.a1B2c3"));
  EXPECT_NE(c.at("truth.csv"), "old");
  EXPECT_TRUE(c.count("notes.txt"));
  EXPECT_TRUE(c.count("000000_2400.wav"));
  EXPECT_TRUE(c.count("000000_0000.wav"));
}

// A run ended by a signal: only complete files remain, no temporary file, and
// the truth lists exactly the files there are.
TEST(Interrupted, LeavesCompleteFilesAndTheirTruth) {
  scratch s;
  const outcome o =
      s.run({"make", "--out", "c", "--minutes", "1", "--files", "400", "--signals", "3",
             "--channel", "poor", "--threads", "2"},
            [&](pid_t pid) {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
              // Files are finished out of order by the threads:
              // wait until four are in place, whichever they are.
              auto inplace = [&] {
                std::size_t n = 0;
                std::error_code ec;
                for (const auto& e : fs::directory_iterator(s / "c", ec))
                  n += e.path().extension() == ".wav" && e.path().filename().string()[0] != '.';
                return n;
              };
              while (inplace() < 4 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
              kill(pid, SIGTERM);
            });
  EXPECT_EQ(o.status, 128 + SIGTERM) << o.err;
  std::set<std::string> wavs, listed;
  for (const auto& [name, bytes] : s.contents("c")) {
    EXPECT_NE(name[0], '.') << "temporary file " << name;
    if (name.size() == 15) {
      wavs.insert(name);
      EXPECT_EQ(bytes.size(), 1296044u) << name;
    }
  }
  for (const std::string& r : truthlines(slurp(s / "c" / "truth.csv")))
    listed.insert(r.substr(0, 15));
  EXPECT_EQ(wavs, listed);
  EXPECT_GE(wavs.size(), 4u);
  EXPECT_LT(wavs.size(), 400u);
}

// A run that fails while working (here a file-size limit below one file's
// size, so every file fails once its first megabyte is written) ends with
// status 1 naming the file, and its truth lists exactly the files there are:
// none.
TEST(Failing, NamesTheFileAndLeavesATruthOfTheCompleteFiles) {
  scratch s;
  const std::string cmd = "cd " + s.dir().string() + " && ulimit -f 2000 && exec " + veskbin() +
                          " make --out c --minutes 1 --files 3 --threads 1 2>err";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1);
  const std::string err = slurp(s / "err");
  EXPECT_EQ(err, "vesk make: c/000000_0000.wav: cannot write: File too large\n");
  const auto c = s.contents("c");
  EXPECT_EQ(c.size(), 2u);  // truth.csv and corpus.json only
  EXPECT_TRUE(truthlines(c.at("truth.csv")).empty());
}

// On a terminal (script(1) gives the program one) the progress line counts
// the files and is erased at the end.
TEST(Progress, ShowsOnATerminalAndIsErased) {
  if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1)";
  scratch s;
  const std::string cmd = "cd " + s.dir().string() + " && script -qec '" + veskbin() +
                          " make --out c --minutes 1 --files 12 --threads 1' /dev/null >tty";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string tty = slurp(s / "tty");
  EXPECT_NE(tty.find(" of 12 files, "), std::string::npos) << tty;
  EXPECT_EQ(tty.substr(tty.size() - 4), "\r\033[K") << tty;
}

// A command ended by a signal on a terminal erases its progress line before
// the program ends, so that the shell's prompt starts on a clean line.
TEST(Progress, ErasedWhenACommandIsEndedBySignal) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer holds a signal back until the thread that took it makes
  // certain library calls, which a thread decoding a file may not make before
  // the command ends; the other builds run this test.
  GTEST_SKIP() << "signals are held back under ThreadSanitizer";
#endif
  scratch s;
  ASSERT_EQ(s.run({"make", "--out", "c", "--minutes", "1", "--files", "100"}).status, 0);
  for (const char* command : {"decode", "check"}) {
    terminal tty;
    ASSERT_TRUE(tty.ok());
    const outcome o = runin(
        s.dir(), veskbin(), {command, "c", "--threads", "1"}, [&] { tty.attach(); },
        [&](pid_t pid) {
          if (waitfor(pid, [&] { return tty.shown().find(" of 100 files") != std::string::npos; }))
            kill(pid, SIGINT);
        });
    const std::string shown = tty.shown();
    EXPECT_EQ(o.status, 128 + SIGINT) << command << ": " << shown;
    const std::size_t line = shown.rfind(" of 100 files");
    ASSERT_NE(line, std::string::npos) << command << ": " << shown;
    EXPECT_NE(shown.find("\r\033[K", line), std::string::npos)
        << command << ": the line is left on the screen: " << shown.substr(line);
  }
}

// Other tools open the files: sox reads their rate, channels and length,
// Python's wave module the same.
TEST(OtherTools, SoxAndPythonOpenTheFiles) {
  scratch s;
  ASSERT_EQ(s.run({"make", "--out", "c", "--minutes", "1"}).status, 0);
  const std::string f = (s / "c" / "000000_0000.wav").string();
  if (std::system("command -v sox >/dev/null") == 0) {
    EXPECT_EQ(std::system(("test \"$(soxi -r " + f + ")\" = 12000 && test \"$(soxi -c " + f +
                           ")\" = 1 && test \"$(soxi -s " + f + ")\" = 648000 && sox " + f +
                           " -n stat 2>/dev/null")
                              .c_str()),
              0);
  }
  if (std::system("command -v python3 >/dev/null") == 0) {
    EXPECT_EQ(std::system(("python3 -c \"import wave,sys; w=wave.open('" + f +
                           "'); sys.exit(0 if (w.getnchannels(), w.getsampwidth(), "
                           "w.getframerate(), w.getnframes()) == (1, 2, 12000, 648000) else 1)\"")
                              .c_str()),
              0);
  }
}

TEST(Program, HelpAndVersion) {
  scratch s;
  const outcome v = s.run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("vesk ", 0), 0u) << v.out;
  const outcome h = s.run({"make", "--help"});
  EXPECT_EQ(h.status, 0);
  for (const char* opt : {"--out", "--messages", "--snr-random", "--min-gap", "--channel",
                          "--doppler", "--shard", "--replay", "--threads", "--format"})
    EXPECT_NE(h.out.find(opt), std::string::npos) << opt;
  EXPECT_EQ(s.run({}).status, 2);
}

}  // namespace
}  // namespace vesk::testing
