// vesk score, waterfall and curve run as a user runs them.
#include <gtest/gtest.h>

#include "../casename.h"
#include "../runprogram.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <thread>

#include "audio/audio.h"
#include "corpus/truth.h"
#include "demod/demod.h"
#include "spectrum/spectrum.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
const std::string vesk = VESK_PROGRAM;

// The width and height of a PNG file from its header; 0 when it is not one.
std::pair<int, int> pngsize(const fs::path& p) {
  const std::string b = readall(p);
  if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i)
      v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// Nothing but the files named is left in the folder (no temporary file).
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> n;
  for (const auto& e : fs::directory_iterator(dir))
    n.push_back(e.path().filename().string());
  std::sort(n.begin(), n.end());
  return n;
}

class Measure : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    w = new workdir;
    const ran m = w->run(vesk, {"make", "--out", "c", "--minutes", "1", "--files", "2", "--signals",
                                "3", "--snr", "-12", "--seed", "4"});
    ASSERT_EQ(m.status, 0) << m.err;
    const ran n =
        w->run(vesk, {"make", "--out", "clean", "--minutes", "1", "--files", "1", "--signals", "3",
                      "--snr", "99", "--drift", "-3:3", "--dt", "0.5:2", "--seed", "8"});
    ASSERT_EQ(n.status, 0) << n.err;
  }
  static void TearDownTestSuite() { delete w; }
  static workdir* w;

  static std::vector<corpus::truthrow> truth(const std::string& dir) {
    return corpus::readtruth(w->path(dir + "/truth.csv"));
  }
};
workdir* Measure::w = nullptr;

