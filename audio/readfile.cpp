#include <sndfile.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "audio/audio.h"

namespace vesk::audio {
namespace {

std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

struct named {
  int code;
  const char* words;
};

// Sample formats and file formats in words, as libsndfile reports them.
constexpr named samplenames[] = {
    {SF_FORMAT_PCM_S8, "8-bit PCM"},         {SF_FORMAT_PCM_U8, "8-bit unsigned PCM"},
    {SF_FORMAT_PCM_16, "16-bit PCM"},        {SF_FORMAT_PCM_24, "24-bit PCM"},
    {SF_FORMAT_PCM_32, "32-bit PCM"},        {SF_FORMAT_FLOAT, "32-bit float"},
    {SF_FORMAT_DOUBLE, "64-bit float"},      {SF_FORMAT_ULAW, "8-bit u-law"},
    {SF_FORMAT_ALAW, "8-bit A-law"},         {SF_FORMAT_IMA_ADPCM, "IMA ADPCM"},
    {SF_FORMAT_MS_ADPCM, "Microsoft ADPCM"}, {SF_FORMAT_GSM610, "GSM 6.10"},
};
constexpr named filenames[] = {
    {SF_FORMAT_WAV, "WAV"}, {SF_FORMAT_WAVEX, "WAV"}, {SF_FORMAT_FLAC, "FLAC"},
    {SF_FORMAT_OGG, "Ogg"}, {SF_FORMAT_AIFF, "AIFF"},
};

// The words for `code`: from the table, else libsndfile's own name for it,
// else `otherwise`.
std::string inwords(std::span<const named> table, int code, const char* otherwise) {
  for (const named& f : table)
    if (f.code == code) return f.words;
  SF_FORMAT_INFO info{};
  info.format = code;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr)
    return info.name;
  return otherwise;
}

std::string samplename(int subtype) {
  return inwords(samplenames, subtype, "a sample format not known here");
}

// What libsndfile makes of a file that is neither WAV nor raw44, in words
// ("a FLAC file of 16-bit PCM"); empty when it cannot read it either.
std::string whatfile(const std::string& path) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  if (sf == nullptr) return "";
  sf_close(sf);
  return "a " + inwords(filenames, info.format & SF_FORMAT_TYPEMASK, "sound") + " file of " +
         samplename(info.format & SF_FORMAT_SUBMASK);
}

std::string periodlist() {
  return "44 + 2 x 648000, 1368000, 3528000, 7128000 or 21528000 samples";
}

// The data chunk's declared size against what the file holds: libsndfile reads
// a cut-short file without complaint, as if the header said less.
void checkcomplete(const std::string& path, std::ifstream& in, std::uint64_t filesize) {
  std::uint64_t pos = 12;
  std::array<unsigned char, 8> ch{};
  while (pos + 8 <= filesize) {
    in.seekg(static_cast<std::streamoff>(pos));
    if (!in.read(reinterpret_cast<char*>(ch.data()), 8)) break;
    const std::uint64_t size = le32(ch.data() + 4);
    if (std::memcmp(ch.data(), "data", 4) == 0) {
      const std::uint64_t held = filesize - pos - 8;
      if (held < size)
        throw error(path + ": truncated WAV file: its header declares " + std::to_string(size / 2) +
                    " samples, the file holds " + std::to_string(held / 2));
      return;
    }
    pos += 8 + size + (size & 1);
  }
  throw error(path + ": not a WAV file: no data chunk");
}

sound readwav(const std::string& path, std::ifstream& in, std::uint64_t filesize) {
  checkcomplete(path, in, filesize);
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  if (sf == nullptr) throw error(path + ": not a readable WAV file: " + sf_strerror(nullptr));
  struct closer {
    SNDFILE* s;
    ~closer() { sf_close(s); }
  } c{sf};
  // WAVE_FORMAT_EXTENSIBLE files (libsndfile's WAVEX) are WAV files too.
  const int type = info.format & SF_FORMAT_TYPEMASK;
  if ((type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) ||
      (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16)
    throw error(path + ": a WAV file of " + samplename(info.format & SF_FORMAT_SUBMASK) +
                "; 16-bit PCM is read");
  if (info.channels != 1)
    throw error(path + ": WAV file with " + std::to_string(info.channels) +
                " channels; one channel is read");
  if (info.samplerate != samplerate)
    throw error(path + ": WAV file at " + std::to_string(info.samplerate) +
                " Hz; 12000 Hz is read");
  const std::optional<int> m = coding::periodforsamples(info.frames);
  if (!m)
    throw error(path + ": WAV file of " + std::to_string(info.frames) +
                " samples, not one period (648000, 1368000, 3528000, 7128000 or 21528000)");
  sound s;
  s.minutes = *m;
  s.fmt = format::wav;
  s.samples.resize(static_cast<std::size_t>(info.frames));
  if (sf_readf_short(sf, s.samples.data(), info.frames) != info.frames)
    throw error(path + ": cannot read the samples: " + sf_strerror(sf));
  return s;
}

sound readraw(const std::string& path, std::ifstream& in, std::uint64_t filesize,
              const std::array<unsigned char, headerbytes>& head) {
  const std::int64_t bytes = static_cast<std::int64_t>(filesize);
  const std::optional<int> m = bytes >= 44 && (bytes - 44) % 2 == 0
                                   ? coding::periodforsamples((bytes - 44) / 2)
                                   : std::nullopt;
  if (!m) {
    const std::string what = whatfile(path);
    if (!what.empty())
      throw error(path + ": " + what + ", not a WAV file of 16-bit PCM or a raw44 file");
    throw error(path + ": " + std::to_string(filesize) +
                " bytes, neither a WAV file nor a raw44 file of one period (" + periodlist() + ")");
  }
  for (unsigned char b : head)
    if (b != 0) throw error(path + ": not a WAV file, and its first 44 bytes are not zero");
  sound s;
  s.minutes = *m;
  s.fmt = format::raw44;
  const std::size_t n = static_cast<std::size_t>((bytes - 44) / 2);
  std::vector<unsigned char> raw(2 * n);
  in.seekg(static_cast<std::streamoff>(headerbytes));
  if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size())))
    throw error(path + ": cannot read the samples");
  s.samples.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    s.samples[i] = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(raw[2 * i] | static_cast<unsigned>(raw[2 * i + 1]) << 8));
  return s;
}

}  // namespace

sound readfile(const std::string& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(st)) throw error(path + ": no such file");
  if (!std::filesystem::is_regular_file(st)) throw error(path + ": not a regular file");
  const std::uint64_t filesize = std::filesystem::file_size(path, ec);
  if (ec) throw error(path + ": " + ec.message());
  std::ifstream in(path, std::ios::binary);
  if (!in) throw error(path + ": cannot open: " + std::strerror(errno));
  std::array<unsigned char, headerbytes> head{};
  in.read(reinterpret_cast<char*>(head.data()),
          static_cast<std::streamsize>(std::min<std::uint64_t>(filesize, headerbytes)));
  in.clear();
  if (filesize >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
      std::memcmp(head.data() + 8, "WAVE", 4) == 0)
    return readwav(path, in, filesize);
  return readraw(path, in, filesize, head);
}

}  // namespace vesk::audio
