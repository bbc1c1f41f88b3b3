// Recordings as vesk decode and vesk waterfall cut them: at the clock's
// periods when the start is known (--start, or the time in the name), from
// the first sample when it is not; a file of one period whatever its name;
// the faults in a table; and Ogg Vorbis read, said lossy.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <sstream>

#include "audio/audio.h"
#include "outfile/outfile.h"
#include "runvesk.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

struct row {
  std::string file, message, period;
  double dt = 0;
};

// The decode list's rows; period empty without the column period_start.
std::vector<row> rowsof(const std::string& csv) {
  std::vector<row> v;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  const bool cut = line.ends_with(",period_start");
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream l(line);
    for (std::string x; std::getline(l, x, ',');)
      f.push_back(x);
    v.push_back({f[0], f[3], cut ? f[7] : "", std::stod(f[2])});
  }
  return v;
}

void writewav(const fs::path& p, std::span<const float> x) {
  outfile::pending f(p.string());
  audio::writevalues(f, x, {audio::format::wav});
  f.commit();
}

// Three 1-minute files of one signal each (at 1 s into its period), laid in
// a 182 s recording at 2, 62 and 122 s, silence between: a recording begun
// at 07:31:58 holds the clock's periods of 07:32, 07:33 and 07:34 there.
class Recording : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_ = new scratch;
    const outcome o = s_->run({"make", "--out", "c", "--minutes", "1", "--files", "3", "--signals",
                               "1", "--snr", "-8", "--seed", "5", "--threads", "2"});
    ASSERT_EQ(o.status, 0) << o.err;
    all_ = new std::vector<float>(182 * 12000, 0.0f);
    for (int k = 0; k < 3; ++k) {
      const std::string name = "c/000000_000" + std::to_string(k) + ".wav";
      const audio::sound snd = audio::readfile((*s_ / name).string());
      std::copy(snd.samples.begin(), snd.samples.end(), all_->begin() + (2 + 60 * k) * 12000);
      const std::string t = readall(*s_ / "c/truth.csv");
      const std::size_t at = t.find("000000_000" + std::to_string(k) + ".wav,1,");
      const std::size_t from = t.find(',', at + 17) + 1;
      messages_[k] = t.substr(from, t.find(',', from) - from);
    }
    for (const char* name :
         {"rec.wav", "20261225_073158.wav", "261225_0731.wav", "20261225_253158.wav"})
      writewav(*s_ / name, *all_);
    // 95 s from 07:31:17: the clock's first period, from 43 s, ends at 97 s.
    writewav(*s_ / "short.wav", std::span(*all_).first(95 * 12000));
    writewav(*s_ / "20261225_073117.wav", std::span(*all_).first(95 * 12000));
  }
  static void TearDownTestSuite() {
    delete s_;
    delete all_;
  }
  static scratch* s_;
  static std::vector<float>* all_;
  static std::string messages_[3];
};
scratch* Recording::s_ = nullptr;
std::vector<float>* Recording::all_ = nullptr;
std::string Recording::messages_[3];

// Each signal decoded once, in its period, 1 s from the clock's period start
// (2, 62, 122 s) or 3 s from the recording's cut from its first sample (0,
// 60, 120 s).
TEST_F(Recording, IsCutAtTheClocksPeriodsWhenItsStartIsKnown) {
  struct testcase {
    std::vector<std::string> args;
    int first;  // the first period's start, s
  };
  const testcase cases[] = {
      {{"rec.wav", "--start", "07:31:58"}, 2},
      {{"20261225_073158.wav"}, 2},
      {{"261225_0731.wav", "--start", "7:31:58"}, 2},  // --start over the name
      {{"rec.wav"}, 0},                                // no time
      {{"20261225_253158.wav"}, 0},                    // 25:31:58 is no time
  };
  for (const testcase& c : cases) {
    std::vector<std::string> a = {"decode", "--minutes", "1", "--depth", "1", "--threads", "2"};
    a.insert(a.end(), c.args.begin(), c.args.end());
    const outcome o = s_->run(a);
    ASSERT_EQ(o.status, 0) << c.args[0] << "\n" << o.err;
    EXPECT_NE(o.err.find("3 periods, 3 decodes"), std::string::npos) << o.err;
    const std::vector<row> rows = rowsof(o.out);
    ASSERT_EQ(rows.size(), 3u) << o.out;
    for (int k = 0; k < 3; ++k) {
      const row& r = rows[static_cast<std::size_t>(k)];
      EXPECT_EQ(r.file, c.args[0]);
      EXPECT_EQ(r.message, messages_[k]) << o.out;
      EXPECT_EQ(r.period, std::to_string(c.first + 60 * k)) << o.out;
      EXPECT_NEAR(r.dt, 3 - c.first, 0.05) << o.out;
    }
  }
}

