// vesk make through the program: the corpus is the same for any thread count,
// any split into shards and when replayed; bad options (and bad records to
// replay) are refused with their value and nothing written; --force replaces
// only an earlier corpus's own files; a folder takes one run at a time; an
// interrupted or killed run leaves only complete files and a truth of exactly
// those; the files open in other tools.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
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
    whole_ = new std::map<std::string, std::string>(s_->contents("whole"));
    // No progress line when standard error is not a terminal, only the
    // summary.
    const std::string signals = std::to_string(truthlines(whole_->at("truth.csv")).size());
    EXPECT_TRUE(std::regex_match(
        o.err, std::regex("vesk make: 7 files, " + signals +
                          " signals in whole, [0-9]+\\.[0-9] s \\([0-9]+\\.[0-9] files/s, 1 "
                          "thread\\)\n")))
        << o.err;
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
  // LF line ends: no CR anywhere.
  EXPECT_EQ(whole_->at("truth.csv").find('\r'), std::string::npos);
  EXPECT_NE(whole_->at("corpus.json").find("\"files_here\": 7,"), std::string::npos);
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
      for (const std::string& r : truthlines(readall(*s_ / out / "truth.csv")))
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
  std::ofstream(s / "latin1.txt") << "CQ K1ABC FN42\nCQ \xe9K1ABC FN42\n";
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
        {"Format", {"--format", "mp3"}, "--format mp3: must be wav, raw44 or flac"},
        {"Rate", {"--rate", "44000"}, "--rate 44000: must be 8000, 11025, 12000"},
        {"Bits", {"--bits", "8"}, "--bits 8: must be 16, 24, 32 or float"},
        {"Channels", {"--channels", "3"}, "--channels 3: must be 1 or 2"},
        {"StereoMono", {"--stereo", "left"}, "--stereo left: goes only with --channels 2"},
        {"Raw44At48k",
         {"--format", "raw44", "--rate", "48000"},
         "--format raw44: raw44 is vesksim's layout"},
        {"FlacFloat",
         {"--format", "flac", "--bits", "float"},
         "--bits float: FLAC holds 16- or 24-bit samples"},
        {"BandAbove8000",
         {"--rate", "8000", "--freq", "3000:3600"},
         "--freq 3000:3600: the signals must lie below 45 % of --rate 8000 Hz"},
        {"Level", {"--level", "3"}, "--level 3: must be -150 to 0 dBFS"},
        {"Clock",
         {"--clock-ppm", "0:2000"},
         "--clock-ppm 0:2000: needs -1000 <= A <= B <= 1000 ppm"},
        {"SigmfFlac", {"--format", "flac", "--sigmf"}, "--sigmf: goes with 16- or 32-bit"},
        {"Threads", {"--threads", "0"}, "--threads 0: must be 1 to 1024"},
        {"EmptyMessage", {"--message", ""}, "--message \"\": an empty message"},
        {"BlankIn22", {"--message", std::string(22, ' ') + "X"}, "an empty message"},
        {"NewlineMessage", {"--message", "CQ\nK1ABC"}, "holds a control character (code 10)"},
        {"Latin1Message",
         {"--message", "CQ \xe9K1ABC FN42"},
         "holds the byte 0xE9 (character 4), which is not ASCII"},
        {"Utf8Message", {"--message", "CQ \xc3\xa9K1ABC"}, "holds the byte 0xC3 (character 4)"},
        {"Latin1List",
         {"--messages", "latin1.txt"},
         "--messages latin1.txt: line 2 holds the byte 0xE9"},
        {"MissingList", {"--messages", "none.txt"}, "--messages none.txt: cannot open"},
        {"EmptyList", {"--messages", "list.txt"}, "--messages list.txt: holds no message"},
        {"RandomAndGiven", {"--random-messages", "--message", "CQ"}, "--random-messages"},
        {"ReplayAndFiles",
         {"--replay", "x.json", "--files", "2"},
         "--files 2: cannot be given with --replay, which takes every option"},
        {"ReplayAndEmptyFiles",
         {"--replay", "x.json", "--files", ""},
         "--files \"\": cannot be given with --replay"},
        {"ReplayAndEven", {"--replay", "x.json", "--even"}, "--even: cannot be given with"},
        {"ReplayMissing", {"--replay", "x.json"}, "--replay x.json: cannot open"},
        {"FolderFull",
         {"--out", "full"},
         "--out full: holds files already (x); give a new or empty folder, or --force"},
        {"OutEmpty", {"--out", ""}, "--out \"\": an empty name; give the folder"},
        {"OutAFile", {"--out", "list.txt"}, "--out list.txt: is not a folder"},
        {"Unknown", {"--fast"}, "--fast"},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

