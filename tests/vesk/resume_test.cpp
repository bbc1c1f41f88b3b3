// vesk make --resume through the program: a run ended by a signal or killed at
// any moment and resumed gives the corpus an uninterrupted run gives, byte for
// byte, truth.csv and corpus.json included; a folder left in any state a run
// can leave is put right by the plan; anything else in the folder, and
// options beside --resume, are refused with nothing changed; --verify catches
// a kept file changed by hand.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "runvesk.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

using folder = std::map<std::string, std::string>;

const std::vector<std::string> corpusargs = {
    "--minutes", "1",         "--files",   "40",   "--signals", "0:3",
    "--snr",     "-25:-10:5", "--channel", "poor", "--drift",   "-1:1",
    "--dt",      "0:2",       "--seed",    "7",    "--threads", "3"};

std::vector<std::string> makeinto(const std::string& dir) {
  std::vector<std::string> a = {"make", "--out", dir};
  a.insert(a.end(), corpusargs.begin(), corpusargs.end());
  return a;
}

const std::vector<std::string> resume = {"make", "--resume", "--out", "c"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The corpus an uninterrupted run makes, made once.
class Resume : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static scratch s;
    const outcome o = s.run(makeinto("whole"));
    ASSERT_EQ(o.status, 0) << o.err;
    whole = s.contents("whole");
    ASSERT_EQ(whole.size(), 162u);  // 40 files a level point, 4 points, and the records
  }

  // A complete corpus in s/c.
  static void complete(const scratch& s) {
    fs::create_directory(s / "c");
    for (const auto& [name, bytes] : whole)
      std::ofstream(s / "c" / name, std::ios::binary) << bytes;
  }

  static folder whole;
};
folder Resume::whole;

std::size_t inplace(const fs::path& dir) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    n += e.path().extension() == ".wav" && e.path().filename().string()[0] != '.';
  return n;
}

// Stopped by `sig` after a seeded random count of files (and a random few
// milliseconds more), then resumed: the same corpus every time.
void interruptandresume(int sig, const folder& whole, int trials, std::uint32_t seed) {
  std::mt19937 draw(seed);
  int interrupted = 0;
  for (int t = 0; t < trials; ++t) {
    scratch s;
    const std::size_t files = std::uniform_int_distribution<std::size_t>(0, 150)(draw);
    const int extra = std::uniform_int_distribution<int>(0, 20)(draw);
    const outcome o = s.run(makeinto("c"), [&](pid_t pid) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (inplace(s / "c") < files && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::this_thread::sleep_for(std::chrono::milliseconds(extra));
      kill(pid, sig);
    });
    ASSERT_TRUE(o.status == 128 + sig || o.status == 0) << o.status << ": " << o.err;
    const outcome r = s.run(resume);
    if (!fs::exists(s / "c/corpus.json")) {
      // Stopped before it wrote anything: nothing to resume.
      EXPECT_EQ(r.status, 2) << r.err;
      continue;
    }
    interrupted += o.status != 0;
    ASSERT_EQ(r.status, 0) << "trial " << t << " after " << files << " files: " << r.err;
    ASSERT_TRUE(s.contents("c") == whole) << "trial " << t << " after " << files << " files";
  }
  EXPECT_GT(interrupted, trials / 2);
}

// Ten trials of each signal; the sanitizer test presets ask for three, as
// every trial makes and resumes a whole corpus and runs ten times slower there.
int trials() {
  const char* n = std::getenv("VESK_RESUME_TRIALS");
  return n != nullptr && *n != '\0' ? std::atoi(n) : 10;
}

TEST_F(Resume, AfterSigtermIsTheWholeCorpus) {
  interruptandresume(SIGTERM, whole, trials(), 1);
}

TEST_F(Resume, AfterSigkillIsTheWholeCorpus) {
  interruptandresume(SIGKILL, whole, trials(), 2);
}

