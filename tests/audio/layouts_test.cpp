// The layouts other than vesksim's: each written and read back within its
// precision, its saturated samples counted, other rates resampled on reading,
// long recordings cut into periods, and a sound-card clock's tone shift.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "../casename.h"
#include "../runprogram.h"
#include "../tones.h"
#include "audio/audio.h"
#include "outfile/outfile.h"

namespace vesk::audio {
namespace {

using folder = vesk::testing::workdir;
using vesk::testing::frequency;
using vesk::testing::PrintTo;
using vesk::testing::tone;

std::int64_t write(const std::string& path, std::span<const float> v, const layout& l) {
  outfile::pending f(path);
  const std::int64_t clipped = writevalues(f, v, l);
  f.commit();
  return clipped;
}

// A period of values in 16-bit counts that are not on any depth's grid:
// Gaussian-like noise of 18 counts (vesk make's default level) and a ramp
// over the whole range.
std::vector<float> values(int minutes) {
  std::vector<float> v(static_cast<std::size_t>(coding::samplesperfile(minutes)));
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < v.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    const double u = (static_cast<double>(x >> 8) + 0.5) / 16777216.0 - 0.5;
    v[i] = static_cast<float>(i % 7 == 0 ? 65534.0 * u : 62.0 * u);
  }
  return v;
}

struct roundcase {
  const char* name;
  layout l;
  // The largest difference allowed, counts: half a step of the depth's grid
  // (1, 1/256, 1/65536 counts), or for float a relative 2^-24, the values
  // being held in single precision on either side.
  double step;
};

class LayoutRoundTrip : public ::testing::TestWithParam<roundcase> {};

TEST_P(LayoutRoundTrip, ReadsBackTheValuesWithinTheDepthsPrecision) {
  const roundcase& c = GetParam();
  folder d;
  const auto v = values(1);
  EXPECT_EQ(write(d / "f.wav", v, c.l), 0);
  if (const auto bytes = filebytes(c.l, static_cast<std::int64_t>(v.size()))) {
    EXPECT_EQ(std::filesystem::file_size(d / "f.wav"), *bytes);
  }
  const sound r = readfile(d / "f.wav");
  EXPECT_EQ(r.minutes, 1);
  EXPECT_EQ(r.fmt, c.l.fmt);
  ASSERT_EQ(r.samples.size(), v.size());
  double worst = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double tol = c.step > 0 ? c.step / 2 : std::abs(v[i]) * 0x1p-24;
    worst = std::max(worst, std::abs(r.samples[i] - v[i]) - tol);
  }
  EXPECT_LE(worst, 0) << "beyond the depth's precision";
  // The grid itself: 16-bit values land on whole counts, rounded to nearest.
  if (c.l.bits == depth::pcm16) {
    EXPECT_EQ(r.samples[3], std::round(v[3]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutRoundTrip,
    ::testing::ValuesIn(std::vector<roundcase>{
        {"Wav16", {format::wav, samplerate, depth::pcm16, 1, true}, 1},
        {"Wav24", {format::wav, samplerate, depth::pcm24, 1, true}, 1.0 / 256},
        {"Wav32", {format::wav, samplerate, depth::pcm32, 1, true}, 1.0 / 65536},
        {"WavFloat", {format::wav, samplerate, depth::float32, 1, true}, 0},
        {"Wav24StereoBoth", {format::wav, samplerate, depth::pcm24, 2, true}, 1.0 / 256},
        {"WavFloatStereoLeft", {format::wav, samplerate, depth::float32, 2, false}, 0},
        {"Flac16", {format::flac, samplerate, depth::pcm16, 1, true}, 1},
        {"Flac24Stereo", {format::flac, samplerate, depth::pcm24, 2, false}, 1.0 / 256},
        {"Raw44", {format::raw44, samplerate, depth::pcm16, 1, true}, 1},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

// Any number of frames, odd ones too (a 24-bit file's data then ends in a
// pad byte): the file's size is filebytes'.
TEST(Layouts, FileSizesAreTheirLayoutsForAnyLength) {
  folder d;
  for (const depth bits : {depth::pcm16, depth::pcm24, depth::pcm32, depth::float32})
    for (const int channels : {1, 2})
      for (const std::size_t frames : {std::size_t{1000}, std::size_t{1001}}) {
        const layout l{format::wav, 44100, bits, channels, true};
        write(d / "n.wav", std::vector<float>(frames, 3.0f), l);
        EXPECT_EQ(std::filesystem::file_size(d / "n.wav"),
                  filebytes(l, static_cast<std::int64_t>(frames)))
            << depthname(bits) << " " << channels << " " << frames;
      }
}

// Two channels: both hold the signal, or the right one is silent.
TEST(Layouts, StereoHoldsTheSignalInBothChannelsOrTheLeftOnly) {
  folder d;
  const auto v = values(1);
  for (const bool both : {true, false}) {
    write(d / "s.wav", v, {format::wav, samplerate, depth::pcm16, 2, both});
    SF_INFO info{};
    SNDFILE* sf = sf_open((d / "s.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr);
    ASSERT_EQ(info.channels, 2);
    std::vector<short> lr(2 * 1000);
    ASSERT_EQ(sf_readf_short(sf, lr.data(), 1000), 1000);
    sf_close(sf);
    for (std::size_t i = 0; i < 1000; ++i) {
      EXPECT_EQ(lr[2 * i], std::lround(v[i]));
      EXPECT_EQ(lr[2 * i + 1], both ? lr[2 * i] : 0) << i;
    }
  }
}

// Values at the edges of each depth's range: those that round beyond it are
// saturated (never wrapped round to the other sign) and counted; a NaN is
// written as 0 and not counted.
TEST(Layouts, ClippedValuesAreSaturatedAndCountedExactly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct edge {
    depth bits;
    std::vector<float> in;
    std::vector<double> out;  // read back, counts
    std::int64_t clipped;
  };
  const std::vector<edge> edges = {
      // Halves are rounded away from zero (2.5 to 3, -0.5 to -1).
      {depth::pcm16,
       {32767.4f, 32767.5f, -32768.4f, -32768.5f, 1e9f, -1e9f, nan, 100.0f, 2.5f, -2.5f, 0.5f,
        -0.5f},
       {32767, 32767, -32768, -32768, 32767, -32768, 0, 100, 3, -3, 1, -1},
       4},
      {depth::pcm24,
       {32767.99609375f, 32767.998046875f, -32768.0f, -32768.0078125f, 1e9f, -1e9f, nan, 100.0f,
        2.5f / 256, -2.5f / 256, 0.5f / 256},
       {32767.99609375, 32767.99609375, -32768, -32768, 32767.99609375, -32768, 0, 100, 3.0 / 256,
        -3.0 / 256, 1.0 / 256},
       4},
      {depth::float32,
       {32768.0f, 32768.01f, -32768.0f, -32769.0f, 1e9f, -1e9f, nan, 100.0f},
       {32768, 32768, -32768, -32768, 32768, -32768, 0, 100},
       4},
  };
  folder d;
  for (const edge& e : edges) {
    SCOPED_TRACE(std::string(depthname(e.bits)));
    std::vector<float> v(static_cast<std::size_t>(coding::samplesperfile(1)), 0.0f);
    std::copy(e.in.begin(), e.in.end(), v.begin());
    EXPECT_EQ(write(d / "c.wav", v, {format::wav, samplerate, e.bits, 1, true}), e.clipped);
    EXPECT_EQ(saturated(v, e.bits), e.clipped);  // the truth's count, before writing
    const sound r = readfile(d / "c.wav");
    for (std::size_t i = 0; i < e.out.size(); ++i)
      EXPECT_EQ(r.samples[i], e.out[i]) << i;
  }
}

TEST(Layouts, FaultsNameTheOption) {
  EXPECT_EQ(layoutfault({}), "");
  for (const int hz : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000})
    EXPECT_EQ(layoutfault({format::wav, hz, depth::pcm16, 1, true}), "") << hz;
  for (const int hz : {7999, 11000, 22000, 44000, 88200, 192000})
    EXPECT_NE(layoutfault({format::wav, hz, depth::pcm16, 1, true}).find("--rate"),
              std::string::npos)
        << hz;
  EXPECT_NE(layoutfault({format::wav, 44000, depth::pcm16, 1, true}).find("--rate"),
            std::string::npos);
  EXPECT_NE(layoutfault({format::wav, 12000, depth::pcm16, 3, true}).find("--channels"),
            std::string::npos);
  EXPECT_NE(layoutfault({format::raw44, 48000, depth::pcm16, 1, true}).find("--format"),
            std::string::npos);
  EXPECT_NE(layoutfault({format::raw44, 12000, depth::pcm24, 1, true}).find("--format"),
            std::string::npos);
  EXPECT_NE(layoutfault({format::flac, 12000, depth::float32, 1, true}).find("--bits"),
            std::string::npos);
  EXPECT_EQ(layoutfault({format::flac, 96000, depth::pcm24, 2, false}), "");
}

// A file at each rate, resampled to 12000 Hz on reading, gives the tone as a
// 12000 Hz file would, in phase (the resampler's delay taken out): within
// 2e-4 of the amplitude (the pass band's ripple of libsoxr's recipe is a few
// thousandths of a dB, 1e-4 of the amplitude at most; the float samples'
// rounding, 6e-8, is nothing beside it), away from the period's ends where
// the filter meets the edge of the recording.
TEST(Layouts, EveryRateIsResampledTo12000HzInPhase) {
  folder d;
  constexpr double a = 1000;
  for (const int rate : rates) {
    SCOPED_TRACE(rate);
    const std::int64_t n = coding::samplesperfile(1) * rate / samplerate;
    write(d / "r.wav", tone(1234.5, a, rate, n), {format::wav, rate, depth::float32, 1, true});
    const sound r = readfile(d / "r.wav");
    ASSERT_EQ(r.minutes, 1);
    const std::vector<float> want = tone(1234.5, a, samplerate, coding::samplesperfile(1));
    double worst = 0;
    for (std::size_t i = 12000; i + 12000 < want.size(); ++i)
      worst = std::max(worst, static_cast<double>(std::abs(r.samples[i] - want[i])));
    EXPECT_LT(worst, 2e-4 * a);
  }
}

// A sound card whose clock is off by p ppm: the synthesis at 12000 Hz
// resampled to 12000 / (1 + p 1e-6) Hz and labelled 12000 Hz puts a tone of f
// Hz at f (1 + p 1e-6), measured from its phase to within 0.01 ppm.
TEST(Layouts, AClockOffByPpmMovesAToneByThatMuch) {
  constexpr double f = 1500;
  const std::vector<float> x = tone(f, 1000, samplerate, coding::samplesperfile(1) + 2000);
  for (const double ppm : {-250.0, -20.0, 37.5, 1000.0}) {
    std::vector<float> y(static_cast<std::size_t>(coding::samplesperfile(1)));
    resample(x, samplerate, samplerate / (1 + ppm * 1e-6), y);
    const double seen = frequency(std::span(y).subspan(12000, y.size() - 24000), samplerate, f);
    EXPECT_NEAR((seen / f - 1) * 1e6, ppm, 0.01) << ppm;
  }
}

// A recording at 48000 Hz, 24-bit, stereo: in the left channel a tone whose
// frequency steps every 60 s (500 + 20 i Hz in minute i), heard in the first
// 2 s and from 52 s to 56 s of each minute, silence between; in the right
// one its negative (so that a mix of the two would be silent). `put` writes
// frames from a frame on, interleaved 24-bit samples in the top bits of ints.
constexpr int steprate = 48000;
void steppedtones(int minutes, const std::function<void(std::int64_t, std::span<const int>)>& put) {
  for (int i = 0; i < minutes; ++i)
    for (const auto& [from, to] : {std::pair{0, 2}, std::pair{52, 56}}) {
      const std::vector<float> t =
          tone(500 + 20 * i, 0.25, steprate, (to - from) * steprate, 60.0 * i + from);
      std::vector<int> lr(2 * t.size());
      for (std::size_t j = 0; j < t.size(); ++j) {
        lr[2 * j] = static_cast<int>(std::lround(t[j] * 8388607.0)) * 256;
        lr[2 * j + 1] = -lr[2 * j];
      }
      put(std::int64_t{steprate} * (60 * i + from), lr);
    }
}

// Cut into 1-minute periods: period i from 60 i s holds its own tone, 8192
// counts, from its first sample to its last, in phase (past the resampler's
// reach of the silence, a few ms).
void expectperiods(recording& r, std::int64_t minutes) {
  EXPECT_EQ(r.rate(), steprate);
  EXPECT_EQ(r.channels(), 2);
  EXPECT_EQ(r.minutes(), 0);
  ASSERT_EQ(r.periods(1), minutes);
  EXPECT_EQ(r.periods(2), minutes / 2);
  for (const std::int64_t i : {std::int64_t{0}, std::int64_t{1}, minutes / 2, minutes - 1}) {
    SCOPED_TRACE(i);
    const std::vector<float> x = r.period(1, i);
    ASSERT_EQ(static_cast<std::int64_t>(x.size()), coding::samplesperfile(1));
    const double f = 500 + 20.0 * static_cast<double>(i);
    const std::vector<float> want =
        tone(f, 8192, samplerate, coding::samplesperfile(1), 60.0 * static_cast<double>(i));
    for (const std::size_t at : {std::size_t{120}, std::size_t{12000}, x.size() - 120})
      EXPECT_NEAR(x[at], want[at], 0.5) << at;
  }
}

void le(std::string& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b += static_cast<char>(v >> (8 * i) & 0xff);
}

// One hour of a WAVE_FORMAT_EXTENSIBLE file (its header written here byte
// by byte, not by libsndfile), a sparse file of 1 GB, so that the test writes
// only the tones.
TEST(Layouts, AnHourOfExtensibleWavIsCutIntoPeriodsFromItsStart) {
  folder d;
  const std::string path = d / "hour.wav";
  const std::uint64_t frames = 3600ull * steprate, data = 6 * frames;
  std::string h = "RIFF";
  le(h, 4 + 8 + 40 + 8 + data, 4);
  h += "WAVEfmt ";
  le(h, 40, 4);
  le(h, 0xfffe, 2);           // WAVE_FORMAT_EXTENSIBLE
  le(h, 2, 2);                // channels
  le(h, steprate, 4);         // rate
  le(h, 6ull * steprate, 4);  // bytes a second
  le(h, 6, 2);                // bytes a frame
  le(h, 24, 2);               // bits a sample
  le(h, 22, 2);               // the extension's size
  le(h, 24, 2);               // valid bits
  le(h, 3, 4);                // left and right
  h += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
  h += "data";
  le(h, data, 4);
  ASSERT_EQ(h.size(), 68u);
  {
    std::ofstream f(path, std::ios::binary);
    f << h;
  }
  std::filesystem::resize_file(path, h.size() + data);
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  steppedtones(60, [&](std::int64_t at, std::span<const int> lr) {
    std::string b;
    for (const int v : lr)
      le(b, static_cast<std::uint32_t>(v) >> 8, 3);
    f.seekp(static_cast<std::streamoff>(h.size() + 6 * static_cast<std::uint64_t>(at)));
    f.write(b.data(), static_cast<std::streamsize>(b.size()));
  });
  f.close();
  recording r(path);
  EXPECT_EQ(r.fmt(), format::wav);
  expectperiods(r, 60);
}

// A tone through three minutes at 16000 Hz: each period after the first is
// resampled with a second of the recording before and after it, so that
// its first and last samples are the tone's as much as its middle's are
// (without that second, the resampler would meet an edge of silence there
// and the tone would ring up from 0 over its first milliseconds).
TEST(Layouts, APeriodOfALongRecordingIsCleanToItsEdges) {
  folder d;
  constexpr int rate = 16000;
  write(d / "t.wav", tone(1000.5, 8192, rate, 180 * rate),
        {format::wav, rate, depth::float32, 1, true});
  recording r(d / "t.wav");
  ASSERT_EQ(r.periods(1), 3);
  for (const std::int64_t i : {1, 2}) {
    const std::vector<float> x = r.period(1, i);
    const std::vector<float> want =
        tone(1000.5, 8192, samplerate, coding::samplesperfile(1), 60.0 * static_cast<double>(i));
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{6}, x.size() - 1})
      EXPECT_NEAR(x[at], want[at], 0.5) << i << " " << at;
  }
}

// A stereo file at 48000 Hz opened for writing by libsndfile.
SNDFILE* stereo48k(const std::string& path, int format) {
  SF_INFO info{};
  info.samplerate = steprate;
  info.channels = 2;
  info.format = format;
  return sf_open(path.c_str(), SFM_WRITE, &info);
}

TEST(Layouts, AFlacRecordingIsCutIntoPeriodsFromItsStart) {
  folder d;
  const std::string path = d / "four.flac";
  SNDFILE* sf = stereo48k(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
  ASSERT_NE(sf, nullptr);
  std::vector<int> lr(2 * 240 * static_cast<std::size_t>(steprate), 0);
  steppedtones(4, [&](std::int64_t at, std::span<const int> v) {
    std::copy(v.begin(), v.end(), lr.begin() + 2 * at);
  });
  ASSERT_EQ(sf_writef_int(sf, lr.data(), 240 * steprate), 240 * steprate);
  sf_close(sf);
  recording r(path);
  EXPECT_EQ(r.fmt(), format::flac);
  expectperiods(r, 4);
}

// A stereo period read as its left channel, its right, or their mean (in
// 16-bit counts, the mean of two whole counts is exact in single precision).
TEST(Layouts, StereoIsReadAsTheLeftTheRightOrTheirMean) {
  folder d;
  const std::string path = d / "lr.wav";
  const std::int64_t n = coding::samplesperfile(1);
  {
    SF_INFO info{};
    info.samplerate = samplerate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr);
    std::vector<short> lr(2 * static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < lr.size(); i += 2) {
      lr[i] = static_cast<short>(i % 2001) - 1000;
      lr[i + 1] = static_cast<short>(-3 * (i % 1001) + 7);
    }
    ASSERT_EQ(sf_writef_short(sf, lr.data(), n), n);
    sf_close(sf);
  }
  const sound l = readfile(path), l1 = readfile(path, input::left);
  const sound r = readfile(path, input::right), m = readfile(path, input::mix);
  ASSERT_EQ(m.samples.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(l.samples, l1.samples);
  for (std::size_t j = 0; j < m.samples.size(); j += 7) {
    const std::size_t i = 2 * j;
    const double left = static_cast<double>(i % 2001) - 1000;
    const double right = -3.0 * static_cast<double>(i % 1001) + 7;
    ASSERT_EQ(l.samples[j], left) << j;
    ASSERT_EQ(r.samples[j], right) << j;
    ASSERT_EQ(m.samples[j], (left + right) / 2) << j;
  }
}

// A WAVE_FORMAT_EXTENSIBLE file of 48000 Hz, 24-bit, stereo, one period: the
// left channel read, resampled.
TEST(Layouts, ReadsAnExtensibleStereo24BitWavAt48000Hz) {
  folder d;
  const std::string path = d / "x.wav";
  constexpr int rate = 48000;
  const std::int64_t n = coding::samplesperfile(1) * rate / samplerate;
  {
    SNDFILE* sf = stereo48k(path, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24);
    ASSERT_NE(sf, nullptr);
    const std::vector<float> left = tone(1000, 0.1, rate, n);
    std::vector<float> lr(2 * left.size());
    for (std::size_t j = 0; j < left.size(); ++j)
      lr[2 * j] = left[j], lr[2 * j + 1] = 0.5f;
    ASSERT_EQ(sf_writef_float(sf, lr.data(), n), n);
    sf_close(sf);
  }
  const sound s = readfile(path);
  EXPECT_EQ(s.minutes, 1);
  const std::vector<float> want = tone(1000, 3276.8, samplerate, coding::samplesperfile(1));
  double worst = 0;
  for (std::size_t i = 12000; i + 12000 < want.size(); ++i)
    worst = std::max(worst, static_cast<double>(std::abs(s.samples[i] - want[i])));
  EXPECT_LT(worst, 0.05);  // 24-bit steps are 1/256 count; the ripple 2e-4 of 3277
}

}  // namespace
}  // namespace vesk::audio
