// vesk decode as a user runs it: a small seeded corpus decoded and scored
// against its truth, files it cannot read among ones it can, its output
// file, and the command lines it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "runvesk.h"
#include "score/score.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// `vesk ARGS` in the scratch folder, the arguments split at blanks.
outcome vesk(const scratch& f, const std::string& args) {
  std::vector<std::string> v;
  std::istringstream in(args);
  for (std::string w; in >> w;)
    v.push_back(w);
  return f.run(v);
}

std::vector<score::decode> decodesof(const std::string& csv) {
  std::istringstream in(csv);
  return score::readdecodes(in, "decodes");
}

constexpr const char* header = "file,freq_hz,dt_s,message,snr_db,drift_hz_per_min,cycles_per_bit\n";

// Three files of four signals each, levels -24 to -12 dB, random starts and
// frequencies, decoded and scored by vesk score within a quarter spacing and
// an eighth of a second: every signal decoded once, nothing else.
TEST(Decode, AFixedCorpusScoresEverySignalAndNoFalseDecode) {
  scratch f;
  const outcome made = vesk(
      f, "make --out c --files 3 --signals 4 --snr-random -24:-12 --dt 0:3 --seed 16 --threads 2");
  ASSERT_EQ(made.status, 0) << made.err;
  const outcome r = vesk(f, "decode c --threads 2 --csv d.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("3 files, 12 decodes"), std::string::npos) << r.err;
  const outcome s =
      vesk(f, "score --truth c/truth.csv --decodes d.csv --df 0.2 --ddt 0.125 --json");
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find(R"({"signals": 12, "decoded": 12, "missed": 0, "false": 0, )"
                       R"("duplicates": 0, "unknown_files": 0,)"),
            std::string::npos)
      << s.out << readall(f / "d.csv");
}

// A file of the wrong size and a WAV file cut short are named on standard
// error; the files around them are still decoded, and the status is 1.
TEST(Decode, NamesFilesItCannotReadAndDecodesTheOthers) {
  scratch f;
  ASSERT_EQ(vesk(f, "make --out c --files 2 --signals 1 --snr -15 --seed 3").status, 0);
  const std::string good = readall(f / "c/000000_0000.wav");
  std::ofstream(f / "c/000000_0001.wav", std::ios::binary) << good.substr(0, good.size() / 2);
  std::ofstream(f / "short.wav", std::ios::binary) << std::string(1000, '\0');
  const outcome r =
      vesk(f, "decode c/000000_0000.wav short.wav c/000000_0001.wav c/000000_0002.wav");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("short.wav"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("000000_0001.wav"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 of 4 files could not be read"), std::string::npos) << r.err;
  const std::vector<score::decode> d = decodesof(r.out);
  ASSERT_EQ(d.size(), 2u) << r.out;
  EXPECT_EQ(d[0].file, "000000_0000.wav");
  EXPECT_EQ(d[1].file, "000000_0002.wav");
}

// With --csv too, a file that cannot be read leaves the rows of the others
// in the output file, complete, and the status is 1.
TEST(Decode, ACsvFileKeepsTheRowsOfTheFilesRead) {
  scratch f;
  ASSERT_EQ(vesk(f, "make --out c --files 2 --signals 1 --snr -15 --seed 3").status, 0);
  fs::resize_file(f / "c/000000_0000.wav", 1000);
  const outcome r = vesk(f, "decode --csv d.csv c");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("c/000000_0000.wav"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1 of 2 files could not be read"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  const std::vector<score::decode> d = decodesof(readall(f / "d.csv"));
  ASSERT_EQ(d.size(), 1u) << readall(f / "d.csv");
  EXPECT_EQ(d[0].file, "000000_0002.wav");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(f.dir()))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"c", "d.csv"}));
}

// With --csv the rows go to the file (standard output stays empty); noise
// alone gives the header and no row.
TEST(Decode, CsvFileAndNoiseAlone) {
  scratch f;
  ASSERT_EQ(vesk(f, "make --out c --files 2 --signals 0 --format raw44").status, 0);
  const outcome r = vesk(f, "decode --csv d.csv c");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readall(f / "d.csv"), header);
  EXPECT_NE(r.err.find("2 files, 0 decodes"), std::string::npos) << r.err;
}

TEST(Decode, RefusesBadValuesAndWritesNothing) {
  scratch f;
  for (const char* args :
       {"decode --depth 4 x.wav", "decode --dt 3:1 x.wav", "decode --from abc x.wav",
        "decode --to 1000 x.wav", "decode --drift 1:x x.wav", "decode --threads 0 x.wav",
        "decode --guard 86 x.wav", "decode --passes 0 x.wav", "decode --passes 11 x.wav",
        "decode --drift -45.3:0 x.wav", "decode --drift 0:45.3 x.wav", "decode --csv d.csv"}) {
    const outcome r = vesk(f, args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_FALSE(fs::exists(f / "d.csv")) << args;
  }
}

// Every command reads an LO:HI range the same way, and its errors name the
// whole value.
TEST(Decode, RangesReadAsByEveryCommand) {
  scratch f;
  const std::pair<const char*, const char*> cases[] = {
      {"decode --dt 3:1 x.wav", "--dt 3:1: LO is above HI"},
      {"decode --drift 1:2:3 x.wav", "--drift 1:2:3: must be a number or LO:HI"},
      {"decode --dt 1: x.wav", "--dt 1:: not a number"},
      {"make --out c --freq 1500:1400", "--freq 1500:1400: LO is above HI"},
      {"make --out c --dt 0:1:2", "--dt 0:1:2: must be a number or LO:HI"},
      {"waterfall x.wav --png p.png --range 10:0", "--range 10:0: LO is above HI"},
      {"waterfall x.wav --png p.png --range 0:1:2", "--range 0:1:2: must be a number or LO:HI"},
      {"waterfall x.wav --png p.png --range 0:x", "--range 0:x: not a number"},
      {"waterfall x.wav --png p.png --range 5:5", "--range 5:5: LO must be below HI"},
  };
  for (const auto& [args, says] : cases) {
    const outcome r = vesk(f, args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << args << "\n" << r.err;
  }
}

}  // namespace
}  // namespace vesk::testing