// Every file and folder under `d` with its contents ("<folder>" for a folder,
// "-> TARGET" for a link), to tell that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& d) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::recursive_directory_iterator(d)) {
    const std::string name = fs::relative(e.path(), d).string();
    if (e.is_symlink())
      m[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      m[name] = "<folder>";
    else
      m[name] = readall(e.path());
  }
  return m;
}

// The earlier corpus of the --force tests: files 2 and 4 of four one-minute
// files.
const std::vector<std::string> earlier = {"make", "--out",   "c",   "--minutes", "1", "--files",
                                          "4",    "--shard", "2/2", "--seed",    "5"};

// Names that recorders give their files, and others, in a folder that holds
// no corpus: --force refuses, naming them, and removes nothing.
TEST(Force, RefusesAFolderThatHoldsNoCorpus) {
  for (const char* name :
       {"240601_1230.wav", "000001_0000.wav", "123456_2359.wav", "000000_0000.wav",
        ".000000_0000.wav.a1B2c3", "truth.csv", "notes.txt"}) {
    scratch s;
    fs::create_directory(s / "f");
    std::ofstream(s / "f" / name) << "mine";
    const outcome o = s.run({"make", "--out", "f", "--force", "--minutes", "1"});
    EXPECT_EQ(o.status, 2) << name << ": " << o.err;
    EXPECT_NE(o.err.find(std::string("--out f: holds files but no earlier corpus (no "
                                     "corpus.json): ") +
                         name + "; --force removes only"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(s.contents("f"), (std::map<std::string, std::string>{{name, "mine"}})) << name;
  }
}

// An earlier corpus, with the temporary files of a run killed while writing,
// is replaced whole: the folder becomes what a fresh run makes.
TEST(Force, ReplacesAnEarlierCorpusWhole) {
  scratch s;
  ASSERT_EQ(s.run(earlier).status, 0);
  for (const char* t : {".000000_0003.wav.a1B2c3", ".truth.csv.Zz09aa", ".corpus.json.q1W2e3"})
    std::ofstream(s / "c" / t) << "part";
  const std::vector<std::string> now = {"make", "--minutes", "2", "--files", "1"};
  const outcome o = s.run(with(now, {"--out", "c", "--force"}));
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(s.run(with(now, {"--out", "fresh"})).status, 0);
  EXPECT_TRUE(s.contents("c") == s.contents("fresh"));
}

// Beside an earlier corpus, anything it did not write makes --force refuse,
// naming it, and nothing at all is removed.
TEST(Force, RefusesAnEarlierCorpusWithOtherFiles) {
  const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
      {"notes.txt", [](const fs::path& c) { std::ofstream(c / "notes.txt") << "mine"; }},
      // File 1 is another shard's, file 5 past the corpus's end: the corpus
      // did not write them, whatever their size.
      {"000000_0000.wav",
       [](const fs::path& c) { fs::copy_file(c / "000000_0001.wav", c / "000000_0000.wav"); }},
      {"000000_0004.wav",
       [](const fs::path& c) { fs::copy_file(c / "000000_0001.wav", c / "000000_0004.wav"); }},
      // One of the corpus's names holding a file of another size.
      {"000000_0003.wav",
       [](const fs::path& c) { std::ofstream(c / "000000_0003.wav") << "mine"; }},
      {"recordings", [](const fs::path& c) { fs::create_directory(c / "recordings"); }},
      // A link under a corpus name is no file the corpus wrote.
      {"000000_0001.wav",
       [](const fs::path& c) {
         fs::rename(c / "000000_0001.wav", c / ".." / "kept.wav");
         fs::create_symlink(c / ".." / "kept.wav", c / "000000_0001.wav");
       }},
  };
  for (const auto& [name, add] : cases) {
    scratch s;
    ASSERT_EQ(s.run(earlier).status, 0);
    add(s / "c");
    const auto before = snapshot(s.dir());
    const outcome o = s.run({"make", "--out", "c", "--force"});
    EXPECT_EQ(o.status, 2) << name << ": " << o.err;
    EXPECT_NE(o.err.find(std::string("--out c: holds files that the earlier corpus there did "
                                     "not write: ") +
                         name + "; --force removes only that corpus's files"),
              std::string::npos)
        << o.err;
    EXPECT_TRUE(snapshot(s.dir()) == before) << name;
  }
}

// A record that cannot be read tells no files apart: --force refuses.
TEST(Force, RefusesWhenTheRecordCannotBeRead) {
  scratch s;
  ASSERT_EQ(s.run(earlier).status, 0);
  std::string record = readall(s / "c" / "corpus.json");
  record.replace(record.find("\"files\": 4,"), 11, "\"files\": 4.5,");
  std::ofstream(s / "c" / "corpus.json") << record;
  const auto before = snapshot(s.dir());
  const outcome o = s.run({"make", "--out", "c", "--force"});
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_NE(o.err.find("--out c: its corpus.json cannot be read (c/corpus.json: options.files "
                       "4.5: not a whole number), so --force cannot tell"),
            std::string::npos)
      << o.err;
  EXPECT_TRUE(snapshot(s.dir()) == before);
}

// A folder that one run is making is refused to another, which writes
// nothing; free again, it takes a corpus and no lock file is left in it.
TEST(Lock, AFolderInUseIsRefused) {
  scratch s;
  fs::create_directory(s / "c");
  const int fd = open((s / "c").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const outcome o = s.run({"make", "--out", "c", "--minutes", "1"});
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_EQ(o.err.rfind("vesk make: --out c: another vesk make is making a corpus in this folder "
                        "now; wait for it to end or give another folder\n",
                        0),
            0u)
      << o.err;
  EXPECT_TRUE(fs::is_empty(s / "c"));
  close(fd);
  const outcome p = s.run({"make", "--out", "c", "--minutes", "1"});
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(s.contents("c").size(), 3u);
}

// Two runs started together into one folder: one makes its corpus, the other
// is refused (the folder is in use, or holds the first's files), and the
// corpus is the first's alone.
TEST(Lock, TwoRunsAtOnceMakeOneCorpus) {
  scratch s;
  auto args = [](const std::string& seed, const std::string& out) {
    return std::vector<std::string>{"make", "--out",     out, "--minutes", "1", "--files",
                                    "20",   "--threads", "2", "--seed",    seed};
  };
  ASSERT_EQ(s.run(args("1", "one")).status, 0);
  ASSERT_EQ(s.run(args("2", "two")).status, 0);
  for (int trial = 0; trial < 3; ++trial) {
    const std::string out = "both" + std::to_string(trial);
    outcome second;
    const scratch other;  // a place of its own for the second run's outputs
    const outcome first =
        s.run(args("1", out), [&](pid_t) { second = other.run(args("2", (s / out).string())); });
    ASSERT_TRUE((first.status == 0 && second.status == 2) ||
                (first.status == 2 && second.status == 0))
        << first.status << " " << first.err << second.status << " " << second.err;
    const std::string& refused = first.status == 2 ? first.err : second.err;
    EXPECT_TRUE(refused.find("another vesk make is making a corpus") != std::string::npos ||
                refused.find("holds files already") != std::string::npos)
        << refused;
    EXPECT_TRUE(s.contents(out) == s.contents(first.status == 0 ? "one" : "two")) << trial;
  }
}

// --replay reads corpus.json through the command line's checks: what the
// command line refuses is refused, naming the record, the key and the value,
// and nothing is made.
TEST(Replay, RefusesWhatTheCommandLineRefuses) {
  scratch s;
  ASSERT_EQ(s.run({"make", "--out", "c", "--minutes", "1", "--message", "CQ K1ABC FN42"}).status,
            0);
  const std::string good = readall(s / "c" / "corpus.json");
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"\"files\": 1,", "\"files\": 1.9,"}, "options.files 1.9: not a whole number"},
      {{"\"files\": 1,", "\"files\": 1e300,"}, "options.files 1e+300: not a whole number"},
      {{"\"seed\": 1,", "\"seed\": -1,"}, "options.seed -1: must be a whole number from 0"},
      {{"\"CQ K1ABC FN42\"", "\"CQ\\nK1ABC\""},
       "options.messages[0] \"CQ\\nK1ABC\": holds a control character (code 10)"},
      {{"\"CQ K1ABC FN42\"", "\"" + std::string(100000, 'A') + "\""},
       "options.messages[0] \"" + std::string(55, 'A') + " ...: longer than 22 characters"},
      {{"\"channel\": \"awgn\"", "\"channel\": \"x,\\\"y\\\"\\r\\nz\""},
       "options.channel \"x,\\\"y\\\"\\r\\nz\": not awgn, good, moderate, poor, flutter or "
       "custom"},
  };
  for (const auto& [edit, says] : cases) {
    std::string text = good;
    ASSERT_NE(text.find(edit.first), std::string::npos) << edit.first;
    text.replace(text.find(edit.first), edit.first.size(), edit.second);
    std::ofstream(s / "bad.json") << text;
    const outcome o = s.run({"make", "--replay", "bad.json", "--out", "r"});
    EXPECT_EQ(o.status, 2) << says << ": " << o.err;
    EXPECT_EQ(o.err.rfind("vesk make: --replay: bad.json: " + says, 0), 0u) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.find("\nRun ")) << "one line: " << o.err;
    EXPECT_FALSE(fs::exists(s / "r")) << says;
  }
}

