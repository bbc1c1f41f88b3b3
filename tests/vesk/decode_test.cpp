// vesk decode as a user runs it: a small seeded corpus decoded and scored
// against its truth, files it cannot read among ones it can, its output
// file, and the command lines it refuses.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "corpus/truth.h"
#include "score/score.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

std::string slurpfile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct ran {
  int status = -1;
  std::string out, err;
};

// A fresh folder for one test, removed at its end; `vesk ARGS` runs in it.
class folder {
 public:
  folder() {
    std::string t = (fs::temp_directory_path() / "vesk-decode-test-XXXXXX").string();
    dir_ = mkdtemp(t.data());
  }
  ~folder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

  ran vesk(const std::string& args) const {
    const std::string cmd =
        "cd '" + dir_.string() + "' && '" VESK_PROGRAM "' " + args + " >.out 2>.err </dev/null";
    const int st = std::system(cmd.c_str());
    ran r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurpfile(dir_ / ".out");
    r.err = slurpfile(dir_ / ".err");
    return r;
  }

 private:
  fs::path dir_;
};

std::vector<score::decode> decodesof(const std::string& csv) {
  std::istringstream in(csv);
  return score::readdecodes(in, "decodes");
}

constexpr const char* header =
    "file,freq_hz,dt_s,message,snr_db,drift_hz_per_min,cycles_per_bit\r\n";

// Three files of four signals each, levels -24 to -12 dB, random starts and
// frequencies: every signal is decoded once, near its truth, and nothing
// else is.
TEST(Decode, AFixedCorpusScoresEverySignalAndNoFalseDecode) {
  folder f;
  const ran made = f.vesk(
      "make --out c --files 3 --signals 4 --snr-random -24:-12 --dt 0:3 --seed 16 --threads 2");
  ASSERT_EQ(made.status, 0) << made.err;
  const ran r = f.vesk("decode c --threads 2");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.substr(0, std::string(header).size()), header);
  const std::vector<corpus::truthrow> truth = corpus::readtruth((f / "c/truth.csv").string());
  ASSERT_EQ(truth.size(), 12u);
  const std::vector<score::decode> d = decodesof(r.out);
  const score::matching m = score::match(truth, d, {}, {0.2, 0.1});
  for (std::size_t i = 0; i < truth.size(); ++i)
    EXPECT_EQ(m.hits[i], 1) << truth[i].file << " " << truth[i].msgsent << " at "
                            << truth[i].freq_hz << " Hz, " << truth[i].snr_db << " dB";
  EXPECT_TRUE(m.falses.empty()) << r.out;
  EXPECT_TRUE(m.duplicates.empty()) << r.out;
  EXPECT_NE(r.err.find("3 files, 12 decodes"), std::string::npos) << r.err;
}

// A file of the wrong size and a WAV file cut short are named on standard
// error; the files around them are still decoded, and the status is 1.
TEST(Decode, NamesFilesItCannotReadAndDecodesTheOthers) {
  folder f;
  ASSERT_EQ(f.vesk("make --out c --files 2 --signals 1 --snr -15 --seed 3").status, 0);
  const std::string good = slurpfile(f / "c/000000_0000.wav");
  std::ofstream(f / "c/000000_0001.wav", std::ios::binary) << good.substr(0, good.size() / 2);
  std::ofstream(f / "short.wav", std::ios::binary) << std::string(1000, '\0');
  const ran r = f.vesk("decode c/000000_0000.wav short.wav c/000000_0001.wav c/000000_0002.wav");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("short.wav"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("000000_0001.wav"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 of 4 files could not be read"), std::string::npos) << r.err;
  const std::vector<score::decode> d = decodesof(r.out);
  ASSERT_EQ(d.size(), 2u) << r.out;
  EXPECT_EQ(d[0].file, "000000_0000.wav");
  EXPECT_EQ(d[1].file, "000000_0002.wav");
}

// With --csv the rows go to the file (standard output stays empty); noise
// alone gives the header and no row.
TEST(Decode, CsvFileAndNoiseAlone) {
  folder f;
  ASSERT_EQ(f.vesk("make --out c --files 2 --signals 0 --format raw44").status, 0);
  const ran r = f.vesk("decode --csv d.csv c");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(slurpfile(f / "d.csv"), header);
  EXPECT_NE(r.err.find("2 files, 0 decodes"), std::string::npos) << r.err;
}

TEST(Decode, RefusesBadValuesAndWritesNothing) {
  folder f;
  for (const char* args :
       {"decode --depth 4 x.wav", "decode --dt 3:1 x.wav", "decode --from abc x.wav",
        "decode --to 1000 x.wav", "decode --drift 1:x x.wav", "decode --threads 0 x.wav",
        "decode --guard 86 x.wav", "decode --csv d.csv"}) {
    const ran r = f.vesk(args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_FALSE(fs::exists(f / "d.csv")) << args;
  }
}

}  // namespace
}  // namespace vesk::testing