// A file of exactly one period is that period, whatever time its name or
// --start gives: as it is decoded under its corpus name.
TEST_F(Recording, AFileOfOnePeriodIsThatPeriodWhateverItsName) {
  fs::copy_file(*s_ / "c/000000_0001.wav", *s_ / "20261225_073117_one.wav");
  const outcome plain = s_->run({"decode", "c/000000_0001.wav", "--threads", "1"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const std::vector<std::string>& more :
       {std::vector<std::string>{}, {"--start", "07:31:17"}, {"--minutes", "1"}}) {
    std::vector<std::string> a = {"decode", "20261225_073117_one.wav", "--threads", "1"};
    a.insert(a.end(), more.begin(), more.end());
    const outcome o = s_->run(a);
    ASSERT_EQ(o.status, 0) << o.err;
    std::string want = plain.out;
    want.replace(want.find("000000_0001.wav"), 15, "20261225_073117_one.wav");
    EXPECT_EQ(o.out, want);
  }
}

// vesk waterfall's period N is the decode list's: with --start, the clock's
// period 2 of the recording is the third file, sample for sample.
TEST_F(Recording, WaterfallDrawsTheClocksPeriod) {
  const auto draw = [](std::vector<std::string> a, const std::string& png) {
    a.insert(a.begin(), "waterfall");
    for (const char* more : {"--title", "t", "--png"})
      a.push_back(more);
    a.push_back(png);
    const outcome o = s_->run(a);
    EXPECT_EQ(o.status, 0) << o.err;
    return readall(*s_ / png);
  };
  const std::string file = draw({"c/000000_0002.wav"}, "f.png");
  EXPECT_EQ(draw({"rec.wav", "--minutes", "1", "--period", "2", "--start", "07:31:58"}, "s.png"),
            file);
  EXPECT_EQ(draw({"20261225_073158.wav", "--minutes", "1", "--period", "2"}, "n.png"), file);
  EXPECT_NE(draw({"rec.wav", "--minutes", "1", "--period", "2"}, "r.png"), file);
}

// The faults: status, and what standard error says.
TEST_F(Recording, RefusesWhatCannotBeCut) {
  struct testcase {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const std::string nowhole =
      "a recording of 95.000 s from 07:31:17 (%), no whole 1-minute period of the clock: the "
      "first from 07:32:00, 43 s in, would end 97 s in (see --minutes and --start)";
  const std::string bystart =
      "short.wav: " + std::string(nowhole).replace(nowhole.find('%'), 1, "--start");
  const std::string byname =
      "20261225_073117.wav: " +
      std::string(nowhole).replace(nowhole.find('%'), 1, "the time in its name");
  const testcase cases[] = {
      {{"decode", "rec.wav", "--start", "25:61:00"},
       2,
       "--start 25:61:00: no time of day: hours 00 to 23, minutes and seconds 00 to 59"},
      {{"decode", "rec.wav", "--start", "07:31:60"}, 2, "--start 07:31:60: no time of day"},
      {{"decode", "rec.wav", "--start", "24:00"}, 2, "--start 24:00: no time of day"},
      {{"decode", "rec.wav", "--start", "07:31:17:00"},
       2,
       "--start 07:31:17:00: not a time HH:MM:SS"},
      {{"decode", "rec.wav", "--start", "073117"}, 2, "--start 073117: not a time HH:MM:SS"},
      {{"decode", "rec.wav", "--start", "07:3:17"}, 2, "--start 07:3:17: not a time HH:MM:SS"},
      {{"decode", "rec.wav", "--start", "07:31:"}, 2, "--start 07:31:: not a time HH:MM:SS"},
      {{"decode", "rec.wav", "--start", "+7:31"}, 2, "--start +7:31: not a time HH:MM:SS"},
      {{"decode", "rec.wav", "--start", ""}, 2, "--start \"\": not a time HH:MM:SS"},
      {{"decode", "c", "--start", "07:31:58"},
       2,
       "--start 07:31:58: is the start of one recording, and 3 files are given (each "
       "recording's start is then read from its name)"},
      {{"decode", "rec.wav", "short.wav", "--start", "07:31:58"}, 2, "and 2 files are given"},
      {{"waterfall", "rec.wav", "--png", "w.png", "--start", "7:60"},
       2,
       "--start 7:60: no time of day"},
      {{"decode", "short.wav", "--minutes", "1", "--start", "07:31:17"}, 1, bystart.c_str()},
      {{"decode", "20261225_073117.wav", "--minutes", "1"}, 1, byname.c_str()},
      {{"waterfall", "short.wav", "--minutes", "1", "--start", "07:31:17", "--png", "w.png"},
       1,
       bystart.c_str()},
      {{"waterfall", "rec.wav", "--minutes", "1", "--start", "07:31:58", "--period", "3", "--png",
        "w.png"},
       2,
       "--period 3: must be 0 to 2: rec.wav holds 3 1-minute periods"},
  };
  for (const testcase& c : cases) {
    const outcome o = s_->run(c.args);
    EXPECT_EQ(o.status, c.status) << c.args[1] << " " << c.args.back() << "\n" << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << c.says << "\n" << o.err;
    EXPECT_FALSE(fs::exists(*s_ / "w.png"));
  }
  // Unknown, the start is the first sample's, and from 07:31:58 the clock's
  // period is 2 s in: the same recording holds one either way, the second
  // listed with its start.
  for (const auto& [start, first] : {std::pair{"", ""}, {"07:31:58", "2"}}) {
    std::vector<std::string> a = {"decode", "short.wav", "--minutes", "1", "--threads", "1"};
    if (*start != '\0') a.insert(a.end(), {"--start", start});
    const outcome o = s_->run(a);
    EXPECT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(rowsof(o.out).size(), 1u) << o.out;
    EXPECT_EQ(rowsof(o.out)[0].message, messages_[0]);
    EXPECT_EQ(rowsof(o.out)[0].period, first);
    EXPECT_NEAR(rowsof(o.out)[0].dt, *start != '\0' ? 1 : 3, 0.05);
  }
}

// Writes x (16-bit counts at 12000 Hz) as Ogg Vorbis at libvorbis's highest
// quality.
void writevorbis(const fs::path& p, std::span<const float> x) {
  SF_INFO info{};
  info.samplerate = 12000;
  info.channels = 1;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  double quality = 1.0;
  sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  // In blocks: libvorbis takes room on the stack for all it is given at once.
  std::vector<float> y(4096);
  for (std::size_t at = 0; at < x.size(); at += y.size()) {
    const std::size_t n = std::min(y.size(), x.size() - at);
    for (std::size_t i = 0; i < n; ++i)
      y[i] = x[at + i] / 32768.0f;
    ASSERT_EQ(sf_write_float(f, y.data(), static_cast<sf_count_t>(n)), static_cast<sf_count_t>(n));
  }
  sf_close(f);
}

// Ogg Vorbis is decoded as the WAV it was made from, with one line on
// standard error for each such file that says its coding is lossy; the
// status is that of the decode. A long one is cut as the WAV is (so its
// periods are found where they are).
TEST_F(Recording, OggVorbisIsDecodedWithAWarning) {
  const audio::sound one = audio::readfile((*s_ / "c/000000_0000.wav").string());
  writevorbis(*s_ / "one.ogg", one.samples);
  writevorbis(*s_ / "20261225_073158.ogg", *all_);
  const std::string warning =
      ": an Ogg file of Vorbis, a lossy coding: it may change weak signals\n";
  const outcome o = s_->run({"decode", "one.ogg", "--threads", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(rowsof(o.out).size(), 1u) << o.out;
  EXPECT_EQ(rowsof(o.out)[0].message, messages_[0]);
  EXPECT_NEAR(rowsof(o.out)[0].dt, 1, 0.05);
  EXPECT_NE(o.err.find("vesk decode: warning: one.ogg" + warning), std::string::npos) << o.err;

  const outcome l =
      s_->run({"decode", "20261225_073158.ogg", "one.ogg", "--minutes", "1", "--threads", "2"});
  ASSERT_EQ(l.status, 0) << l.err;
  const std::vector<row> rows = rowsof(l.out);
  ASSERT_EQ(rows.size(), 4u) << l.out;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(rows[static_cast<std::size_t>(k)].message, messages_[k]);
    EXPECT_EQ(rows[static_cast<std::size_t>(k)].period, std::to_string(2 + 60 * k));
    EXPECT_NEAR(rows[static_cast<std::size_t>(k)].dt, 1, 0.05);
  }
  // One line for each file, not for each period.
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = l.err.find(warning, at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, 2u) << l.err;

  const outcome w = s_->run({"waterfall", "one.ogg", "--png", "o.png"});
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_NE(w.err.find("vesk waterfall: warning: one.ogg" + warning), std::string::npos) << w.err;

  // vesk check of the corpus with its first file made Ogg under its name:
  // every signal decoded, the Ogg file said once.
  fs::create_directory(*s_ / "o");
  for (const char* f : {"truth.csv", "corpus.json", "000000_0001.wav", "000000_0002.wav"})
    fs::copy_file(*s_ / "c" / f, *s_ / "o" / f);
  fs::copy_file(*s_ / "one.ogg", *s_ / "o/000000_0000.wav");
  const outcome c = s_->run({"check", "o", "--threads", "2", "--json"});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_NE(c.out.find(R"("signals": 3, "decoded": 3,)"), std::string::npos) << c.out;
  EXPECT_EQ(c.err, "vesk check: warning: o/000000_0000.wav" + warning);

  // Found in a folder by its ending, in any case.
  fs::create_directory(*s_ / "f");
  fs::copy_file(*s_ / "one.ogg", *s_ / "f/ONE.OGG");
  const outcome f = s_->run({"decode", "f", "--threads", "1"});
  EXPECT_EQ(f.status, 0) << f.err;
  ASSERT_EQ(rowsof(f.out).size(), 1u) << f.out;
  EXPECT_EQ(rowsof(f.out)[0].message, messages_[0]);

  // A noise bed of a lossy coding is said too.
  const outcome m = s_->run({"make", "--noise-file", "one.ogg", "--signals", "0", "--files", "1",
                             "--minutes", "1", "--out", "bed"});
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(m.err.rfind("vesk make: warning: ", 0), 0u) << m.err;
  EXPECT_NE(m.err.find("/one.ogg" + warning), std::string::npos) << m.err;
}

}  // namespace
}  // namespace vesk::testing