// What an ended run leaves in `dir`: no temporary file, complete sample
// files only, and a truth whose every line is whole and that lists exactly
// the files there are (a killed run: at most one file more, the one whose
// truth was written just before it was to be renamed). Returns the files.
std::set<std::string> leftin(const fs::path& dir, bool killed = false) {
  std::set<std::string> wavs, listed;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!killed) {
      EXPECT_NE(name[0], '.') << "temporary file " << name;
    }
    if (name.size() == 15 && name[0] != '.') {
      wavs.insert(name);
      EXPECT_EQ(fs::file_size(e.path()), 1296044u) << name;
    }
  }
  EXPECT_TRUE(fs::exists(dir / "corpus.json"));
  try {
    for (const corpus::truthrow& r : corpus::readtruth((dir / "truth.csv").string()))
      listed.insert(r.file);
  } catch (const corpus::badtruth& e) {
    ADD_FAILURE() << e.what();
  }
  if (!killed) {
    EXPECT_EQ(wavs, listed);
  } else {
    for (const std::string& w : wavs)
      EXPECT_TRUE(listed.count(w)) << w << " is in place without its truth";
    EXPECT_LE(listed.size(), wavs.size() + 1);
  }
  return wavs;
}

// The run of the signal tests: long enough to be stopped half way.
const std::vector<std::string> longrun = {
    "make",      "--out", "c",         "--minutes", "1",         "--files", "400",
    "--signals", "3",     "--channel", "poor",      "--threads", "2"};

