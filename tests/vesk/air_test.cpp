// vesk make's other layouts through the program: a corpus at 48000 Hz in
// stereo 24-bit FLAC (and one made by sox from the 12000 Hz files) decodes
// as the 12000 Hz corpus does; the truth's columns of another layout (a
// sound card's clock, the file's own samples, the clipped samples) are
// those of the files; a long recording is cut into periods; the SigMF
// records pass the schema of the SigMF fields they use; replays, shards and
// resumed runs of such corpora are the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "../tones.h"
#include "audio/audio.h"
#include "corpus/truth.h"
#include "outfile/outfile.h"
#include "runvesk.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> base = {"make",      "--minutes", "1",     "--files",   "2",
                                       "--signals", "3",         "--snr", "-14",       "--seed",
                                       "7",         "--dt",      "0.5:2", "--threads", "2"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The decode list's rows as "file message" with frequency and start.
struct decoded {
  std::string message;
  double freq = 0, dt = 0;
  std::string period;  // period_start, when there
};
std::vector<decoded> decodes(const std::string& csv) {
  std::vector<decoded> v;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  const bool cut = line.find(",period_start") != std::string::npos;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream l(line);
    for (std::string x; std::getline(l, x, ',');)
      f.push_back(x);
    decoded d;
    d.freq = std::stod(f[1]);
    d.dt = std::stod(f[2]);
    d.message = f[3];
    if (cut) d.period = f[7];
    v.push_back(d);
  }
  return v;
}

// Two decode lists of the same signals: the same messages in the same order,
// within a tenth of a tone spacing (1.736 Hz in 1-minute periods) and 10 ms.
void expectsame(const std::vector<decoded>& a, const std::vector<decoded>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].message, b[i].message) << i;
    EXPECT_NEAR(a[i].freq, b[i].freq, 0.17) << a[i].message;
    EXPECT_NEAR(a[i].dt, b[i].dt, 0.01) << a[i].message;
  }
}

class AirCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_ = new scratch;
    ASSERT_EQ(s_->run(with(base, {"--out", "plain"})).status, 0);
    const outcome o = s_->run(with(base, {"--out", "air", "--rate", "48000", "--bits", "24",
                                          "--channels", "2", "--format", "flac"}));
    ASSERT_EQ(o.status, 0) << o.err;
  }
  static void TearDownTestSuite() { delete s_; }
  static scratch* s_;
};
scratch* AirCorpus::s_ = nullptr;

