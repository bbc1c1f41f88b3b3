// vesk make's rest of the air through the program: off by default (no
// sidecar, the record as before); impulses.csv's crashes are in the samples
// where it says; interferers.csv's carriers at their frequencies, and both
// where a 48000 Hz file through a sound card's clock holds them; the
// blanker leaves a clean corpus as it is; shards merged, a resumed run and a
// replay give the whole run's sidecars; bad values refused.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <complex>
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

// The crashes' least peak is the level given, 20 dB without one: over N
// crashes the least peak is within 1 dB of the level but with probability
// 10^(-1.5 N / 20), below 1e-18 for the 150 or more crashes of a minute at
// 3 per second.
TEST(Conditions, CrashesStartFromTheLevelGiven) {
  scratch s;
  for (const auto& [rate, least] :
       {std::pair{std::string("3:7.5"), 7.5}, std::pair{std::string("3"), 20.0}}) {
    ASSERT_EQ(
        s.run({"make", "--minutes", "1", "--signals", "0", "--impulses", rate, "--out", "i" + rate})
            .status,
        0);
    const auto rows = csv(s.contents("i" + rate).at("impulses.csv"));
    ASSERT_GT(rows.size(), 150u);
    double low = 1e9;
    for (std::size_t r = 1; r < rows.size(); ++r)
      low = std::min(low, std::stod(rows[r][4]));
    EXPECT_GE(low, least - 0.005) << rate;
    EXPECT_LT(low, least + 1) << rate;
  }
}

// A file's own samples, as libsndfile reads them (no resampling).
std::vector<float> ownsamples(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<float> x(static_cast<std::size_t>(info.frames));
  x.resize(static_cast<std::size_t>(sf_readf_float(f, x.data(), info.frames)));
  sf_close(f);
  return x;
}

// The spectrum at f Hz of samples [from, to) of x at `rate`, time counted
// from sample `zero`.
std::complex<double> spectrum(const std::vector<float>& x, double rate, double f, long long zero,
                              long long from, long long to) {
  std::complex<double> z;
  for (long long i = std::max(from, 0LL); i < to && i < static_cast<long long>(x.size()); ++i)
    z += static_cast<double>(x[static_cast<std::size_t>(i)]) *
         std::polar(1.0, -2 * std::numbers::pi * f * static_cast<double>(i - zero) / rate);
  return z;
}

// The first `seconds` of x (at 48000 Hz) mixed down by f0 Hz and averaged
// over blocks of 48 samples: at 1000 Hz, what lies near f0.
std::vector<std::complex<double>> mixeddown(const std::vector<float>& x, double f0,
                                            std::size_t seconds) {
  std::vector<std::complex<double>> y(seconds * 1000);
  for (std::size_t i = 0; i < y.size() * 48; ++i)
    y[i / 48] += static_cast<double>(x[i]) *
                 std::polar(1.0 / 48, -2 * std::numbers::pi * f0 * static_cast<double>(i) / 48000);
  return y;
}

// The offset from f0 in -2..2 Hz at which y (mixeddown's) has its largest
// magnitude: on a grid of 5 mHz, then of 0.1 mHz about its best.
double peakoffset(const std::vector<std::complex<double>>& y) {
  auto magnitude = [&](double df) {
    const auto turn = std::polar(1.0, -2 * std::numbers::pi * df / 1000);
    std::complex<double> z, r = 1;
    for (const auto& v : y) {
      z += v * r;
      r *= turn;
    }
    return std::abs(z);
  };
  auto best = [&](double lo, double hi, double step) {
    double at = lo, most = -1;
    for (double df = lo; df <= hi; df += step)
      if (const double m = magnitude(df); m > most) {
        most = m;
        at = df;
      }
    return at;
  };
  const double coarse = best(-2, 2, 0.005);
  return best(coarse - 0.005, coarse + 0.005, 0.0001);
}

