// Sample files: WAV and raw44 written and read back, and every kind of file
// that cannot be read refused with its name and its fault.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../casename.h"
#include "../runprogram.h"
#include "audio/audio.h"

namespace vesk::audio {
namespace {

namespace fs = std::filesystem;
using vesk::testing::PrintTo;

using folder = vesk::testing::workdir;

// Binary mode keeps every byte as stored, so sizes and offsets can be compared. A file that cannot
// be opened gives an empty string.
std::string bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A period of samples that uses the whole 16-bit range, both byte orders'
// halves and a ramp.
std::vector<std::int16_t> period(int minutes) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(coding::samplesperfile(minutes)));
  // Bits 16 to 31 of the product become the sample, so the values are scattered but the same in
  // every run: i = 3 gives 0xDAA6, which is -9562 as a signed sample.
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(i * 2654435761u >> 16));
  // Both extremes are set by hand, so that a clipped or wrongly signed conversion shows whatever
  // the scattered values hold.
  s[0] = -32768;
  s[1] = 32767;
  s[2] = 0x0102;
  return s;
}

// Writes the same samples in both formats and compares the files byte by byte, without readfile,
// so that a fault shared by writer and reader cannot hide.
TEST(SampleFile, WavHeaderIs44BytesAndTheSamplesFollowAsInRaw44) {
  folder d;
  const auto s = period(1);
  writefile(d / "a.wav", s, format::wav);
  writefile(d / "b.wav", s, format::raw44);
  const std::string wav = bytes(d / "a.wav"), raw = bytes(d / "b.wav");
  ASSERT_EQ(wav.size(), 44 + 2 * s.size());
  ASSERT_EQ(raw.size(), wav.size());
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  // The RIFF header takes 12 bytes and the fmt chunk 8 + 16, which puts the data chunk at 36 and,
  // after its name and size, the samples at 44.
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(raw.substr(0, 44), std::string(44, '\0'));
  EXPECT_EQ(wav.substr(44), raw.substr(44));
  // Little-endian: sample 2 is 0x0102.
  EXPECT_EQ(wav[44 + 4], '\x02');
  EXPECT_EQ(wav[44 + 5], '\x01');
  // No temporary file is left beside them.
  EXPECT_EQ(d.names(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

struct roundcase {
  // Becomes the end of the test's name, so it must be unique in the suite and hold only letters
  // and digits.
  const char* name;
  int minutes;
  format fmt;
};

class RoundTrip : public ::testing::TestWithParam<roundcase> {};

// Both formats are written under the same name, so readfile has to tell them apart by their
// contents and find the minutes from the length.
TEST_P(RoundTrip, ReadsBackTheSamplesThePeriodAndTheFormat) {
  const roundcase& c = GetParam();
  folder d;
  const auto s = period(c.minutes);
  writefile(d / "f.wav", s, c.fmt);
  const sound r = readfile(d / "f.wav");
  EXPECT_EQ(r.minutes, c.minutes);
  EXPECT_EQ(r.fmt, c.fmt);
  // Samples come back as unscaled 16-bit values. A float holds each of these exactly, so plain
  // equality is right and needs no tolerance.
  EXPECT_TRUE(r.samples == std::vector<float>(s.begin(), s.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTrip,
                         ::testing::ValuesIn(std::vector<roundcase>{
                             {"Wav1", 1, format::wav},
                             {"Raw2", 2, format::raw44},
                             {"Wav5", 5, format::wav},
                             {"Raw1", 1, format::raw44},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Writes a WAV with libsndfile in a form of one's choice.
void sndwrite(const std::string& path, int rate, int channels, int subformat, std::int64_t frames,
              int type = SF_FORMAT_WAV) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = type | subformat;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // A failed ASSERT leaves only this helper: the calling test is marked as failed but carries on
  // without the file.
  ASSERT_NE(f, nullptr);
  // One value for each channel of each frame, while the write below counts in frames.
  std::vector<short> z(static_cast<std::size_t>(frames * channels), 7);
  sf_writef_short(f, z.data(), frames);
  // The file is complete only once closed, so this must come before anything reads it.
  sf_close(f);
}

// One file that must be refused: make prepares it in an empty folder, or leaves it absent, and
// says is a part of the message expected.
struct badcase {
  const char* name;
  std::function<void(const folder&)> make;  // writes "x.wav"
  const char* says;
};

class BadFile : public ::testing::TestWithParam<badcase> {};

TEST_P(BadFile, IsRefusedNamingTheFileAndTheFault) {
  const badcase& c = GetParam();
  folder d;
  c.make(d);
  try {
    // Only the module's own error is caught below; an exception of another type fails the test.
    readfile(d / "x.wav");
    FAIL() << "read without complaint";
  } catch (const error& e) {
    const std::string w = e.what();
    // The message must hold the full path as well as the fault, so that a user with many files
    // knows which one is meant.
    EXPECT_NE(w.find(d / "x.wav"), std::string::npos) << w;
    EXPECT_NE(w.find(c.says), std::string::npos) << w;
  }
}

// One minute's file holds 648000 samples, 54 s at 12000 Hz. Being at namespace scope, it can be
// used in the lambdas below without a capture.
const std::int64_t n1 = coding::samplesperfile(1);

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFile,
    ::testing::ValuesIn(std::vector<badcase>{
        {"Missing", [](const folder&) {}, "no such file"},
        {"Folder", [](const folder& d) { fs::create_directory(d / "x.wav"); },
         "not a regular file"},
        {"RawOneSampleShort",
         [](const folder& d) {
           // 44 + 2 * 648000 - 2 = 1296042 bytes, the size the message must give.
           std::ofstream(d / "x.wav", std::ios::binary) << std::string(44 + 2 * n1 - 2, '\0');
         },
         "1296042 bytes"},
        {"RawOddSize",
         [](const folder& d) {
           // One byte too many leaves half a sample at the end, which no count of 16-bit samples
           // can explain.
           std::ofstream(d / "x.wav", std::ios::binary) << std::string(44 + 2 * n1 + 1, '\0');
         },
         "neither a WAV file nor a raw44 file"},
        {"RawHeaderNotZero",
         [](const folder& d) {
           // The size is exactly that of a one-minute raw44 file, so only the check of the header
           // can refuse it. Byte 43 is the header's last, which shows that the check covers all
           // 44.
           std::string b(44 + 2 * n1, '\0');
           b[43] = 1;
           std::ofstream(d / "x.wav", std::ios::binary) << b;
         },
         "first 44 bytes are not zero"},
        {"TruncatedWav",
         [](const folder& d) {
           const auto s = period(1);
           writefile(d / "x.wav", s, format::wav);
           // The header still declares all n1 samples while the last 1000 are gone.
           fs::resize_file(d / "x.wav", 44 + 2 * (n1 - 1000));
         },
         "truncated WAV file"},
        {"WavAt8000Hz",
         [](const folder& d) { sndwrite(d / "x.wav", 8000, 1, SF_FORMAT_PCM_16, n1); },
         "(648000 samples at 8000 Hz), not one period"},
        {"WavULaw", [](const folder& d) { sndwrite(d / "x.wav", 12000, 1, SF_FORMAT_ULAW, n1); },
         "a WAV file of 8-bit u-law, lossily coded"},
        {"WavALaw", [](const folder& d) { sndwrite(d / "x.wav", 12000, 1, SF_FORMAT_ALAW, n1); },
         "a WAV file of 8-bit A-law, lossily coded"},
        {"WavImaAdpcm",
         [](const folder& d) { sndwrite(d / "x.wav", 12000, 1, SF_FORMAT_IMA_ADPCM, n1); },
         "a WAV file of IMA ADPCM, lossily coded"},
        {"WavMsAdpcm",
         [](const folder& d) { sndwrite(d / "x.wav", 12000, 1, SF_FORMAT_MS_ADPCM, n1); },
         "a WAV file of Microsoft ADPCM, lossily coded"},
        {"AuG721",
         [](const folder& d) {
           // This coding is written in an AU container, hence the type passed in place of the
           // default WAV.
           sndwrite(d / "x.wav", 12000, 1, SF_FORMAT_G721_32, n1, SF_FORMAT_AU);
         },
         "an AU file of G.721 ADPCM, lossily coded"},
        {"WavGsm",
         [](const folder& d) { sndwrite(d / "x.wav", 8000, 1, SF_FORMAT_GSM610, n1 * 2 / 3); },
         "a WAV file of GSM 6.10, lossily coded"},
        {"FlacNotAPeriod",
         [](const folder& d) {
           // 4 * 648000 + 1 = 2592001 frames at 48000 Hz: a single frame too many is refused,
           // although the length still prints as 54.000 s.
           sndwrite(d / "x.wav", 48000, 2, SF_FORMAT_PCM_24, 4 * n1 + 1, SF_FORMAT_FLAC);
         },
         "a recording of 54.000 s (2592001 samples at 48000 Hz), not one period"},
        {"WavNotAPeriod",
         [](const folder& d) { sndwrite(d / "x.wav", 12000, 1, SF_FORMAT_PCM_16, n1 + 1); },
         "not one period"},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

// The perceptual codings are read, each said in words as lossy; samples as
// they were recorded are not.
TEST(SampleFile, ReadsOggAndMpegAndSaysTheyAreLossy) {
  folder d;
  // libsndfile packs the container and the coding into one number; the masks below take them apart
  // again for sndwrite. Empty words mean not lossy.
  const std::pair<int, const char*> cases[] = {
      {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "an Ogg file of Vorbis"},
      {SF_FORMAT_OGG | SF_FORMAT_OPUS, "an Ogg file of Opus"},
      {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "an MPEG file of MPEG layer III (MP3)"},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, ""},
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ""},
  };
  for (const auto& [format, words] : cases) {
    // The name has no extension, so it gives no hint of the format.
    const std::string path = d / std::to_string(format);
    // One second is enough, as recording, unlike readfile, accepts a length that is not a period.
    sndwrite(path, 48000, 1, format & SF_FORMAT_SUBMASK, 48000, format & SF_FORMAT_TYPEMASK);
    const recording r(path);
    EXPECT_EQ(r.lossy(), words) << words;
    EXPECT_EQ(r.rate(), 48000) << words;
  }
}

// A WAVE_FORMAT_EXTENSIBLE file of 16-bit PCM, its header longer than 44
// bytes, is read as WAV; so is one cut short of its header's data.
TEST(SampleFile, ReadsAnExtensibleWav) {
  folder d;
  const auto s = period(1);
  SF_INFO info{};
  info.samplerate = samplerate;
  info.channels = 1;
  // Written through libsndfile because writefile makes the plain header of 44 bytes.
  info.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open((d / "x.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(sf_write_short(f, s.data(), static_cast<sf_count_t>(s.size())),
            static_cast<sf_count_t>(s.size()));
  sf_close(f);
  const std::string b = bytes(d / "x.wav");
  // Makes sure that the header really is the longer one; otherwise the test would repeat the plain
  // WAV case.
  ASSERT_GT(b.size(), 44 + 2 * s.size());
  const sound r = readfile(d / "x.wav");
  EXPECT_EQ(r.minutes, 1);
  EXPECT_EQ(r.fmt, format::wav);
  EXPECT_TRUE(r.samples == std::vector<float>(s.begin(), s.end()));

  // Takes 1000 samples off the end while the header goes on declaring them.
  fs::resize_file(d / "x.wav", b.size() - 2000);
  try {
    readfile(d / "x.wav");
    ADD_FAILURE() << "read a cut file without complaint";
  } catch (const error& e) {
    EXPECT_NE(std::string(e.what()).find("truncated WAV file"), std::string::npos) << e.what();
  }
}

// A chunk of odd size before the data is followed by its pad byte, as RIFF
// has it: the data chunk after it is found, the file read whole; one cut a
// sample short behind such a chunk is still refused.
TEST(SampleFile, ReadsAWavWithAnOddChunkBeforeItsData) {
  folder d;
  const auto s = period(1);
  writefile(d / "a.wav", s, format::wav);
  const std::string plain = bytes(d / "a.wav");
  // The splice below cuts at byte 36, which is right only if the data chunk starts there.
  ASSERT_EQ(plain.substr(36, 4), "data");
  // "note", 3 bytes and a pad byte, between the fmt and data chunks.
  std::string b = plain.substr(0, 36) +
                  std::string(
                      "note\x03\x00\x00\x00"
                      "abc\x00",
                      12) +
                  plain.substr(36);
  // The RIFF size counts all but the first 8 bytes, so the 12 inserted bytes must be added to it:
  // 1296056 - 8 = 1296048, stored low byte first as B0 C6 13 00.
  const std::uint32_t riff = static_cast<std::uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i)
    b[4 + static_cast<std::size_t>(i)] = static_cast<char>(riff >> (8 * i) & 0xFF);
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // readfile opens it.
  std::ofstream(d / "x.wav", std::ios::binary) << b;
  const sound r = readfile(d / "x.wav");
  EXPECT_EQ(r.minutes, 1);
  EXPECT_TRUE(r.samples == std::vector<float>(s.begin(), s.end()));

  fs::resize_file(d / "x.wav", b.size() - 2);
  try {
    readfile(d / "x.wav");
    ADD_FAILURE() << "read a cut file without complaint";
  } catch (const error& e) {
    // Both counts are exact, 648000 declared and 647999 held, so a reader that forgot the 12 extra
    // bytes in its sum would not pass.
    EXPECT_NE(std::string(e.what()).find("truncated WAV file: its header declares 648000 samples, "
                                         "the file holds 647999"),
              std::string::npos)
        << e.what();
  }
}

TEST(SampleFile, NamesTakenForSampleFilesInAFolder) {
  // The extension counts in any mix of cases.
  for (const char* yes : {"000000_0000.wav", "a.WAV", "b.Wav", "x.wAv", "c.flac", "d.FLAC", "e.aif",
                          "f.AIFF", "g.ogg", "h.OGA", "i.opus", "j.Mp3"})
    EXPECT_TRUE(samplefilename(yes)) << yes;
  // Refused are names that start with a dot, even with a good extension, names where more follows
  // the extension, and near misses such as a.wave. A raw44 file is not known by an extension of
  // its own.
  for (const char* no : {".000000_0000.wav", ".wav", "wav", "a.wave", "a.wa", "a.wav.tmp", "a_wav",
                         ".a.WAV.Xy12Ab", ".flac", "a.fla", ".b.flac", "a.sigmf-meta", "a.csv",
                         "a.raw44", "a.og", "a.mp4", "a.aifc.txt"})
    EXPECT_FALSE(samplefilename(no)) << no;
}

TEST(SampleFile, UncreatableFileNamesItAndLeavesNothing) {
  folder d;
  try {
    writefile(d / "missing/f.wav", period(1), format::wav);
    FAIL() << "wrote into a missing folder";
  } catch (const error& e) {
    EXPECT_NE(std::string(e.what()).find(d / "missing/f.wav"), std::string::npos) << e.what();
  }
  // Neither a partial file nor a temporary one may remain after the failure.
  EXPECT_TRUE(d.names().empty());
}

}  // namespace
}  // namespace vesk::audio
