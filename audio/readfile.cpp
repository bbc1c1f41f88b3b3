#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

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
    {SF_FORMAT_PCM_S8, "8-bit PCM"},
    {SF_FORMAT_PCM_U8, "8-bit unsigned PCM"},
    {SF_FORMAT_PCM_16, "16-bit PCM"},
    {SF_FORMAT_PCM_24, "24-bit PCM"},
    {SF_FORMAT_PCM_32, "32-bit PCM"},
    {SF_FORMAT_FLOAT, "32-bit float"},
    {SF_FORMAT_DOUBLE, "64-bit float"},
    {SF_FORMAT_ULAW, "8-bit u-law"},
    {SF_FORMAT_ALAW, "8-bit A-law"},
    {SF_FORMAT_IMA_ADPCM, "IMA ADPCM"},
    {SF_FORMAT_MS_ADPCM, "Microsoft ADPCM"},
    {SF_FORMAT_GSM610, "GSM 6.10"},
    {SF_FORMAT_VOX_ADPCM, "VOX ADPCM"},
    {SF_FORMAT_NMS_ADPCM_16, "NMS ADPCM"},
    {SF_FORMAT_NMS_ADPCM_24, "NMS ADPCM"},
    {SF_FORMAT_NMS_ADPCM_32, "NMS ADPCM"},
    {SF_FORMAT_G721_32, "G.721 ADPCM"},
    {SF_FORMAT_G723_24, "G.723 ADPCM"},
    {SF_FORMAT_G723_40, "G.723 ADPCM"},
    {SF_FORMAT_VORBIS, "Vorbis"},
    {SF_FORMAT_OPUS, "Opus"},
    {SF_FORMAT_MPEG_LAYER_I, "MPEG layer I"},
    {SF_FORMAT_MPEG_LAYER_II, "MPEG layer II"},
    {SF_FORMAT_MPEG_LAYER_III, "MPEG layer III (MP3)"},
};
// With the article each takes as it is spoken.
constexpr named filenames[] = {
    {SF_FORMAT_WAV, "a WAV"},  {SF_FORMAT_WAVEX, "a WAV"},  {SF_FORMAT_FLAC, "a FLAC"},
    {SF_FORMAT_OGG, "an Ogg"}, {SF_FORMAT_AIFF, "an AIFF"}, {SF_FORMAT_MPEG, "an MPEG"},
    {SF_FORMAT_AU, "an AU"},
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

// "a WAV", "an Ogg"; "a" and libsndfile's name for a kind not in the table.
std::string filekind(int type) {
  for (const named& f : filenames)
    if (f.code == type) return f.words;
  return "a " + inwords({}, type, "sound");
}

std::string samplename(int subtype) {
  return inwords(samplenames, subtype, "a sample format not known here");
}

std::string periodlist() {
  return "44 + 2 x 648000, 1368000, 3528000, 7128000 or 21528000 samples";
}

// The telephone codings, refused: a few bits a sample, their noise is not
// the channel's.
bool telephone(int subtype) {
  switch (subtype) {
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
      return true;
    default:
      return false;
  }
}

// The perceptual codings of music, read (libsndfile decodes them to float)
// with a warning: they may change a weak signal.
bool perceptual(int subtype) {
  switch (subtype) {
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      return true;
    default:
      return false;
  }
}

// The data chunk's declared size against what the file holds: libsndfile reads
// a cut-short file without complaint, as if the header said less.
void checkcomplete(const std::string& path, std::ifstream& in, std::uint64_t filesize) {
  std::uint64_t pos = 12;
  std::uint64_t frame = 2;  // bytes a frame, from the format chunk
  std::array<unsigned char, 8> ch{};
  while (pos + 8 <= filesize) {
    in.seekg(static_cast<std::streamoff>(pos));
    if (!in.read(reinterpret_cast<char*>(ch.data()), 8)) break;
    const std::uint64_t size = le32(ch.data() + 4);
    if (std::memcmp(ch.data(), "fmt ", 4) == 0 && size >= 14) {
      std::array<unsigned char, 14> fmt{};
      if (in.read(reinterpret_cast<char*>(fmt.data()), 14)) {
        const std::uint64_t align = fmt[12] | static_cast<std::uint64_t>(fmt[13]) << 8;
        if (align > 0) frame = align;
      }
    }
    if (std::memcmp(ch.data(), "data", 4) == 0) {
      const std::uint64_t held = filesize - pos - 8;
      if (held < size)
        throw error(path + ": truncated WAV file: its header declares " +
                    std::to_string(size / frame) + " samples, the file holds " +
                    std::to_string(held / frame));
      return;
    }
    pos += 8 + size + (size & 1);
  }
  throw error(path + ": not a WAV file: no data chunk");
}

// A raw44 file's checks: one period's size, 44 zero bytes at its start.
// Returns its period; throws for a file that is no raw44 file, naming what
// libsndfile makes of it when it reads it.
int checkraw(const std::string& path, std::uint64_t filesize,
             const std::array<unsigned char, headerbytes>& head) {
  const std::int64_t bytes = static_cast<std::int64_t>(filesize);
  const std::optional<int> m = bytes >= 44 && (bytes - 44) % 2 == 0
                                   ? coding::periodforsamples((bytes - 44) / 2)
                                   : std::nullopt;
  if (!m)
    throw error(path + ": " + std::to_string(filesize) +
                " bytes, neither a WAV file nor a raw44 file of one period (" + periodlist() + ")");
  for (unsigned char b : head)
    if (b != 0) throw error(path + ": not a WAV file, and its first 44 bytes are not zero");
  return *m;
}

std::vector<float> readraw(const std::string& path, std::int64_t n) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> raw(2 * static_cast<std::size_t>(n));
  in.seekg(static_cast<std::streamoff>(headerbytes));
  if (!in ||
      !in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size())))
    throw error(path + ": cannot read the samples");
  std::vector<float> s(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(raw[2 * i] | static_cast<unsigned>(raw[2 * i + 1]) << 8));
  return s;
}