// Through a sound card at 48000 Hz whose clock is 400 ppm fast, noise-free
// files: the sidecars give the crashes, carriers and bursts where the file's
// own samples hold them, each measured in the file.
TEST(Conditions, SidecarsTellWhereTheFilesOwnSamplesHoldThem) {
  scratch s;
  const std::vector<std::string> quiet = {"make", "--minutes", "1",     "--signals", "0", "--snr",
                                          "99",   "--bits",    "float", "--seed",    "4"};
  const std::vector<std::string> card = {"--rate", "48000", "--clock-ppm", "400:400"};
  ASSERT_EQ(s.run(with(quiet, {"--impulses", "1:20", "--out", "i12"})).status, 0);
  ASSERT_EQ(s.run(with(with(quiet, card), {"--impulses", "1:20", "--out", "i48"})).status, 0);

  // Each crash alone (none within 300 synthesis samples): its spectrum in
  // the file, its time counted from the file sample listed, against the same
  // crash's at 12000 Hz without the clock, its time counted from its first
  // sample: the phases of the one over the other's, 100 to 4000 Hz (where
  // the resampler is flat and of linear phase), are a delay of less than
  // half a sample of the file (the rounding to a whole one).
  const auto plain = csv(s.contents("i12").at("impulses.csv"));
  const auto rows = csv(s.contents("i48").at("impulses.csv"));
  ASSERT_EQ(rows[0], (std::vector<std::string>{"file", "first_sample", "last_sample", "peak",
                                               "peak_db", "file_sample"}));
  ASSERT_GT(rows.size(), 30u);
  const std::vector<float> x12 = ownsamples(s.dir() / "i12" / "000000_0000.wav");
  const std::vector<float> x48 = ownsamples(s.dir() / "i48" / "000000_0000.wav");
  ASSERT_EQ(x48.size(), 48000u * 54);
  int checked = 0;
  ASSERT_GE(rows.size(), plain.size());
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (r < plain.size()) {
      ASSERT_EQ(plain[r][0] + plain[r][1] + plain[r][3], rows[r][0] + rows[r][1] + rows[r][3]);
    }
    const long long first = std::stoll(rows[r][1]) - 1, listed = std::stoll(rows[r][5]) - 1;
    EXPECT_LT(listed, 48000 * 54);
    const bool alone = (r == 1 || first + 1 - std::stoll(rows[r - 1][1]) > 300) &&
                       (r + 1 == rows.size() || std::stoll(rows[r + 1][1]) - 1 - first > 300);
    if (!alone) continue;
    // The least-squares delay d (file samples) of phases p(f) = -2 pi f d /
    // 48000 through 0, each weighted by its magnitude (a crash's spectrum
    // has its dips, where its phase is poorly known), and the weighted rms
    // of the phases about it.
    struct point {
      double w, phase, weight;
    };
    std::vector<point> points;
    double sp = 0, sw = 0;
    for (double f = 100; f <= 4000; f += 100) {
      const auto z = spectrum(x48, 48000, f, listed, listed - 96, listed + 1200) *
                     std::conj(spectrum(x12, 12000, f, first, first - 24, first + 300));
      const point q{-2 * std::numbers::pi * f / 48000, std::arg(z), std::abs(z)};
      points.push_back(q);
      sp += q.weight * q.w * q.phase;
      sw += q.weight * q.w * q.w;
    }
    const double d = sp / sw;
    double sr = 0, st = 0;
    for (const point& q : points) {
      sr += q.weight * (q.phase - q.w * d) * (q.phase - q.w * d);
      st += q.weight;
    }
    // Measured within 0.012 samples, the phases about the line within 0.01
    // rad (a crash elsewhere would leave them spread over +-pi).
    EXPECT_LE(std::abs(d), 0.5 + 0.05) << first;
    EXPECT_LT(std::sqrt(sr / st), 0.05) << first;
    ++checked;
  }
  EXPECT_GT(checked, 20);

  // Through a slow clock the file holds less than 54 s of the synthesis:
  // the crashes that begin after its end are not listed (they are not in
  // it), the others are.
  ASSERT_EQ(s.run(with(quiet, {"--impulses", "200", "--out", "d12"})).status, 0);
  ASSERT_EQ(
      s.run(with(quiet, {"--impulses", "200", "--clock-ppm", "-1000:-1000", "--out", "d"})).status,
      0);
  const auto dense = csv(s.contents("d12").at("impulses.csv"));
  const auto slow = csv(s.contents("d").at("impulses.csv"));
  const double end = 648000 * (1 - 1000e-6);  // the synthesis's samples in the file's time
  std::size_t within = 1;
  while (within < dense.size() && std::stod(dense[within][1]) - 1 < end)
    ++within;
  ASSERT_LT(within, dense.size());
  ASSERT_EQ(slow.size(), within);
  for (std::size_t r = 1; r < slow.size(); ++r)
    EXPECT_EQ(slow[r][1] + slow[r][3], dense[r][1] + dense[r][3]) << r;

  // A carrier: the peak of its spectrum over the first 8 s is its listed
  // frequency moved by its listed drift over 4 s (the window's middle),
  // within 0.5 mHz; the 400 ppm move it 0.56 Hz, and a frequency given to
  // 2 decimals would be 4 mHz off.
  ASSERT_EQ(s.run(with(with(quiet, card), {"--carriers", "1:30:30", "--out", "k48"})).status, 0);
  const auto carrier = csv(s.contents("k48").at("interferers.csv"));
  ASSERT_EQ(carrier.size(), 2u);
  ASSERT_EQ(carrier[1][1], "carrier");
  const double hz = std::stod(carrier[1][2]), drift = std::stod(carrier[1][4]);
  const auto y = mixeddown(ownsamples(s.dir() / "k48" / "000000_0000.wav"), hz, 8);
  EXPECT_NEAR(peakoffset(y), drift * 4 / 60, 0.0005);

  // A burst: its samples begin and end where start_s and end_s say, within
  // the first sixth of a cycle of its tone (the time its sine takes to pass
  // half its amplitude) and the resampler's rise; without the clock they
  // would be 400 ppm of its time early (16 ms here).
  ASSERT_EQ(s.run(with(with(quiet, card), {"--bursts", "1:30:30", "--out", "b48"})).status, 0);
  const auto burst = csv(s.contents("b48").at("interferers.csv"));
  ASSERT_EQ(burst.size(), 2u);
  const std::vector<float> xb = ownsamples(s.dir() / "b48" / "000000_0000.wav");
  float most = 0;
  for (const float v : xb)
    most = std::max(most, std::abs(v));
  long long on = -1, off = -1;
  for (std::size_t i = 0; i < xb.size(); ++i)
    if (std::abs(xb[i]) > most / 2) {
      if (on < 0) on = static_cast<long long>(i);
      off = static_cast<long long>(i);
    }
  EXPECT_NEAR(static_cast<double>(on), std::stod(burst[1][5]) * 48000, 12);
  EXPECT_NEAR(static_cast<double>(off + 1), std::stod(burst[1][6]) * 48000, 12);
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