// Every signal decoded once (one twice, one file named with its folder),
// one false decode and one for a file not in the corpus.
TEST_F(Measure, ScoreCountsADecodeListAsItIs) {
  std::string d = "file,freq_hz,dt_s,message\n";
  for (const corpus::truthrow& r : truth("c"))
    d += "c/" + r.file + "," + std::to_string(r.freq_hz + 2) + "," + std::to_string(r.dt_s) + "," +
         corpus::csvfield(r.msgsent) + "\n";
  const corpus::truthrow first = truth("c").front();
  d += first.file + "," + std::to_string(first.freq_hz) + ",1," + corpus::csvfield(first.msgsent) +
       "\n";
  d += first.file + ",1900,1,CQ NOBODY\n";
  d += "elsewhere.wav,1400,1,CQ K1ABC FN42\n";
  w->write("decodes.csv", d);
  const ran r = w->run(vesk, {"score", "--truth", "c/truth.csv", "--decodes", "decodes.csv",
                              "--json", "--csv", "table.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"signals\": 6, \"decoded\": 6, \"missed\": 0, \"false\": 1, "
                        "\"duplicates\": 1, \"unknown_files\": 1, \"threshold_db\": null,",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.err.find("1 decode for files not in the corpus"), std::string::npos) << r.err;
  EXPECT_EQ(readall(*w / "table.csv"),
            "snr_db,signals,decoded,rate,low,high,missed,false,duplicates\n"
            "-12,6,6,1,0.6097,1,0,1,1\n"
            "all,6,6,1,0.6097,1,0,1,1\n");
}

TEST_F(Measure, ScoreDrawsItsCurveBesideTheIdealOne) {
  const ran c = w->run(vesk, {"check", "c", "--csv", "check.csv"});
  ASSERT_EQ(c.status, 0) << c.err;
  w->write("one.csv", "file,message\n000000_0000.wav," + truth("c").front().msgsent + "\n");
  fs::create_directory(*w / "pictures");
  const ran r = w->run(vesk, {"score", "--truth", "c/truth.csv", "--decodes", "one.csv", "--png",
                              "pictures/score.png", "--reference", "check.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pngsize(*w / "pictures/score.png"), (std::pair<int, int>{900, 600}));
  EXPECT_EQ(names(*w / "pictures"), std::vector<std::string>{"score.png"});
}

TEST_F(Measure, ScoreRefusesBadInput) {
  w->write("bad.csv", "file,freq_hz,message\n000000_0000.wav,1400,CQ\n000000_0000.wav,x,CQ\n");
  w->write("fine.csv", "file,message\n");
  w->write("hexref.csv", "snr_db,result\n0x10,ok\n");
  w->write("blankref.csv", "snr_db,result\n -3,ok\n");
  struct row {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const row rows[] = {
      {{"--truth", "none/truth.csv", "--decodes", "fine.csv"}, 1, "none/truth.csv"},
      {{"--truth", "c/truth.csv", "--decodes", "missing.csv"}, 1, "missing.csv: cannot open"},
      {{"--truth", "c/truth.csv", "--decodes", "bad.csv"}, 1, "bad.csv: line 3: freq_hz \"x\""},
      {{"--truth", "c/truth.csv", "--decodes", "fine.csv", "--df", "-1"}, 2, "--df -1"},
      {{"--truth", "c/truth.csv", "--decodes", "fine.csv", "--reference", "check.csv"},
       2,
       "--reference check.csv"},
      {{"--decodes", "fine.csv"}, 2, "--truth"},
      // The reference's numbers are read as every CSV's: no hexadecimal, no
      // blank before them.
      {{"--truth", "c/truth.csv", "--decodes", "fine.csv", "--png", "s.png", "--reference",
        "hexref.csv"},
       1,
       "hexref.csv: line 2: snr_db \"0x10\" is not a number"},
      {{"--truth", "c/truth.csv", "--decodes", "fine.csv", "--png", "s.png", "--reference",
        "blankref.csv"},
       1,
       "blankref.csv: line 2: snr_db \" -3\" is not a number"},
  };
  for (const row& r : rows) {
    std::vector<std::string> args = {"score"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const ran o = w->run(vesk, args);
    EXPECT_EQ(o.status, r.status) << r.says << ": " << o.err;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
  }
}

TEST_F(Measure, APictureWithoutGnuplotIsAClearFailureAndNoFile) {
  w->write("fine.csv", "file,message\n");
  fs::create_directory(*w / "nognuplot");
  const ran r = w->run(
      vesk,
      {"score", "--truth", "c/truth.csv", "--decodes", "fine.csv", "--png", "nognuplot/s.png"},
      {{"PATH", w->path("nognuplot")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot run gnuplot"), std::string::npos) << r.err;
  EXPECT_TRUE(names(*w / "nognuplot").empty());
}

// The waterfall's spectra, one symbol long, on a noise-free file of the
// corpus: in every symbol the strongest bin is the one nearest the truth's
// tone, with the start, frequency and drift the truth gives.
TEST_F(Measure, WaterfallSpectraPeakOnTheTruthsTones) {
  const audio::sound snd = audio::readfile(w->path("clean/000000_0000.wav"));
  const std::vector<float> x(snd.samples.begin(), snd.samples.end());
  const int nsps = demod::samplespersymbol(snd.minutes).value();
  for (const corpus::truthrow& r : truth("clean")) {
    SCOPED_TRACE(r.signal);
    const demod::placement p{std::llround(r.dt_s * 12000), r.freq_hz, r.drift_hz_per_min, nsps};
    const spectrum::spectrogram s = spectrum::stft(x, nsps, nsps, p.start, 1150, 1650);
    ASSERT_GE(s.ncolumns, coding::nframe);
    for (int j = 0; j < coding::nframe; ++j) {
      // The strongest bin within the signal's own nine tones (other signals
      // sit a tone spacing or more beyond them).
      const std::int64_t mid = p.start + j * nsps + nsps / 2;
      const double lo = demod::tonefrequency(p, 0, mid) - s.binhz() / 2;
      const double hi = demod::tonefrequency(p, 8, mid) + s.binhz() / 2;
      int best = -1;
      for (int b = 0; b < s.nbins; ++b)
        if (s.frequency(b) >= lo && s.frequency(b) <= hi &&
            (best < 0 || s.at(j, b) > s.at(j, best)))
          best = b;
      ASSERT_GE(best, 0);
      const double f = demod::tonefrequency(p, r.tones[j], mid);
      EXPECT_LE(std::abs(s.frequency(best) - f), s.binhz() / 2 + 1e-9) << "symbol " << j;
    }
  }
  const ran o = w->run(vesk, {"waterfall", "clean/000000_0000.wav", "--truth", "clean/truth.csv",
                              "--png", "clean.png", "--average", "5"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(pngsize(*w / "clean.png"), (std::pair<int, int>{900, 700}));
}

// What is not a sample file of one period, or a picture that cannot be
// written, ends the run with a line naming it, and leaves no file, whole or
// partial, where the picture would go.
TEST_F(Measure, WaterfallRefusesBadInput) {
  w->write("short.wav", std::string(1000, '\0'));
  std::string header = readall(*w / "c/000000_0000.wav");
  header[0] = 'X';
  w->write("header.wav", header);
  fs::create_directories(*w / "refused/folder");
  struct row {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const std::string png = "refused/w.png";
  const row rows[] = {
      {{"c/none.wav", "--png", png}, 1, "c/none.wav: no such file"},
      {{"c/truth.csv", "--png", png}, 1, "c/truth.csv"},
      {{"short.wav", "--png", png}, 1, "short.wav: 1000 bytes, neither a WAV file nor a raw44"},
      {{"header.wav", "--png", png}, 1, "header.wav: not a WAV file, and its first 44 bytes"},
      {{"c/000000_0000.wav", "--png", "refused/none/w.png"},
       1,
       "refused/none/w.png: cannot create"},
      {{"c/000000_0000.wav", "--png", "refused/folder"},
       1,
       "refused/folder: cannot write: Is a directory"},
      {{"c/000000_0000.wav", "--png", png, "--from", "1600", "--to", "1200"}, 2, "--from"},
      {{"c/000000_0000.wav", "--png", png, "--range", "10:0"}, 2, "--range 10:0"},
      {{"c/000000_0000.wav", "--png", png, "--truth", "c/truth.csv", "--listing", "l.txt"},
       2,
       "--listing"},
      {{"c/000000_0000.wav"}, 2, "--png"},
  };
  for (const row& r : rows) {
    std::vector<std::string> args = {"waterfall"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const ran o = w->run(vesk, args);
    EXPECT_EQ(o.status, r.status) << r.says << ": " << o.err;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
    EXPECT_EQ(names(*w / "refused"), std::vector<std::string>{"folder"}) << r.says;
    EXPECT_TRUE(fs::is_empty(*w / "refused/folder")) << r.says;
  }
}

TEST(Curve, MakesChecksAndDrawsEachChannelAndLeavesNoCorpusBehind) {
  workdir w;
  fs::create_directory(w / "tmp");
  const std::vector<std::pair<std::string, std::string>> env = {{"TMPDIR", w.path("tmp")}};
  ran r = w.run(vesk,
                {"curve", "--minutes", "1", "--snr", "-16:-15:1", "--files", "1", "--signals", "2",
                 "--channel", "awgn", "--channel", "good", "--png", "curve.png", "--csv",
                 "curve.csv", "--threads", "2"},
                env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find("vesk curve: channel good, 1-minute periods, 2 files in 2 points, 4 signals"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(pngsize(w / "curve.png").first, 900);
  const std::string csv = readall(w / "curve.csv");
  EXPECT_EQ(csv.rfind("channel,snr_db,signals,decoded,", 0), 0u) << csv;
  EXPECT_NE(csv.find("\ngood,-16,2,2,1,"), std::string::npos) << csv;
  EXPECT_TRUE(fs::is_empty(w / "tmp"));

  r = w.run(vesk, {"curve", "--minutes", "1", "--files", "1", "--keep", "kept", "--json"}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(w / "kept/awgn/truth.csv"));
  EXPECT_EQ(r.out.rfind("{\"channel\": \"awgn\", \"summary\": {\"signals\": 1,", 0), 0u) << r.out;

  // Bad options, its own or vesk make's: status 2, an error naming the option
  // and its value, and nothing made.
  w.write("afile", "");
  const std::pair<std::vector<std::string>, const char*> bads[] = {
      {{"curve", "--snr", "x"}, "--snr x: not a number"},
      {{"curve", "--out", "o"}, "--out o: cannot be given to vesk curve, which makes its own"},
      {{"curve", "--keep", "kept"}, "--keep kept: holds files already"},
      {{"curve", "--keep", "afile"}, "--keep afile: is not a folder"},
      {{"curve", "--maxcyc", "-3"}, "--maxcyc -3: must be"}};
  for (const auto& [bad, says] : bads) {
    r = w.run(vesk, bad, env);
    EXPECT_EQ(r.status, 2) << bad[1] << ": " << r.err;
    EXPECT_NE(r.err.find(std::string("vesk curve: ") + says), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(w / "tmp"));
    EXPECT_FALSE(fs::exists(w / "o"));
  }
}

// A replayed corpus is named by the channel it records (its kept folder too),
// and the title says what the points hold: here random levels and signal
// counts, whose points hold differing counts of signals. A stand-in for
// gnuplot keeps what it was given and fails.
TEST(Curve, AReplayIsNamedByItsChannelAndTheTitleSaysWhatThePointsHold) {
  workdir w;
  ran r = w.run(vesk, {"make", "--out", "rc", "--minutes", "1", "--files", "4", "--signals", "1:4",
                       "--snr-random", "-16:-12", "--channel", "moderate", "--seed", "5"});
  ASSERT_EQ(r.status, 0) << r.err;
  fs::create_directory(w / "fake");
  w.write("fake/gnuplot",
          "#!/bin/sh\nfor a in \"$@\"; do cat \"$a\"; done > \"$CAPTURE\" 2>/dev/null\nexit 1\n");
  fs::permissions(w / "fake/gnuplot", fs::perms::owner_all);
  r = w.run(
      vesk, {"curve", "--replay", "rc/corpus.json", "--json", "--keep", "kept", "--png", "c.png"},
      {{"PATH", w.path("fake") + ":" + std::getenv("PATH")}, {"CAPTURE", w.path("captured")}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out.rfind("{\"channel\": \"moderate\", \"summary\": {\"signals\": ", 0), 0u) << r.out;
  EXPECT_TRUE(fs::exists(w / "kept/moderate/truth.csv"));
  // The signals of each point, from the summary.
  std::vector<int> held;
  for (std::size_t at = r.out.find("\"points\""); at != std::string::npos;) {
    at = r.out.find("\"signals\": ", at);
    if (at == std::string::npos) break;
    at += 11;
    held.push_back(std::stoi(r.out.substr(at)));
  }
  ASSERT_GE(held.size(), 2u) << r.out;
  const int lo = *std::min_element(held.begin(), held.end());
  const int hi = *std::max_element(held.begin(), held.end());
  ASSERT_LT(lo, hi) << r.out;
  const int all = std::accumulate(held.begin(), held.end(), 0);
  const std::string want = "1-minute periods, 4 files with 1 to 4 signals each, " +
                           std::to_string(lo) + " to " + std::to_string(hi) +
                           " signals per point, " + std::to_string(all) + " signals per channel";
  EXPECT_NE(readall(w / "captured").find(want), std::string::npos) << want;
}

// The blind receiver's curve beside the ideal one, from one sweep: both
// receivers decode every signal at -16 and -15 dB, in the tables, the CSV
// and the plot; the blind receiver's summary is the one vesk score gives
// for its decodes, kept beside the corpus.
TEST(Curve, DrawsTheBlindReceiverBesideTheIdealOne) {
  workdir w;
  fs::create_directory(w / "tmp");
  const std::vector<std::pair<std::string, std::string>> env = {{"TMPDIR", w.path("tmp")}};
  const std::vector<std::string> sweep = {"curve",   "--minutes", "1",         "--snr", "-16:-15:1",
                                          "--files", "2",         "--signals", "2",     "--seed",
                                          "5",       "--threads", "2"};
  std::vector<std::string> args = sweep;
  args.insert(args.end(), {"--dt", "0:3", "--receiver", "check,decode", "--png", "both.png",
                           "--csv", "both.csv"});
  ran r = w.run(vesk, args, env);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t ideal = r.out.find("ideal receiver at known timing (vesk check), maxcyc 1000:");
  const std::size_t blind = r.out.find("blind receiver (vesk decode, depth 2), maxcyc 1000:");
  EXPECT_NE(ideal, std::string::npos) << r.out;
  EXPECT_NE(blind, std::string::npos) << r.out;
  EXPECT_LT(ideal, blind) << r.out;
  EXPECT_EQ(pngsize(w / "both.png"), (std::pair<int, int>{900, 600}));
  const std::string csv = readall(w / "both.csv");
  EXPECT_EQ(csv.rfind("channel,snr_db,signals,decoded,rate,low,high,missed,false,duplicates,"
                      "measured_snr_db,receiver\n",
                      0),
            0u)
      << csv;
  // The totals, one row for each receiver.
  std::vector<std::string> totals;
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("awgn,all,", 0) == 0) totals.push_back(line);
  ASSERT_EQ(totals.size(), 2u) << csv;
  EXPECT_EQ(totals[0].rfind("awgn,all,8,8,1,", 0), 0u) << csv;
  EXPECT_EQ(totals[0].substr(totals[0].size() - 6), ",check") << csv;
  EXPECT_EQ(totals[1].rfind("awgn,all,8,8,1,", 0), 0u) << csv;
  EXPECT_EQ(totals[1].substr(totals[1].size() - 7), ",decode") << csv;
  EXPECT_TRUE(fs::is_empty(w / "tmp"));

  // The option twice, in the other order; the JSON lines follow it. The
  // blind receiver searches the sweep's band and starts, outside its own
  // defaults (1200 to 1600 Hz, -1 to 4 s).
  args = sweep;
  args.insert(args.end(), {"--freq", "600:700", "--dt", "4.5:5", "--receiver", "decode",
                           "--receiver", "check", "--json", "--keep", "k"});
  r = w.run(vesk, args, env);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t cut = r.out.find('\n');
  ASSERT_NE(cut, std::string::npos) << r.out;
  const std::string first = r.out.substr(0, cut), second = r.out.substr(cut + 1);
  const ran s = w.run(
      vesk, {"score", "--truth", "k/awgn/truth.csv", "--decodes", "k/awgn/decodes.csv", "--json"});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out.rfind("{\"signals\": 8, \"decoded\": 8, \"missed\": 0, \"false\": 0,", 0), 0u)
      << s.out;
  EXPECT_EQ(first, "{\"channel\": \"awgn\", \"summary\": " + s.out.substr(0, s.out.size() - 1) +
                       ", \"receiver\": \"decode\"}");
  EXPECT_EQ(
      second.rfind("{\"channel\": \"awgn\", \"summary\": {\"signals\": 8, \"decoded\": 8,", 0), 0u)
      << second;
  EXPECT_NE(second.find(", \"receiver\": \"check\"}\n"), std::string::npos) << second;
  // Then the two compared, the one given first as A.
  EXPECT_NE(second.find("}\n{\"channel\": \"awgn\", \"comparison\": {\"name_a\":\"decode\","
                        "\"name_b\":\"check\",\"signals\":8,"),
            std::string::npos)
      << second;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;

  // A receiver it does not know: status 2, naming the option and the value,
  // before anything is made.
  for (const char* bad : {"check,blind", "blind"}) {
    args = sweep;
    args.insert(args.end(), {"--receiver", bad, "--png", "bad.png", "--csv", "bad.csv"});
    r = w.run(vesk, args, env);
    EXPECT_EQ(r.status, 2) << bad << ": " << r.err;
    EXPECT_NE(r.err.find("vesk curve: --receiver blind: must be check or decode"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(w / "tmp"));
    EXPECT_FALSE(fs::exists(w / "bad.png"));
    EXPECT_FALSE(fs::exists(w / "bad.csv"));
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

using vesk::testing::PrintTo;

struct interruptcase {
  const char* name;
  const char* receiver;
  const char* inplace;  // what the corpus holds when the signal is sent
};

class CurveInterrupted : public ::testing::TestWithParam<interruptcase> {};

// An ending signal while a corpus is made, or while a receiver measures a
// complete one: the run ends by that signal, its temporary corpus removed,
// and nothing is written where the plot and the table would go.
TEST_P(CurveInterrupted, EndsByTheSignalAndLeavesNoCorpusBehind) {
  const interruptcase& c = GetParam();
  workdir w;
  fs::create_directory(w / "tmp");
  const std::string tmp = w.path("tmp");
  // Found in the corpus folder under tmp, whatever its random name.
  auto found = [&] {
    std::error_code ec;
    for (const auto& d : fs::directory_iterator(tmp, ec))
      for (const auto& e : fs::directory_iterator(d.path() / "awgn", ec)) {
        const std::string name = e.path().filename().string();
        if (name == c.inplace ||
            (std::string(c.inplace) == ".wav" && name[0] != '.' && e.path().extension() == ".wav"))
          return true;
      }
    return false;
  };
  bool sent = false;
  const ran r = runin(
      w.dir(), vesk,
      {"curve", "--minutes", "1", "--snr", "-20", "--files", "200", "--receiver", c.receiver,
       "--threads", "4", "--png", "c.png", "--csv", "c.csv"},
      [&] { setenv("TMPDIR", tmp.c_str(), 1); },
      [&](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!found() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sent = found();
        kill(pid, SIGINT);
      });
  ASSERT_TRUE(sent) << "the corpus never held " << c.inplace;
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_FALSE(fs::exists(w / "c.png"));
  EXPECT_FALSE(fs::exists(w / "c.csv"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CurveInterrupted,
                         ::testing::Values(interruptcase{"WhileMaking", "check", ".wav"},
                                           interruptcase{"WhileChecking", "check", "truth.csv"},
                                           interruptcase{"WhileDecoding", "decode", "truth.csv"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vesk::testing