std::string seconds(std::int64_t frames, int rate) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f s", static_cast<double>(frames) / rate);
  return buf;
}

}  // namespace

recording::recording(const std::string& path, input which) : path_(path), which_(which) {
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
  const bool riff = filesize >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
                    std::memcmp(head.data() + 8, "WAVE", 4) == 0;
  if (riff) checkcomplete(path, in, filesize);
  SF_INFO info{};
  // libsndfile writes why an open failed into one buffer of its own for the
  // whole program (a raw44 file fails every time), so opens on many threads
  // take turns, and the reason is read before the next one.
  static std::mutex opening;
  std::unique_lock<std::mutex> turn(opening);
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  if (sf == nullptr) {
    const std::string why = sf_strerror(nullptr);
    turn.unlock();
    if (riff) throw error(path + ": not a readable WAV file: " + why);
    fmt_ = format::raw44;
    frames_ = (static_cast<std::int64_t>(filesize) - 44) / 2;
    checkraw(path, filesize, head);
    return;
  }
  sf_ = sf;
  // A refusal from here on throws out of the constructor, where the
  // destructor does not run: the file is closed first.
  try {
    const int type = info.format & SF_FORMAT_TYPEMASK, sub = info.format & SF_FORMAT_SUBMASK;
    const std::string what = filekind(type) + " file of " + samplename(sub);
    if (telephone(sub))
      throw error(path + ": " + what +
                  ", lossily coded; vesk reads PCM of 8 to 32 bits and float samples (WAV, FLAC, "
                  "AIFF), and Ogg Vorbis, Ogg Opus and MPEG audio");
    if (perceptual(sub)) lossy_ = what;
    fmt_ = type == SF_FORMAT_FLAC ? format::flac : format::wav;
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
    if (rate_ < 1000 || rate_ > 768000)
      throw error(path + ": " + what + " at " + std::to_string(rate_) +
                  " Hz; vesk reads rates from 1000 to 768000 Hz");
    if (channels_ < 1) throw error(path + ": " + what + " of no channels");
  } catch (...) {
    sf_close(sf);
    sf_ = nullptr;
    throw;
  }
}

recording::~recording() {
  if (sf_ != nullptr) sf_close(static_cast<SNDFILE*>(sf_));
}

int recording::minutes() const {
  const std::int64_t n = frames_ * samplerate;
  if (n % rate_ != 0) return 0;
  return coding::periodforsamples(n / rate_).value_or(0);
}