// The truth's length up to the end of line `n` (the header is line 0).
std::size_t throughline(const std::string& truth, int n) {
  std::size_t at = 0;
  for (int i = 0; i <= n; ++i)
    at = truth.find('\n', at) + 1;
  return at;
}

// Every state a run can leave, made by hand from the complete corpus, and a
// few a hand can: resumed, each is the whole corpus again.
TEST_F(Resume, PutsRightWhatARunLeaves) {
  const std::string truth = whole.at("truth.csv");
  const struct {
    const char* what;
    std::function<void(const fs::path&)> leave;
  } cases[] = {
      {"the rows of a file written and the file not yet renamed",
       [](const fs::path& c) { fs::remove(c / "000000_0239.wav"); }},
      {"a file in place whose rows are missing from the truth",
       [&](const fs::path& c) { fs::resize_file(c / "truth.csv", throughline(truth, 5)); }},
      {"the truth cut inside a row",
       [&](const fs::path& c) { fs::resize_file(c / "truth.csv", throughline(truth, 5) - 9); }},
      {"the truth holding only its header",
       [&](const fs::path& c) { fs::resize_file(c / "truth.csv", throughline(truth, 0)); }},
      {"no truth at all", [](const fs::path& c) { fs::remove(c / "truth.csv"); }},
      {"a gap: a file missing before others in place",
       [](const fs::path& c) { fs::remove(c / "000000_0003.wav"); }},
      {"temporary files of a sample file and of the records",
       [](const fs::path& c) {
         std::ofstream(c / ".000000_0003.wav.Ab12Cd") << "half";
         std::ofstream(c / ".corpus.json.x9Y8z7") << "{";
       }},
      {"corpus.json with the counts of its start",
       [](const fs::path& c) {
         std::string j = readall(c / "corpus.json");
         const std::size_t at = j.find("\"files_here\": 160");
         ASSERT_NE(at, std::string::npos);
         std::ofstream(c / "corpus.json", std::ios::binary)
             << j.replace(at, 17, "\"files_here\": 0");
       }},
  };
  for (const auto& k : cases) {
    scratch s;
    complete(s);
    k.leave(s / "c");
    ASSERT_NE(s.contents("c"), whole) << k.what;
    const outcome r = s.run(resume);
    EXPECT_EQ(r.status, 0) << k.what << ": " << r.err;
    EXPECT_TRUE(s.contents("c") == whole) << k.what;
  }
}

ino_t inode(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A complete corpus is left as it is, its records not even written again.
TEST_F(Resume, LeavesACompleteCorpusAlone) {
  scratch s;
  complete(s);
  const ino_t json = inode(s / "c/corpus.json"), truth = inode(s / "c/truth.csv");
  for (const bool verify : {false, true}) {
    std::vector<std::string> args = resume;
    if (verify) args.push_back("--verify");
    const outcome r = s.run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("complete already"), std::string::npos) << r.err;
    EXPECT_TRUE(s.contents("c") == whole);
    EXPECT_EQ(inode(s / "c/corpus.json"), json);
    EXPECT_EQ(inode(s / "c/truth.csv"), truth);
  }
}

// A folder holding anything the corpus did not write is refused, naming it,
// and nothing is changed (the missing file not made, the temporary file left).
TEST_F(Resume, RefusesAFolderWithForeignFiles) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> put;
  } cases[] = {
      {"notes.txt", [](const fs::path& c) { std::ofstream(c / "notes.txt") << "mine"; }},
      {"000000_0007.wav", [](const fs::path& c) { fs::resize_file(c / "000000_0007.wav", 1000); }},
      {"000000_0300.wav",
       [](const fs::path& c) { fs::copy_file(c / "000000_0001.wav", c / "000000_0300.wav"); }},
      {"000000_0100.wav",
       [](const fs::path& c) { fs::create_symlink("000000_0001.wav", c / "000000_0100.wav"); }},
  };
  for (const auto& k : cases) {
    scratch s;
    complete(s);
    fs::remove(s / "c/000000_0100.wav");
    std::ofstream(s / "c/.000000_0101.wav.Ab12Cd") << "half";
    k.put(s / "c");
    const folder before = s.contents("c");
    const outcome r = s.run(resume);
    EXPECT_EQ(r.status, 2) << k.name;
    EXPECT_NE(r.err.find(k.name), std::string::npos) << r.err;
    EXPECT_TRUE(s.contents("c") == before) << k.name;
  }
}