TEST_F(AirCorpus, DecodesAsThe12000HzCorpusDoes) {
  const outcome plain = s_->run({"decode", "plain"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<decoded> want = decodes(plain.out);
  ASSERT_GE(want.size(), 5u) << plain.out;  // -14 dB decodes
  const outcome air = s_->run({"decode", "air"});
  ASSERT_EQ(air.status, 0) << air.err;
  expectsame(decodes(air.out), want);
  // The same files made 48000 Hz stereo 24-bit FLAC by sox.
  fs::create_directory(*s_ / "sox");
  for (const char* f : {"000000_0000", "000000_0001"}) {
    const outcome c = runin(s_->dir(), "/usr/bin/sox",
                            {"plain/" + std::string(f) + ".wav", "-b", "24", "-c", "2",
                             "sox/" + std::string(f) + ".flac", "rate", "-v", "48000"});
    ASSERT_EQ(c.status, 0) << c.err;
  }
  const outcome sox = s_->run({"decode", "sox"});
  ASSERT_EQ(sox.status, 0) << sox.err;
  expectsame(decodes(sox.out), want);
}

// The ideal receiver reads the FLAC files as it reads the 12000 Hz ones:
// every signal decoded. Its measured level takes the noise of the whole band
// to 6000 Hz, and the resampler keeps the band to 91 % of it (5460 Hz), once
// each way: so it reads the same or up to 10 log10(1 / 0.91) = 0.41 dB
// higher, never lower.
TEST_F(AirCorpus, IsCheckedAsThe12000HzCorpusIs) {
  const outcome plain = s_->run({"check", "plain", "--csv", "plain.csv"});
  const outcome air = s_->run({"check", "air", "--csv", "air.csv"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(air.status, 0) << air.err;
  std::istringstream p(testing::readall(*s_ / "plain.csv")), a(testing::readall(*s_ / "air.csv"));
  std::string lp, la;
  std::getline(p, lp);
  std::getline(a, la);
  int rows = 0;
  while (std::getline(p, lp) && std::getline(a, la)) {
    ++rows;
    EXPECT_NE(la.find(",ok,"), std::string::npos) << la;
    const double mp = std::stod(lp.substr(lp.rfind(',') + 1));
    const double ma = std::stod(la.substr(la.rfind(',') + 1));
    EXPECT_GE(ma, mp - 0.01) << la;  // the levels are written to 2 decimals
    EXPECT_LE(ma, mp + 0.41) << la;
  }
  EXPECT_EQ(rows, 6);
}

// The truth: the columns of vesksim's layout as the 12000 Hz corpus has them
// (the same plan), and the five of another layout.
TEST_F(AirCorpus, TruthHasTheColumnsOfItsLayout) {
  const auto plain = corpus::readtruth((*s_ / "plain/truth.csv").string());
  const auto air = corpus::readtruth((*s_ / "air/truth.csv").string());
  ASSERT_EQ(plain.size(), air.size());
  for (std::size_t i = 0; i < air.size(); ++i) {
    EXPECT_FALSE(plain[i].air);
    EXPECT_TRUE(air[i].air);
    EXPECT_EQ(air[i].file, plain[i].file.substr(0, 11) + ".flac");
    EXPECT_EQ(air[i].freq_hz, plain[i].freq_hz);
    EXPECT_EQ(air[i].dt_s, plain[i].dt_s);
    EXPECT_EQ(air[i].first_sample, plain[i].first_sample);
    EXPECT_EQ(air[i].rate_hz, 48000);
    EXPECT_EQ(air[i].clock_ppm, 0);
    EXPECT_EQ(air[i].file_first_sample, 4 * (plain[i].first_sample - 1) + 1);
    EXPECT_EQ(air[i].file_last_sample, 4 * (plain[i].last_sample - 1) + 1);
    EXPECT_EQ(air[i].clipped, 0);
  }
  const std::string head = testing::readall(*s_ / "air/truth.csv").substr(0, 300);
  EXPECT_NE(head.find(",tones,rate_hz,clock_ppm,file_first_sample,file_last_sample,clipped\n"),
            std::string::npos);
}

// A clock off by p ppm: each file's own p, drawn in the range, the same for
// the same seed; frequencies (1 + p 1e-6) and starts 1 / (1 + p 1e-6) times
// the plain corpus's, drift (1 + p 1e-6)^2 times; the file's own samples the
// synthesis's scaled by rate / (12000 (1 + p 1e-6)); and the truth still read
// back by vesk score (its period found).
TEST_F(AirCorpus, AClockScalesTheTruthAsTheReceiverSeesIt) {
  const outcome o = s_->run(with(
      base, {"--out", "clock", "--clock-ppm", "-300:300", "--rate", "44100", "--drift", "0.5"}));
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(s_->run(with(base, {"--out", "drift", "--drift", "0.5"})).status, 0);
  const auto plain = corpus::readtruth((*s_ / "drift/truth.csv").string());
  const auto clock = corpus::readtruth((*s_ / "clock/truth.csv").string());
  ASSERT_EQ(plain.size(), clock.size());
  std::set<double> ppms;
  for (std::size_t i = 0; i < clock.size(); ++i) {
    const double p = clock[i].clock_ppm, c = 1 + p * 1e-6;
    ppms.insert(p);
    EXPECT_GE(p, -300);
    EXPECT_LT(p, 300);
    EXPECT_NEAR(clock[i].freq_hz, plain[i].freq_hz * c, 1e-9);
    EXPECT_NEAR(clock[i].dt_s, plain[i].dt_s / c, 1e-12);
    EXPECT_NEAR(clock[i].drift_hz_per_min, 0.5 * c * c, 1e-12);
    EXPECT_EQ(clock[i].first_sample, plain[i].first_sample);
    EXPECT_EQ(clock[i].file_first_sample,
              std::llround(static_cast<double>(plain[i].first_sample - 1) * 44100 / 12000 / c) + 1);
  }
  EXPECT_EQ(ppms.size(), 2u);  // one per file
  EXPECT_EQ(corpus::truthperiod(clock, "truth.csv"), 1);
  ASSERT_EQ(s_->run(with(base, {"--out", "clock2", "--clock-ppm", "-300:300", "--rate", "44100",
                                "--drift", "0.5"}))
                .status,
            0);
  EXPECT_EQ(s_->contents("clock"), s_->contents("clock2"));
}

// The clock measured in a file, by another method than the resampler that
// makes it: one noise-free signal made with and without a clock of 37.5
// ppm; tone 0's frequency from its phase over the middle half of each of
// the 16 sync symbols (at their places through the clock), in both files:
// their ratio is 1 + 37.5e-6 within 0.1 ppm.
TEST_F(AirCorpus, AClocksPpmIsMeasuredInTheFile) {
  const std::vector<std::string> one = {"make",  "--minutes", "1",       "--signals", "1",
                                        "--snr", "95",        "--level", "-100",      "--bits",
                                        "float", "--seed",    "3"};
  ASSERT_EQ(s_->run(with(one, {"--out", "still"})).status, 0);
  ASSERT_EQ(s_->run(with(one, {"--out", "fast", "--clock-ppm", "37.5:37.5"})).status, 0);
  const auto row = corpus::readtruth((*s_ / "still/truth.csv").string()).at(0);
  const audio::sound x = audio::readfile((*s_ / "still/000000_0000.wav").string());
  const audio::sound y = audio::readfile((*s_ / "fast/000000_0000.wav").string());
  const double c = 1 + 37.5e-6, nsps = 6912;
  double sum = 0;
  int n = 0;
  for (int k = 0; k < coding::nframe; ++k) {
    if (row.tones[k] != 0) continue;
    const double at = static_cast<double>(row.first_sample - 1) + k * nsps + nsps / 4;
    const double fx = frequency(std::span(x.samples).subspan(static_cast<std::size_t>(at),
                                                             static_cast<std::size_t>(nsps / 2)),
                                12000, row.freq_hz);
    const double fy =
        frequency(std::span(y.samples).subspan(static_cast<std::size_t>(std::llround(at / c)),
                                               static_cast<std::size_t>(nsps / 2 / c)),
                  12000, row.freq_hz * c);
    sum += (fy / fx - 1) * 1e6;
    ++n;
  }
  ASSERT_EQ(n, 16);
  EXPECT_NEAR(sum / n, 37.5, 0.1);
}

// --level: the noise at its dBFS, the saturated samples counted exactly. In
// float files a saturated sample reads exactly +-32768 counts (full scale),
// which no other value rounds to.
TEST_F(AirCorpus, LevelSetsTheNoiseAndClippedSamplesAreCounted) {
  const outcome o =
      s_->run(with(base, {"--out", "loud", "--level", "-12", "--bits", "float", "--snr", "6"}));
  ASSERT_EQ(o.status, 0) << o.err;
  const auto rows = corpus::readtruth((*s_ / "loud/truth.csv").string());
  for (const char* f : {"000000_0000.wav", "000000_0001.wav"}) {
    const audio::sound s = audio::readfile((*s_ / "loud" / f).string());
    std::int64_t full = 0;
    for (const float x : s.samples)
      full += std::abs(x) == 32768.0f;
    std::int64_t told = -1;
    for (const auto& r : rows)
      if (r.file == f) told = r.clipped;
    EXPECT_EQ(told, full) << f;
    EXPECT_GT(full, 0) << f;
  }
  // -40 dBFS of noise without signals: rms 327.68 counts, within 1 %
  // (1.4 M samples: the estimate's spread is 0.06 %).
  ASSERT_EQ(
      s_->run(with(base, {"--out", "quiet", "--level", "-40", "--signals", "0", "--bits", "32"}))
          .status,
      0);
  const audio::sound q = audio::readfile((*s_ / "quiet/000000_0000.wav").string());
  double sum = 0;
  for (const float x : q.samples)
    sum += static_cast<double>(x) * x;
  EXPECT_NEAR(std::sqrt(sum / static_cast<double>(q.samples.size())), 327.68, 3.3);
}

// Two channels: with --stereo left the right one is silent and the left
// holds the mono file's samples; by default both hold them.
TEST_F(AirCorpus, StereoLeftLeavesTheRightChannelSilent) {
  for (const char* stereo : {"left", "both"}) {
    const outcome o = s_->run(with(base, {"--out", std::string("st") + stereo, "--channels", "2",
                                          "--stereo", stereo, "--files", "1"}));
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string f = (*s_ / (std::string("st") + stereo) / "000000_0000.wav").string();
    const audio::sound mono = audio::readfile((*s_ / "plain/000000_0000.wav").string());
    const audio::sound left = audio::readfile(f, audio::input::left);
    const audio::sound right = audio::readfile(f, audio::input::right);
    EXPECT_EQ(left.samples, mono.samples) << stereo;
    if (std::string(stereo) == "left") {
      EXPECT_TRUE(
          std::all_of(right.samples.begin(), right.samples.end(), [](float x) { return x == 0; }));
    } else {
      EXPECT_EQ(right.samples, mono.samples);
    }
  }
}

// Three files of 1-minute periods laid end to end in one recording, a
// period every 60 s (the 6 s between them silent), at 16000 Hz: decoded as
// the files are, the rows with period_start 0, 60 and 120.
TEST_F(AirCorpus, ALongRecordingIsCutIntoPeriods) {
  ASSERT_EQ(s_->run(with(base, {"--out", "three", "--files", "3"})).status, 0);
  const outcome files = s_->run({"decode", "three"});
  ASSERT_EQ(files.status, 0) << files.err;
  std::vector<float> all(static_cast<std::size_t>(3 * 60 * 12000), 0.0f);
  for (int i = 0; i < 3; ++i) {
    const audio::sound s =
        audio::readfile((*s_ / ("three/000000_000" + std::to_string(i) + ".wav")).string());
    std::copy(s.samples.begin(), s.samples.end(), all.begin() + i * 60 * 12000);
  }
  std::vector<float> at16(static_cast<std::size_t>(3 * 60 * 16000));
  audio::resample(all, 12000, 16000, at16);
  {
    outfile::pending f((*s_ / "long.wav").string());
    audio::writevalues(f, at16, {audio::format::wav, 16000, audio::depth::pcm24, 1, true});
    f.commit();
  }
  const outcome cut = s_->run({"decode", "long.wav", "--minutes", "1"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  const std::vector<decoded> got = decodes(cut.out), want = decodes(files.out);
  expectsame(got, want);
  std::istringstream in(files.out);
  std::string line;
  std::getline(in, line);
  for (std::size_t i = 0; i < want.size() && std::getline(in, line); ++i)
    EXPECT_EQ(got[i].period, std::to_string(60 * (line[10] - '0'))) << line;
  EXPECT_NE(cut.err.find("3 periods"), std::string::npos) << cut.err;
  // vesk waterfall draws one of its periods.
  const outcome w =
      s_->run({"waterfall", "long.wav", "--minutes", "1", "--period", "2", "--png", "w.png"});
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_TRUE(fs::exists(*s_ / "w.png"));
  const outcome beyond =
      s_->run({"waterfall", "long.wav", "--minutes", "1", "--period", "3", "--png", "w3.png"});
  EXPECT_EQ(beyond.status, 2);
  EXPECT_NE(beyond.err.find("--period 3: must be 0 to 2: long.wav holds 3 1-minute periods"),
            std::string::npos)
      << beyond.err;
  // Without --minutes, 2-minute periods: one, the first 114 s.
  const outcome two = s_->run({"decode", "long.wav"});
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.out.rfind("file,freq_hz,dt_s,message,snr_db,drift_hz_per_min,cycles_per_bit\n", 0),
            0u);
  // Shorter than a period: refused, named.
  {
    outfile::pending f((*s_ / "short.wav").string());
    audio::writevalues(f, std::span(at16).first(16000 * 50), {audio::format::wav, 16000});
    f.commit();
  }
  const outcome shorter = s_->run({"decode", "short.wav", "--minutes", "1"});
  EXPECT_EQ(shorter.status, 1);
  EXPECT_NE(shorter.err.find("short.wav: a recording of 50.000 s, shorter than one 1-minute "
                             "period (54 s; see --minutes)"),
            std::string::npos)
      << shorter.err;
}

// --sigmf: each file's record passes the schema (kept in the tests: the
// fields of SigMF's core namespace that vesk writes, with their types and
// the data types it uses), checked by python3's jsonschema; its annotations
// are the truth's signals in the file's samples.
TEST_F(AirCorpus, SigmfRecordsPassTheSchema) {
  const outcome o = s_->run(with(base, {"--out", "sigmf", "--sigmf", "--rate", "48000",
                                        "--clock-ppm", "-20:20", "--bits", "32"}));
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string schema = std::string(VESK_TESTS_DIR) + "/sigmf-schema.json";
  const outcome check =
      runin(s_->dir(), "/usr/bin/python3",
            {"-c",
             "import json, sys, jsonschema\n"
             "s = json.load(open(sys.argv[1]))\n"
             "jsonschema.Draft7Validator.check_schema(s)\n"
             "for f in sys.argv[2:]:\n"
             "    jsonschema.validate(json.load(open(f)), s)\n"
             "print('valid', len(sys.argv) - 2)\n",
             schema, "sigmf/000000_0000.wav.sigmf-meta", "sigmf/000000_0001.wav.sigmf-meta"});
  ASSERT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "valid 2\n");
  const auto rows = corpus::readtruth((*s_ / "sigmf/truth.csv").string());
  const std::string meta = testing::readall(*s_ / "sigmf/000000_0000.wav.sigmf-meta");
  EXPECT_NE(meta.find("\"core:datatype\": \"ri32_le\""), std::string::npos) << meta;
  EXPECT_NE(meta.find("\"core:sample_rate\": 48000"), std::string::npos);
  EXPECT_NE(meta.find("\"core:header_bytes\": 44"), std::string::npos);
  EXPECT_NE(meta.find("\"core:dataset\": \"000000_0000.wav\""), std::string::npos);
  for (const auto& r : rows) {
    if (r.file != "000000_0000.wav") continue;
    EXPECT_NE(meta.find("\"core:sample_start\": " + std::to_string(r.file_first_sample - 1) +
                        ",\n      \"core:sample_count\": " +
                        std::to_string(r.file_last_sample - r.file_first_sample + 1)),
              std::string::npos)
        << r.signal;
    EXPECT_NE(meta.find("\"core:label\": \"" + r.msgsent + "\""), std::string::npos);
  }
  // A schema that catches a record without its data type.
  const outcome bad = runin(s_->dir(), "/usr/bin/python3",
                            {"-c",
                             "import json, sys, jsonschema\n"
                             "m = json.load(open(sys.argv[2])); del m['global']['core:datatype']\n"
                             "jsonschema.validate(m, json.load(open(sys.argv[1])))\n",
                             schema, "sigmf/000000_0000.wav.sigmf-meta"});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("core:datatype"), std::string::npos) << bad.err;
}

// Replayed, made in shards and merged, or resumed after files were lost, a
// corpus of another layout with its SigMF records is the same bytes.
TEST_F(AirCorpus, ReplaysShardsAndResumesAreTheSameBytes) {
  const std::vector<std::string> air = with(base, {"--files", "4", "--rate", "22050", "--bits",
                                                   "float", "--clock-ppm", "-9:9", "--sigmf"});
  ASSERT_EQ(s_->run(with(air, {"--out", "whole"})).status, 0);
  const auto whole = s_->contents("whole");
  EXPECT_EQ(whole.size(), 10u);
  ASSERT_EQ(s_->run({"make", "--replay", "whole/corpus.json", "--out", "again"}).status, 0);
  EXPECT_EQ(s_->contents("again"), whole);
  ASSERT_EQ(s_->run(with(air, {"--out", "p1", "--shard", "1/2"})).status, 0);
  ASSERT_EQ(s_->run(with(air, {"--out", "p2", "--shard", "2/2"})).status, 0);
  const outcome m = s_->run({"merge", "merged", "p1", "p2"});
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(s_->contents("merged"), whole);
  fs::remove(*s_ / "again/000000_0003.wav");
  fs::remove(*s_ / "again/000000_0002.wav.sigmf-meta");
  const outcome r = s_->run({"make", "--resume", "--out", "again"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s_->contents("again"), whole);
  const outcome f = s_->run(with(air, {"--out", "again", "--force"}));
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(s_->contents("again"), whole);
}

}  // namespace
}  // namespace vesk::testing
