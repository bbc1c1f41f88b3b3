// vesk make's rest of the air through the program: off by default (no
// sidecar, the record as before); impulses.csv's crashes are in the samples
// where it says; interferers.csv's carriers at their frequencies; the
// blanker leaves a clean corpus as it is; shards merged, a resumed run and a
// replay give the whole run's sidecars; bad values refused.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "audio/audio.h"
#include "runvesk.h"
#include "samples/samples.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> air = {
    "make", "--minutes",  "1",      "--files",    "3",      "--seed",
    "5",    "--impulses", "0.5:25", "--carriers", "2:-5:5", "--keyed",
    "1",    "--bursts",   "1:0:3",  "--blanker",  "--agc",  "slow"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

TEST(Conditions, IsOffByDefault) {
  scratch s;
  ASSERT_EQ(s.run({"make", "--minutes", "1", "--out", "c"}).status, 0);
  const auto c = s.contents("c");
  EXPECT_EQ(c.count("impulses.csv"), 0u);
  EXPECT_EQ(c.count("interferers.csv"), 0u);
  for (const char* key :
       {"impulses", "class_a", "blanker", "passband", "agc", "carriers", "keyed", "bursts"})
    EXPECT_EQ(c.at("corpus.json").find(std::string("\"") + key + "\""), std::string::npos) << key;
  // The blanker alone changes nothing in a clean corpus.
  ASSERT_EQ(s.run({"make", "--minutes", "1", "--snr", "0", "--blanker", "--out", "b"}).status, 0);
  ASSERT_EQ(s.run({"make", "--minutes", "1", "--snr", "0", "--out", "n"}).status, 0);
  EXPECT_EQ(s.contents("b").at("000000_0000.wav"), s.contents("n").at("000000_0000.wav"));
}

// Noise-free files: a crash's first sample is its peak, as the file's
// sample scale gives it (where no earlier crash overlaps it); a carrier's
// spectrum peaks at its listed frequency.
TEST(Conditions, SidecarsTellWhereAndWhatTheSamplesHold) {
  scratch s;
  ASSERT_EQ(s.run({"make", "--minutes", "1", "--signals", "0", "--snr", "99", "--impulses", "2:20",
                   "--out", "i"})
                .status,
            0);
  const auto rows = csv(s.contents("i").at("impulses.csv"));
  ASSERT_EQ(rows[0],
            (std::vector<std::string>{"file", "first_sample", "last_sample", "peak", "peak_db"}));
  ASSERT_GT(rows.size(), 50u);
  const audio::sound snd = audio::readfile((s.dir() / "i" / "000000_0000.wav").string());
  long long prev = -1000;
  int checked = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const long long first = std::stoll(rows[r][1]), last = std::stoll(rows[r][2]);
    const double peak = std::stod(rows[r][3]);
    EXPECT_EQ(last, std::min<long long>(first + 95, static_cast<long long>(snd.samples.size())));
    EXPECT_NEAR(std::stod(rows[r][4]), 20 * std::log10(std::fabs(peak)), 0.006);
    // Alone: no earlier crash still sounding, no later one in the same sample.
    const bool nextsame = r + 1 < rows.size() && std::stoll(rows[r + 1][1]) == first;
    if (first - prev >= 96 && !nextsame) {
      const double want = std::clamp(std::round(samples::scale * peak), -32768.0, 32767.0);
      EXPECT_NEAR(snd.samples[static_cast<std::size_t>(first - 1)], want, 1) << first;
      // The sample before it is silent.
      if (first - prev > 96 && first > 1) {
        EXPECT_EQ(snd.samples[static_cast<std::size_t>(first - 2)], 0);
      }
      ++checked;
    }
    prev = first;
  }
  EXPECT_GT(checked, 40);

  ASSERT_EQ(s.run({"make", "--minutes", "1", "--signals", "0", "--snr", "99", "--carriers",
                   "1:20:20", "--out", "c"})
                .status,
            0);
  const auto crow = csv(s.contents("c").at("interferers.csv"));
  ASSERT_EQ(crow.size(), 2u);
  EXPECT_EQ(crow[0],
            (std::vector<std::string>{"file", "kind", "freq_hz", "width_hz", "drift_hz_per_min",
                                      "start_s", "end_s", "level_db"}));
  EXPECT_EQ(crow[1][1], "carrier");
  EXPECT_EQ(crow[1][5], "0.00000");
  EXPECT_EQ(crow[1][6], "54.00000");
  EXPECT_EQ(crow[1][7], "20.00");
  const double hz = std::stod(crow[1][2]);
  const audio::sound c = audio::readfile((s.dir() / "c" / "000000_0000.wav").string());
  auto mag = [&](double f) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < 24000; ++i) {
      const double ph = 2 * std::numbers::pi * f * static_cast<double>(i) / 12000;
      re += c.samples[i] * std::cos(ph);
      im += c.samples[i] * std::sin(ph);
    }
    return std::hypot(re, im);
  };
  double best = 0, bestv = -1;
  for (double f = hz - 3; f <= hz + 3; f += 0.05)
    if (const double v = mag(f); v > bestv) {
      bestv = v;
      best = f;
    }
  // Two seconds: bins of 0.5 Hz; the listed frequency has 2 decimals.
  EXPECT_NEAR(best, hz, 0.15);
}