// A kept file changed by hand at its size: --resume takes it by its name and
// size; --verify makes it again, finds the difference and names the file,
// status 1, nothing changed. A truth row changed in a column only making the
// file tells is caught the same way.
TEST_F(Resume, VerifyCatchesAFileChangedByHand) {
  const struct {
    const char* what;
    std::function<std::string(const fs::path&)> change;  // the file changed
  } cases[] = {
      {"a sample changed",
       [](const fs::path& c) {
         std::fstream f(c / "000000_0011.wav", std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(50000);
         const char was = static_cast<char>(f.peek());
         f.seekp(50000);
         f.put(static_cast<char>(was ^ 0x10));
         return std::string("000000_0011.wav");
       }},
      {"a realised level changed in the truth",
       [](const fs::path& c) {
         // The first row's realised_snr_db (its tenth field), one digit changed.
         std::string t = readall(c / "truth.csv");
         std::size_t at = throughline(t, 0);
         for (int i = 0; i < 9; ++i)
           at = t.find(',', at) + 1;
         at = t.find_first_of("123456789", at);
         t[at] = t[at] == '9' ? '8' : static_cast<char>(t[at] + 1);
         std::ofstream(c / "truth.csv", std::ios::binary) << t;
         const std::size_t first = throughline(t, 0);
         return t.substr(first, t.find(',', first) - first);
       }},
  };
  for (const auto& k : cases) {
    scratch s;
    complete(s);
    fs::remove(s / "c/000000_0155.wav");
    const std::string named = k.change(s / "c");
    const folder before = s.contents("c");
    const outcome v = s.run(with(resume, {"--verify"}));
    EXPECT_EQ(v.status, 1) << k.what << ": " << v.err;
    EXPECT_NE(v.err.find(named), std::string::npos) << v.err;
    EXPECT_TRUE(s.contents("c") == before) << k.what;
    const outcome r = s.run(resume);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.contents("c").size(), whole.size());
  }
}

// Every corpus option comes from corpus.json: one given beside --resume is
// refused naming it, as are --force, --replay, and --verify without --resume;
// nothing is changed.
TEST_F(Resume, RefusesOptionsBesideIt) {
  const std::vector<std::vector<std::string>> cases = {
      with(resume, {"--files", "3"}), with(resume, {"--seed", "7"}),
      with(resume, {"--even"}),       with(resume, {"--channel", "poor"}),
      with(resume, {"--force"}),      with(resume, {"--replay", "c/corpus.json"}),
  };
  scratch s;
  complete(s);
  fs::remove(s / "c/000000_0155.wav");
  const folder before = s.contents("c");
  for (const auto& args : cases) {
    const outcome r = s.run(args);
    EXPECT_EQ(r.status, 2) << args[4] << ": " << r.err;
    EXPECT_EQ(r.err.find("vesk make: " + args[4]), 0u) << r.err;
    EXPECT_TRUE(s.contents("c") == before) << args[4];
  }
  const outcome v = s.run({"make", "--out", "d", "--verify"});
  EXPECT_EQ(v.status, 2) << v.err;
  EXPECT_NE(v.err.find("--verify"), std::string::npos) << v.err;
  EXPECT_FALSE(fs::exists(s / "d"));
  const outcome none = s.run({"make", "--resume", "--out", "d"});
  EXPECT_EQ(none.status, 2) << none.err;
  EXPECT_FALSE(fs::exists(s / "d"));
}

}  // namespace
}  // namespace vesk::testing