// Waits until `n` sample files are in place in `dir` (the threads finish
// them out of order: whichever they are).
void waitforfiles(const fs::path& dir, std::size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto inplace = [&] {
    std::size_t k = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      k += e.path().extension() == ".wav" && e.path().filename().string()[0] != '.';
    return k;
  };
  while (inplace() < n && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// A run ended by a signal finishes in good order: only complete files
// remain, and the truth lists exactly those.
TEST(Interrupted, LeavesCompleteFilesAndTheirTruth) {
  scratch s;
  const outcome o = s.run(longrun, [&](pid_t pid) {
    waitforfiles(s / "c", 4);
    kill(pid, SIGTERM);
  });
  EXPECT_EQ(o.status, 128 + SIGTERM) << o.err;
  const auto wavs = leftin(s / "c");
  EXPECT_GE(wavs.size(), 4u);
  EXPECT_LT(wavs.size(), 400u);
}

// A second signal (Ctrl-C twice) ends the run at once, at any moment: the
// truth written as the files were put in place still lists exactly the
// complete files.
TEST(Interrupted, TwiceLeavesCompleteFilesAndTheirTruth) {
  for (const int gap : {0, 1, 3, 10, 30}) {
    scratch s;
    const outcome o = s.run(longrun, [&](pid_t pid) {
      waitforfiles(s / "c", 4);
      kill(pid, SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(gap));
      kill(pid, SIGINT);
    });
    EXPECT_EQ(o.status, 128 + SIGINT) << gap << " ms: " << o.err;
    EXPECT_GE(leftin(s / "c").size(), 4u) << gap << " ms";
  }
}

// Killed (no signal to catch), the run still leaves a truth of every file in
// place, and the folder takes a new corpus with --force.
TEST(Interrupted, KilledLeavesATruthOfTheFilesInPlace) {
  for (const std::size_t n : {3u, 12u}) {
    scratch s;
    const outcome o = s.run(longrun, [&](pid_t pid) {
      waitforfiles(s / "c", n);
      kill(pid, SIGKILL);
    });
    EXPECT_EQ(o.status, 128 + SIGKILL) << o.err;
    EXPECT_GE(leftin(s / "c", true).size(), n);
    const outcome again = s.run({"make", "--out", "c", "--minutes", "1", "--force"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(s.contents("c").size(), 3u);
  }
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
  const std::string err = readall(s / "err");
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
  const std::string tty = readall(s / "tty");
  EXPECT_NE(tty.find("\r\033[Kvesk make: "), std::string::npos) << tty;
  EXPECT_NE(tty.find(" of 12 files, "), std::string::npos) << tty;
  // Erased before the summary.
  const std::size_t summary = tty.find("vesk make: 12 files, 12 signals in c, ");
  ASSERT_NE(summary, std::string::npos) << tty;
  EXPECT_EQ(tty.substr(summary - 4, 4), "\r\033[K") << tty;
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