TEST(Conditions, ShardsResumeAndReplayGiveTheWholeRunsSidecars) {
  scratch s;
  ASSERT_EQ(s.run(with(air, {"--out", "whole"})).status, 0);
  const auto whole = s.contents("whole");
  ASSERT_EQ(whole.count("impulses.csv"), 1u);
  ASSERT_EQ(whole.count("interferers.csv"), 1u);
  ASSERT_EQ(csv(whole.at("interferers.csv")).size(), 1u + 3 * 4);
  ASSERT_EQ(s.run(with(air, {"--out", "s1", "--shard", "1/2"})).status, 0);
  ASSERT_EQ(s.run(with(air, {"--out", "s2", "--shard", "2/2"})).status, 0);
  ASSERT_EQ(s.run({"merge", "m", "s1", "s2"}).status, 0);
  EXPECT_EQ(s.contents("m"), whole);
  ASSERT_EQ(s.run({"make", "--out", "r", "--replay", "whole/corpus.json"}).status, 0);
  EXPECT_EQ(s.contents("r"), whole);

  // A run cut short: the last file gone, the sidecars cut mid-row.
  fs::remove(s.dir() / "r" / "000000_0002.wav");
  fs::resize_file(s.dir() / "r" / "impulses.csv", 70);
  fs::resize_file(s.dir() / "r" / "interferers.csv", 100);
  ASSERT_EQ(s.run({"make", "--out", "r", "--resume"}).status, 0);
  EXPECT_EQ(s.contents("r"), whole);

  // A part's sidecar edited is refused by merge.
  std::string edited = s.contents("s1").at("interferers.csv");
  edited[edited.size() - 2] = edited[edited.size() - 2] == '1' ? '2' : '1';
  std::ofstream(s.dir() / "s1" / "interferers.csv", std::ios::binary) << edited;
  const outcome bad = s.run({"merge", "m2", "s1", "s2"});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("interferers.csv"), std::string::npos) << bad.err;
}

// The receiver's filter is recorded and replayed, and it filters: a carrier
// outside it is gone, one inside stays.
TEST(Conditions, APassbandIsRecordedAndFilters) {
  scratch s;
  const std::vector<std::string> a = {"make",    "--minutes",  "1",       "--signals", "0",
                                      "--snr",   "99",         "--freq",  "1000:1100", "--carriers",
                                      "1:20:20", "--passband", "200:900", "--out",     "p"};
  ASSERT_EQ(s.run(a).status, 0);
  ASSERT_EQ(s.run({"make", "--out", "q", "--replay", "p/corpus.json"}).status, 0);
  EXPECT_EQ(s.contents("p"), s.contents("q"));
  std::vector<std::string> wide = a;
  wide[wide.size() - 3] = "200:2800";
  wide.back() = "w";
  ASSERT_EQ(s.run(wide).status, 0);
  auto peak = [&](const char* dir) {
    const audio::sound snd = audio::readfile((s.dir() / dir / "000000_0000.wav").string());
    int m = 0;
    for (std::size_t i = 1000; i + 1000 < snd.samples.size(); ++i)
      m = std::max(m, std::abs(static_cast<int>(snd.samples[i])));
    return m;
  };
  // 20 dB: an amplitude of 10, 178 as a sample; 60 dB down it rounds to 0.
  EXPECT_NEAR(peak("w"), 178, 1);
  EXPECT_EQ(peak("p"), 0);
}

TEST(Conditions, BadValuesAreRefusedWithTheirOption) {
  scratch s;
  for (const auto& [opt, value] :
       std::vector<std::pair<std::string, std::string>>{{"--impulses", "-1"},
                                                        {"--impulses", "x"},
                                                        {"--impulses", "1:2:3"},
                                                        {"--impulses", "1:200"},
                                                        {"--carriers", "2:5:1"},
                                                        {"--carriers", "2:5"},
                                                        {"--keyed", "-1"},
                                                        {"--class-a", "0:1"},
                                                        {"--passband", "300:400"},
                                                        {"--passband", "300:6000"},
                                                        {"--agc", "medium"},
                                                        {"--class-a", "0.1"},
                                                        {"--class-a", "0.1:0"},
                                                        {"--bursts", "101"}}) {
    const outcome o = s.run({"make", "--minutes", "1", "--out", "x", opt, value});
    EXPECT_EQ(o.status, 2) << opt << " " << value << ": " << o.err;
    EXPECT_NE(o.err.find(opt), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(s.dir() / "x")) << opt << " " << value;
  }
}

}  // namespace
}  // namespace vesk::testing
