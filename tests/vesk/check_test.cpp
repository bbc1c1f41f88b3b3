// vesk check run as a user runs it, on files of vesksim and of vesk make.
#include <gtest/gtest.h>

#include "../casename.h"
#include "../runprogram.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "corpus/truth.h"

namespace vesk::testing {
namespace {

using vesk::testing::PrintTo;

const std::string vesk = VESK_PROGRAM;
const std::string vesksim = VESKSIM_PROGRAM;

// The rows of a CSV file, header first.
std::vector<std::vector<std::string>> csvrows(const std::filesystem::path& p) {
  std::istringstream in(readall(p));
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> f;
  while (corpus::readcsvrecord(in, f))
    rows.push_back(f);
  return rows;
}

// The results of a check's CSV (column 4), counted.
struct counts {
  int ok = 0, wrong = 0, failed = 0;
  double measured = 0;  // mean measured SNR
};
counts tally(const std::vector<std::vector<std::string>>& rows) {
  counts c;
  EXPECT_EQ(rows.at(0).size(), 8u);
  EXPECT_EQ(rows.at(0)[4], "result");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::string& r = rows[i][4];
    (r == "ok" ? c.ok : r == "wrong" ? c.wrong : c.failed)++;
    c.measured += std::stod(rows[i][7]);
  }
  c.measured /= static_cast<double>(rows.size() - 1);
  return c;
}

TEST(CheckVesksim, DecodesEverySignalAtMinus15) {
  for (const char* minutes : {"1", "2"}) {
    SCOPED_TRACE(minutes);
    workdir w;
    const ran sim =
        w.run(vesksim, {"CQ K1ABC FN42", "300", "10", minutes, "-15", "2"},
              {{"VESKSIM_MSGS", std::string(VESKSIM_SOURCE_DIR) + "/examples/msgs.txt"}});
    ASSERT_EQ(sim.status, 0) << sim.err;
    w.write("listing.txt", sim.out);
    const std::string second = minutes[0] == '1' ? "000000_0001.wav" : "000000_0002.wav";
    const ran r = w.run(vesk, {"check", "--listing", "listing.txt", "000000_0000.wav", second,
                               "--csv", "check.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const counts c = tally(csvrows(w / "check.csv"));
    EXPECT_EQ(c.ok, 20);
    EXPECT_EQ(c.wrong, 0);
    EXPECT_NE(r.out.find("   -15.0       20       20   1.000"), std::string::npos) << r.out;
  }
}

struct channelcase {
  const char* name;
  int least;  // signals of the 10 that must decode
};

class CheckChannel : public ::testing::TestWithParam<channelcase> {};

// Each channel at -15 dB, 1-minute periods: every signal decoded, and never
// a wrong message. Flutter spreads each tone over many bins; its rate is
// reported, not required.
TEST_P(CheckChannel, DecodesAtMinus15WithoutAWrongDecode) {
  const channelcase& c = GetParam();
  workdir w;
  const ran make =
      w.run(vesk, {"make", "--out", "c", "--minutes", "1", "--files", "2", "--signals", "5",
                   "--snr", "-15", "--channel", c.name, "--seed", "5", "--threads", "2"});
  ASSERT_EQ(make.status, 0) << make.err;
  const ran r = w.run(vesk, {"check", "c", "--csv", "check.csv", "--threads", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const counts n = tally(csvrows(w / "check.csv"));
  EXPECT_EQ(n.ok + n.wrong + n.failed, 10);
  EXPECT_GE(n.ok, c.least);
  EXPECT_EQ(n.wrong, 0);
  RecordProperty("decoded", n.ok);
  std::printf("%s: %d of 10 decoded\n", c.name, n.ok);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckChannel,
                         ::testing::Values(channelcase{"awgn", 10}, channelcase{"good", 10},
                                           channelcase{"moderate", 10}, channelcase{"poor", 10},
                                           channelcase{"flutter", 0}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Noise only: a corpus without signals has nothing to decode, and a truth
// that names signals in files of noise decodes none of them.
TEST(CheckNoise, DecodesNothing) {
  workdir w;
  const std::vector<std::string> common = {"--minutes", "1", "--files", "2", "--seed", "9"};
  auto make = [&](const std::string& out, const std::string& signals) {
    std::vector<std::string> a = {"make", "--out", out, "--signals", signals, "--snr", "-20"};
    a.insert(a.end(), common.begin(), common.end());
    const ran m = w.run(vesk, a);
    ASSERT_EQ(m.status, 0) << m.err;
  };
  make("noise", "0");
  make("signals", "6");
  ran r = w.run(vesk, {"check", "noise", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"signals\": 0, \"decoded\": 0, \"missed\": 0, \"false\": 0,", 0), 0u)
      << r.out;

  std::filesystem::copy_file(w / "signals/truth.csv", w / "noise/truth.csv",
                             std::filesystem::copy_options::overwrite_existing);
  r = w.run(vesk, {"check", "noise", "--csv", "check.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csvrows(w / "check.csv");
  ASSERT_EQ(rows.size(), 13u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][4], "failed") << rows[i][3];
    EXPECT_EQ(rows[i][3], "");
  }
}

// The measured SNR of 20 steady signals at -20 dB. One signal's estimate
// comes from 85 symbols whose sent-tone energy, at a symbol SNR of 17
// (12.4 dB), scatters by about 35 % each: about 3.7 % (0.16 dB) for the
// mean, 0.04 dB over 20 signals. 0.5 dB is far outside that scatter, so
// what the test sees is a bias in the measurement.
TEST(CheckMeasuredSnr, WithinHalfADecibelOfTheLevelSet) {
  workdir w;
  const ran make = w.run(vesk, {"make", "--out", "c", "--minutes", "1", "--files", "2", "--signals",
                                "10", "--snr", "-20", "--seed", "2"});
  ASSERT_EQ(make.status, 0) << make.err;
  const ran r = w.run(vesk, {"check", "c", "--csv", "check.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  const counts c = tally(csvrows(w / "check.csv"));
  EXPECT_EQ(c.ok, 20);
  EXPECT_NEAR(c.measured, -20.0, 0.5);
}

// The measured SNR against the truth's realised_snr_db, through each fading,
// at -20 dB. A signal's estimate scatters by about 0.2 dB (the noise in its
// bins), the mean over 20 signals by 0.05 dB, and the bins' leakage leaves
// about -0.05 dB: beyond 0.2 dB is a bias. Reading the sent tone's bin alone
// is 1.2 dB low through moderate fading (2-minute periods), 1.0 through poor
// and 8.8 through flutter (1-minute periods); without the leakage's bins,
// 0.3 dB low through moderate and poor fading.
struct fadingcase {
  const char* channel;
  const char* minutes;
};

class CheckMeasuredSnrFading : public ::testing::TestWithParam<fadingcase> {};

TEST_P(CheckMeasuredSnrFading, AgreesWithTheRealisedLevel) {
  const fadingcase& c = GetParam();
  workdir w;
  const ran make =
      w.run(vesk, {"make", "--out", "c", "--minutes", c.minutes, "--files", "2", "--signals", "10",
                   "--snr", "-20", "--channel", c.channel, "--seed", "3", "--threads", "2"});
  ASSERT_EQ(make.status, 0) << make.err;
  const ran r = w.run(vesk, {"check", "c", "--csv", "check.csv", "--threads", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto truth = csvrows(w / "c/truth.csv");
  const auto rows = csvrows(w / "check.csv");
  ASSERT_EQ(rows.size(), 21u);
  ASSERT_EQ(truth.size(), 21u);
  ASSERT_EQ(truth[0][9], "realised_snr_db");
  double sum = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i][0], truth[i][0]);
    ASSERT_EQ(rows[i][1], truth[i][1]);
    sum += std::stod(rows[i][7]) - std::stod(truth[i][9]);
  }
  std::printf("%s: measured minus realised %+.3f dB\n", c.channel, sum / 20);
  EXPECT_NEAR(sum / 20, 0.0, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckMeasuredSnrFading,
                         ::testing::Values(fadingcase{"awgn", "1"}, fadingcase{"moderate", "2"},
                                           fadingcase{"poor", "1"}, fadingcase{"flutter", "1"}),
                         [](const auto& tested) { return std::string(tested.param.channel); });

// The files of a vesksim run and its listing, spoilt one way at a time: a
// clear line naming the file (and the line of a listing), status 1, and no
// table.
TEST(CheckVesksimErrors, NameTheFileAndFail) {
  workdir w;
  const ran sim = w.run(vesksim, {"CQ K1ABC FN42", "200", "2", "1", "-10", "2"},
                        {{"VESKSIM_MSGS", std::string(VESKSIM_SOURCE_DIR) + "/examples/msgs.txt"}});
  ASSERT_EQ(sim.status, 0) << sim.err;
  w.write("listing.txt", sim.out);
  w.write("cut.txt", sim.out.substr(0, sim.out.rfind('\n', sim.out.size() - 2) - 5) + "\n");
  std::filesystem::create_directory(w / "short");
  std::filesystem::copy_file(w / "000000_0000.wav", w / "short/000000_0000.wav");
  std::filesystem::copy_file(w / "000000_0001.wav", w / "short/000000_0001.wav");
  std::filesystem::resize_file(w / "short/000000_0001.wav", 1000000);
  std::filesystem::copy_file(w / "000000_0000.wav", w / "other.wav");
  std::filesystem::resize_file(w / "other.wav", 1000);
  std::filesystem::create_directory(w / "long");
  w.write("long/000000_0001.wav", std::string(44 + 2 * 1368000, '\0'));  // raw44, 2 minutes
  std::filesystem::create_directory(w / "renamed");
  std::filesystem::copy_file(w / "000000_0000.wav", w / "renamed/first.wav");

  struct row {
    std::vector<std::string> args;
    const char* says;
  };
  const row rows[] = {
      {{"--listing", "none.txt", "000000_0000.wav"}, "none.txt: cannot open"},
      {{"--listing", "cut.txt", "000000_0000.wav"}, "cut.txt: line 5: 43 characters"},
      {{"--listing", "listing.txt", "gone/000000_0000.wav"}, "gone/000000_0000.wav"},
      {{"--listing", "listing.txt", "other.wav"}, "other.wav: 1000 bytes, neither a WAV file"},
      {{"--listing", "listing.txt", "short/000000_0000.wav", "short/000000_0001.wav"},
       "short/000000_0001.wav"},
      {{"--listing", "listing.txt", "000000_0000.wav", "long/000000_0001.wav"},
       "long/000000_0001.wav: 1368000 samples, a 2-minute period; the first file, "
       "000000_0000.wav, has 648000 (1-minute periods)"},
      {{"--listing", "listing.txt", "renamed/first.wav"},
       "listing.txt: none of its files is among the files given"},
  };
  for (const row& r : rows) {
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const ran o = w.run(vesk, args);
    EXPECT_EQ(o.status, 1) << r.says << ": " << o.err;
    EXPECT_NE(o.err.find("vesk check: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty()) << r.says << ": " << o.out;
  }
}

// Every bad input: a clear line on standard error, naming what was wrong,
// and status 1 (a failure while working) or 2 (a bad command line).
class CheckErrors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    w = new workdir;
    const ran make = w->run(vesk, {"make", "--out", "good", "--minutes", "1", "--files", "2",
                                   "--signals", "2", "--snr", "-10"});
    ASSERT_EQ(make.status, 0) << make.err;
  }
  static void TearDownTestSuite() { delete w; }

  // A copy of the good corpus to spoil.
  std::string spoilt(const std::string& name) {
    std::filesystem::copy(*w / "good", *w / name);
    return name;
  }
  static workdir* w;
};
workdir* CheckErrors::w = nullptr;

TEST_F(CheckErrors, MissingTruth) {
  std::filesystem::create_directory(*w / "empty");
  const ran r = w->run(vesk, {"check", "empty"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("empty/truth.csv"), std::string::npos) << r.err;
}

TEST_F(CheckErrors, ATruthRowNamesAMissingFile) {
  const std::string d = spoilt("missing");
  std::filesystem::remove(*w / d / "000000_0001.wav");
  const ran r = w->run(vesk, {"check", d});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("000000_0001.wav"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST_F(CheckErrors, AFileOfTheWrongSize) {
  const std::string d = spoilt("short");
  std::filesystem::resize_file(*w / d / "000000_0000.wav", 1000000);
  const ran r = w->run(vesk, {"check", d});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("000000_0000.wav"), std::string::npos) << r.err;
}

// A sample file of another period under a corpus's name, or a truth whose
// signal lasts past its file's end: status 1, naming the file, its length
// and the length expected.
TEST_F(CheckErrors, AFileOfAnotherPeriod) {
  const ran two = w->run(vesk, {"make", "--out", "two", "--minutes", "2", "--files", "2",
                                "--signals", "1", "--snr", "-10"});
  ASSERT_EQ(two.status, 0) << two.err;
  struct row {
    const char* name;
    std::function<void(const std::string&)> spoil;
    const char* says;
  };
  const row rows[] = {
      {"long",
       [&](const std::string& d) {
         std::filesystem::copy_file(*w / "two/000000_0000.wav", *w / d / "000000_0001.wav",
                                    std::filesystem::copy_options::overwrite_existing);
       },
       "/000000_0001.wav: 1368000 samples, a 2-minute period; long/corpus.json has 648000 "
       "(1-minute periods)"},
      {"nojson",
       [&](const std::string& d) {
         std::filesystem::copy_file(*w / "two/000000_0000.wav", *w / d / "000000_0001.wav",
                                    std::filesystem::copy_options::overwrite_existing);
         std::filesystem::remove(*w / d / "corpus.json");
       },
       "/000000_0001.wav: 1368000 samples, a 2-minute period; the corpus's first file, "
       "nojson/000000_0000.wav, has 648000 (1-minute periods)"},
      {"pastend",
       [&](const std::string& d) {
         std::string t = readall(*w / d / "truth.csv");
         const auto table = csvrows(*w / d / "truth.csv");
         const std::string last = "," + table.at(1).at(15) + ",";
         t.replace(t.find(last, t.find('\n')), last.size(), ",648001,");
         w->write(d + "/truth.csv", t);
       },
       // A hand-edited end is not that of its transmission in any period.
       "truth.csv: line 2: first_sample 12001 and last_sample 648001 of 000000_0000.wav signal "
       "1 are not those of its transmission"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string d = spoilt(r.name);
    r.spoil(d);
    const ran o = w->run(vesk, {"check", d});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty()) << o.out;
  }
  // A signal may last to the file's last sample: one cut at the period's end.
  const ran cut = w->run(vesk, {"make", "--out", "toend", "--minutes", "1", "--files", "1",
                                "--signals", "1", "--dt", "20", "--snr", "-10"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  ASSERT_EQ(csvrows(*w / "toend/truth.csv").at(1).at(15), "648000");
  const ran o = w->run(vesk, {"check", "toend"});
  EXPECT_EQ(o.status, 0) << o.err;
}

TEST_F(CheckErrors, MalformedTruth) {
  const std::string d = spoilt("malformed");
  std::string t = readall(*w / d / "truth.csv");
  const std::size_t third = t.find('\n', t.find('\n') + 1) + 1;  // line 3 begins
  t.replace(t.find(",1,", third), 3, ",x,");                     // its signal number
  w->write(d + "/truth.csv", t);
  const ran r = w->run(vesk, {"check", d});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("truth.csv: line 3"), std::string::npos) << r.err;
}

TEST_F(CheckErrors, MalformedInterferers) {
  const std::string d = spoilt("malformedinterferers");
  w->write(d + "/interferers.csv", "file,kind\n");
  const ran r = w->run(vesk, {"check", d});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("interferers.csv: line 1"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// A decode that differs from the truth's msgsent is wrong, and counts as a
// false decode in the summary.
TEST_F(CheckErrors, AMessageOtherThanTheTruthsIsWrong) {
  const std::string d = spoilt("othermessage");
  auto rows = csvrows(*w / d / "truth.csv");
  std::string t;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 2) rows[i][3] = "SOMETHING ELSE";
    for (std::size_t c = 0; c < rows[i].size(); ++c) {
      if (c > 0) t += ',';
      t += corpus::csvfield(rows[i][c]);
    }
    t += "\r\n";
  }
  w->write(d + "/truth.csv", t);
  const ran r = w->run(vesk, {"check", d, "--csv", "check.csv", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = csvrows(*w / "check.csv");
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[2][4], "wrong");
  EXPECT_EQ(out[2][3], rows[2][2]);  // what was sent
  EXPECT_EQ(out[1][4], "ok");
  EXPECT_EQ(r.out.rfind("{\"signals\": 4, \"decoded\": 3, \"missed\": 1, \"false\": 1,", 0), 0u)
      << r.out;
}

TEST_F(CheckErrors, BadCommandLines) {
  const std::vector<std::vector<std::string>> bad = {
      {"check"},
      {"check", "good", "good"},
      {"check", "good", "--maxcyc", "0"},
      {"check", "good", "--threads", "many"},
      {"check", "good", "--bin", "-1"},
      {"check", "--listing", "listing.txt"},
  };
  for (const auto& args : bad) {
    const ran r = w->run(vesk, args);
    EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
    EXPECT_NE(r.err.find("vesk check: "), std::string::npos) << r.err;
  }
}

// check follows each signal's drift as the truth gives it: drifting 4 Hz a
// minute either way (two tone spacings over a one-minute transmission) every
// signal decodes, and with the truth's drift set to 0 none does.
TEST(CheckDrift, FollowsTheTruthsDrift) {
  workdir w;
  for (const char* drift : {"4:4", "-4:-4"}) {
    SCOPED_TRACE(drift);
    std::filesystem::remove_all(w / "c");
    ASSERT_EQ(runin(w.dir(), vesk,
                    {"make", "--out", "c", "--minutes", "1", "--files", "2", "--signals", "2",
                     "--drift", drift, "--snr", "-12"})
                  .status,
              0);
    const ran drifting = runin(w.dir(), vesk, {"check", "c", "--csv", "d.csv", "--threads", "1"});
    ASSERT_EQ(drifting.status, 0) << drifting.err;
    EXPECT_EQ(tally(csvrows(w / "d.csv")).ok, 4);
    // The same files, their truth saying they do not drift.
    std::vector<std::vector<std::string>> rows = csvrows(w / "c/truth.csv");
    ASSERT_EQ(rows[0][10], "drift_hz_per_min");
    std::string truth;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) rows[i][10] = "0";
      for (std::size_t c = 0; c < rows[i].size(); ++c) {
        if (c > 0) truth += ',';
        truth += corpus::csvfield(rows[i][c]);
      }
      truth += "\n";
    }
    w.write("c/truth.csv", truth);
    const ran still = runin(w.dir(), vesk, {"check", "c", "--csv", "s.csv", "--threads", "1"});
    ASSERT_EQ(still.status, 0) << still.err;
    EXPECT_EQ(tally(csvrows(w / "s.csv")).ok, 0);
  }
}

// Eight carriers (-10 to 10 dB) in each of four one-minute files of ten
// signals at -18 dB. A signal with no carrier within three tone spacings of
// its nine tones decodes: without carriers all 40 do, and in a larger run
// (ten files, seed 7) 64 of 66 such signals did, the two lost beside
// carriers of +5 and +9.5 dB 4.4 and 4.7 spacings away (a symbol's leakage
// there is not noise-like but real). At most 15 % of them may fail: at that
// run's 3 % a failure of more is under 1 % likely. Their measured level's
// median is within 0.5 dB of the realised level: one signal's estimate
// scatters by about 0.15 dB, the median of some 25 by 0.04 dB, and the
// leakage of carriers beyond three spacings raised it 0.2 dB in that run.
// Counted as noise, the carriers make the level read 3 dB low here (7 dB
// in that run) and 17 of the 25 decode.
TEST(CheckInterferers, CarriersAreNotNoise) {
  workdir w;
  const ran make =
      w.run(vesk, {"make", "--out", "c", "--minutes", "1", "--files", "4", "--signals", "10",
                   "--snr", "-18", "--carriers", "8", "--seed", "7", "--threads", "2"});
  ASSERT_EQ(make.status, 0) << make.err;
  const auto truth = csvrows(w / "c/truth.csv");
  const auto carriers = csvrows(w / "c/interferers.csv");
  ASSERT_EQ(carriers.size(), 1u + 4 * 8);
  ASSERT_EQ(carriers[0][4], "drift_hz_per_min");
  const double spacing = 12000.0 / 6912;
  // The signals (rows of the truth) clear of every carrier, as it drifts.
  std::vector<std::size_t> clear;
  for (std::size_t i = 1; i < truth.size(); ++i) {
    const double f = std::stod(truth[i][5]);
    bool near = false;
    for (std::size_t k = 1; k < carriers.size(); ++k) {
      if (carriers[k][0] != truth[i][0]) continue;
      const double at = std::stod(carriers[k][2]);
      const double moved = std::stod(carriers[k][4]) * 54 / 60;
      near = near || (std::max(at, at + moved) >= f - 3 * spacing &&
                      std::min(at, at + moved) <= f + 11 * spacing);
    }
    if (!near) clear.push_back(i);
  }
  ASSERT_GE(clear.size(), 15u);
  auto measure = [&](const char* csv, int& decoded, double& median) {
    const ran r = w.run(vesk, {"check", "c", "--csv", csv, "--threads", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csvrows(w / csv);
    ASSERT_EQ(rows.size(), truth.size());
    decoded = 0;
    std::vector<double> off;
    for (std::size_t i : clear) {
      decoded += rows[i][4] == "ok";
      off.push_back(std::stod(rows[i][7]) - std::stod(truth[i][9]));
    }
    std::nth_element(off.begin(), off.begin() + static_cast<std::ptrdiff_t>(off.size() / 2),
                     off.end());
    median = off[off.size() / 2];
  };
  int decoded = 0;
  double median = 0;
  measure("check.csv", decoded, median);
  std::printf("%d of %zu clear of carriers decoded, measured level %+.2f dB off\n", decoded,
              clear.size(), median);
  EXPECT_GE(decoded, static_cast<int>(std::ceil(0.85 * static_cast<double>(clear.size()))));
  EXPECT_NEAR(median, 0.0, 0.5);
  // The same files without their list of interferers.
  std::filesystem::remove(w / "c/interferers.csv");
  measure("blind.csv", decoded, median);
  std::printf("without interferers.csv: %d decoded, %+.2f dB off\n", decoded, median);
  EXPECT_LT(median, -1.0);
}

}  // namespace
}  // namespace vesk::testing
