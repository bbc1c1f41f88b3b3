// vesk make --noise-file through the program: a noise bed of Gaussian noise
// recorded by vesk make itself decodes as the Gaussian noise does; each
// file's noise is the bed from the offset noisebed.csv gives, drawn per file
// and the same on a replay; the recording is refused as an --out's content.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "audio/audio.h"
#include "runvesk.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// A bed of five minutes of vesk make's own Gaussian noise, no signal, in
// float samples: a 16-bit bed at the file's own scale would be whole counts,
// and a signal of about a count added to it would be rounded alone,
// undithered, which raises its power by some 2 dB.
void makebed(const scratch& s) {
  ASSERT_EQ(s.run({"make", "--signals", "0", "--minutes", "5", "--seed", "11", "--bits", "float",
                   "--out", "bed"})
                .status,
            0);
}
const char* bedfile = "bed/000000_0000.wav";

TEST(NoiseBed, EachFileIsTheBedFromItsOffsetDrawnPerFile) {
  scratch s;
  makebed(s);
  const std::vector<std::string> make = {"make", "--signals",    "0",    "--minutes",
                                         "1",    "--files",      "4",    "--seed",
                                         "2",    "--noise-file", bedfile};
  auto with = [&](const std::string& out) {
    auto a = make;
    a.insert(a.end(), {"--out", out});
    return a;
  };
  ASSERT_EQ(s.run(with("c")).status, 0);
  const auto c = s.contents("c");
  ASSERT_EQ(c.count("noisebed.csv"), 1u);
  const auto rows = csv(c.at("noisebed.csv"));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"file", "noise_file", "noise_first_sample"}));
  EXPECT_NE(c.at("corpus.json").find("\"noise_file\""), std::string::npos);

  const std::vector<float> bed = audio::readfile((s.dir() / bedfile).string()).samples;
  std::set<std::string> offsets;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 3u);
    EXPECT_EQ(fs::path(rows[k][1]), fs::absolute(s.dir() / bedfile).lexically_normal());
    offsets.insert(rows[k][2]);
    const long first = std::stol(rows[k][2]);
    const std::vector<float> got = audio::readfile((s.dir() / "c" / rows[k][0]).string()).samples;
    ASSERT_LE(first - 1 + static_cast<long>(got.size()), static_cast<long>(bed.size()));
    // The bed scaled to unit power and written at the file scale again is
    // the recording within the rounding and the power's estimate (0.1 %).
    std::size_t off = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (std::abs(got[i] - bed[static_cast<std::size_t>(first - 1) + i]) > 1) ++off;
    EXPECT_EQ(off, 0u) << rows[k][0];
  }
  EXPECT_EQ(offsets.size(), 4u) << c.at("noisebed.csv");

  // A replay and a resumed run give the same bytes.
  ASSERT_EQ(s.run({"make", "--replay", "c/corpus.json", "--out", "r"}).status, 0);
  EXPECT_EQ(s.contents("r"), c);
  fs::remove(s.dir() / "r" / "000000_0003.wav");
  fs::resize_file(s.dir() / "r" / "noisebed.csv", 60);
  ASSERT_EQ(s.run({"make", "--resume", "--out", "r"}).status, 0);
  EXPECT_EQ(s.contents("r"), c);
  // Another seed draws other offsets.
  auto other = with("o");
  other[8] = "3";
  ASSERT_EQ(s.run(other).status, 0);
  EXPECT_NE(s.contents("o").at("noisebed.csv"), c.at("noisebed.csv"));
}

TEST(NoiseBed, TheRecordingIsAnInputNeverInTheOutputFolder) {
  scratch s;
  makebed(s);
  const outcome in = s.run({"make", "--noise-file", bedfile, "--out", "bed", "--force"});
  EXPECT_EQ(in.status, 2);
  EXPECT_NE(in.err.find("--out"), std::string::npos) << in.err;
  EXPECT_TRUE(fs::exists(s.dir() / bedfile));
  const outcome missing = s.run({"make", "--noise-file", "nothing.wav", "--out", "c"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--noise-file"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("nothing.wav"), std::string::npos) << missing.err;
  // A recording changed since the corpus was made is refused on a replay
  // and a resumed run: another noise of the same length (its digest tells
  // it), then a shorter one.
  ASSERT_EQ(s.run({"make", "--noise-file", bedfile, "--minutes", "1", "--out", "c"}).status, 0);
  ASSERT_EQ(s.run({"make", "--signals", "0", "--minutes", "5", "--seed", "12", "--bits", "float",
                   "--out", "bed", "--force"})
                .status,
            0);
  const std::string rec = fs::absolute(s.dir() / bedfile).lexically_normal().string();
  for (const auto& args :
       {std::vector<std::string>{"make", "--replay", "c/corpus.json", "--out", "r"},
        std::vector<std::string>{"make", "--resume", "--out", "c"}}) {
    const outcome same = s.run(args);
    EXPECT_EQ(same.status, 2) << args[2];
    EXPECT_NE(same.err.find("--noise-file " + rec + ": has the length"), std::string::npos)
        << same.err;
    EXPECT_NE(same.err.find("its content has changed"), std::string::npos) << same.err;
  }
  EXPECT_FALSE(fs::exists(s.dir() / "r"));
  ASSERT_EQ(s.run({"make", "--signals", "0", "--minutes", "2", "--out", "bed", "--force"}).status,
            0);
  const outcome changed = s.run({"make", "--replay", "c/corpus.json", "--out", "r"});
  EXPECT_EQ(changed.status, 2);
  EXPECT_NE(changed.err.find("changed"), std::string::npos) << changed.err;
}

// The decodes of 40 signals at -27 dB, near the receiver's 50 % point, in
// the Gaussian noise and in the bed: two independent binomial counts of
// about n p = 20 each, whose difference has a standard deviation of
// sqrt(2 n p (1 - p)) = 4.5 decodes at most; 3.3 of them (99.9 %) is 15.
TEST(NoiseBed, GaussianNoiseRecordedDecodesAsGaussianNoise) {
  scratch s;
  makebed(s);
  const std::vector<std::string> make = {"make", "--minutes", "1",   "--files", "8", "--signals",
                                         "5",    "--snr",     "-27", "--seed",  "3"};
  auto count = [&](const std::string& out, std::vector<std::string> more) {
    auto a = make;
    a.insert(a.end(), more.begin(), more.end());
    a.insert(a.end(), {"--out", out});
    EXPECT_EQ(s.run(a).status, 0);
    const outcome d = s.run({"decode", "--threads", "3", out});
    EXPECT_EQ(d.status, 0) << d.err;
    return static_cast<long>(csv(d.out).size()) - 1;
  };
  const long gauss = count("g", {});
  const long bed = count("b", {"--noise-file", bedfile});
  EXPECT_GT(gauss, 5);
  EXPECT_LT(gauss, 35);
  EXPECT_LE(std::labs(gauss - bed), 15) << gauss << " in Gaussian noise, " << bed << " in the bed";
}

}  // namespace
}  // namespace vesk::testing