std::int64_t recording::periods(int m, std::int64_t first) const {
  if (first == 0 && minutes() == m) return 1;
  // Frames at the rate: a period's length and the step between periods.
  const double len = static_cast<double>(coding::samplesperfile(m)) * rate_ / samplerate;
  const double step = 60.0 * m * rate_;
  const double n = static_cast<double>(frames_ - first * rate_);
  return n < len ? 0 : static_cast<std::int64_t>((n - len) / step) + 1;
}

std::vector<float> recording::frames(std::int64_t first, std::int64_t last) {
  SNDFILE* sf = static_cast<SNDFILE*>(sf_);
  if (sf_seek(sf, first, SEEK_SET) != first)
    throw error(path_ + ": cannot read the samples: " + sf_strerror(sf));
  std::vector<float> x(static_cast<std::size_t>(std::max<std::int64_t>(0, last - first)));
  constexpr sf_count_t block = 8192;
  const auto ch = static_cast<std::size_t>(channels_);
  // The channel read: the left (0), the right (1), or the mean of the first
  // two (2); a mono file's only channel whichever is asked for.
  const std::size_t pick = ch == 1 ? 0 : static_cast<std::size_t>(which_ == input::right ? 1 : 0);
  const bool mix = ch > 1 && which_ == input::mix;
  std::vector<double> buf(static_cast<std::size_t>(block) * ch);
  std::size_t at = 0;
  while (at < x.size()) {
    const sf_count_t want = std::min<sf_count_t>(block, static_cast<sf_count_t>(x.size() - at));
    const sf_count_t got = sf_readf_double(sf, buf.data(), want);
    if (got <= 0) throw error(path_ + ": cannot read the samples: " + sf_strerror(sf));
    for (sf_count_t j = 0; j < got; ++j) {
      const double* f = &buf[static_cast<std::size_t>(j) * ch];
      const double v = mix ? (f[0] + f[1]) / 2 : f[pick];
      x[at + static_cast<std::size_t>(j)] = static_cast<float>(v * 32768.0);
    }
    at += static_cast<std::size_t>(got);
  }
  return x;
}

std::vector<float> recording::whole() {
  const std::int64_t out = frames_ * samplerate / rate_;
  if (fmt_ == format::raw44) return readraw(path_, frames_);
  std::vector<float> x = frames(0, frames_);
  if (rate_ == samplerate) return x;
  std::vector<float> y(static_cast<std::size_t>(out));
  resample(x, rate_, samplerate, y);
  return y;
}

std::vector<float> recording::period(int m, std::int64_t i, std::int64_t firstperiod) {
  const std::int64_t out = coding::samplesperfile(m);
  if (fmt_ == format::raw44) return readraw(path_, out);
  // Frames from `first` to `last` (excluded) at the rate, a second either
  // side of the period's where the recording has it, so that the resampler's
  // filter sees the signal around it.
  const std::int64_t start = (firstperiod + 60 * m * i) * rate_;
  const std::int64_t len = (out * rate_ + samplerate - 1) / samplerate;
  const std::int64_t margin = rate_ == samplerate ? 0 : rate_;
  const std::int64_t first = std::max<std::int64_t>(0, start - margin);
  const std::int64_t last = std::min(frames_, start + len + margin);
  std::vector<float> x = frames(first, last);
  if (rate_ == samplerate) {
    x.resize(static_cast<std::size_t>(out));
    return x;
  }
  // The period's first sample at 12000 Hz is (start - first) / rate seconds
  // into what was read: a whole second, or none at the recording's start.
  const std::int64_t skip = (start - first) * samplerate / rate_;
  std::vector<float> y(static_cast<std::size_t>(skip + out));
  resample(x, rate_, samplerate, y);
  y.erase(y.begin(), y.begin() + skip);
  return y;
}

sound readfile(const std::string& path, input which) {
  recording r(path, which);
  const int m = r.minutes();
  if (m == 0) {
    if (r.fmt() == format::raw44) throw error(path + ": not one period");
    throw error(path + ": a recording of " + seconds(r.frames(), r.rate()) + " (" +
                std::to_string(r.frames()) + " samples at " + std::to_string(r.rate()) +
                " Hz), not one period (54, 114, 294, 594 or 1794 s: 648000, 1368000, 3528000, "
                "7128000 or 21528000 samples at 12000 Hz)");
  }
  sound s;
  s.minutes = m;
  s.fmt = r.fmt();
  s.samples = r.period(m, 0);
  return s;
}

}  // namespace vesk::audio
