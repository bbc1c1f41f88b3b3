/*
 * Converts float samples on a 16-bit scale, where 32768 is full scale, to the sample type a layout
 * asks for and writes them to a pending output file. writevalues checks the layout, then sends
 * raw44 through writefile as 16-bit samples and other formats through libsndfile block by block.
 * The converters saturate and add to one running clip count, which goes back to the caller;
 * saturated gets that count without a file.
 */
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "outfile/outfile.h"

namespace vesk::audio {
namespace {

// v scaled by `gain`, rounded with halves away from zero, saturated to
// lo..hi; `clipped` counts the saturated ones.
template <typename T>
T saturate(float v, double gain, double lo, double hi, std::int64_t& clipped) {
  // NaN fails both range tests below and has no defined integer value, so it becomes silence and
  // isn't counted.
  if (std::isnan(v)) return 0;
  const double x = std::round(static_cast<double>(v) * gain);
  // Tested after rounding and before the cast, which is undefined out of range: at gain 1, 32767.4
  // becomes 32767 uncounted, while 32767.5 rounds to 32768 and clips.
  if (x > hi || x < lo) {
    ++clipped;
    return static_cast<T>(x > hi ? hi : lo);
  }
  return static_cast<T>(x);
}

short to16(float v, std::int64_t& clipped) {
  return saturate<short>(v, 1.0, -32768, 32767, clipped);
}

// An int holding a 24-bit sample in its top bits, or a 32-bit one.
int toint(float v, bool b24, std::int64_t& clipped) {
  if (b24) {
    const int x = saturate<int>(v, 256.0, -8388608.0, 8388607.0, clipped);
    // Both depths share one scale: 1.0 gives 256 here, shifted to 65536, the same as the 32-bit
    // path.
    return static_cast<int>(static_cast<unsigned>(x) << 8);
  }
  return saturate<int>(v, 65536.0, -2147483648.0, 2147483647.0, clipped);
}

float tofloat(float v, std::int64_t& clipped) {
  // Full scale differs from the integer depths: 32768 gives exactly 1.0 and is not clipped here,
  // but is in to16.
  const float x = std::isnan(v) ? 0.0f : v / 32768.0f;
  if (x > 1.0f || x < -1.0f) {
    ++clipped;
    return x > 1.0f ? 1.0f : -1.0f;
  }
  return x;
}

int sfformat(const layout& l) {
  const int type = l.fmt == format::flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV;
  switch (l.bits) {
    case depth::pcm16:
      return type | SF_FORMAT_PCM_16;
    case depth::pcm24:
      return type | SF_FORMAT_PCM_24;
    case depth::pcm32:
      return type | SF_FORMAT_PCM_32;
    case depth::float32:
      return type | SF_FORMAT_FLOAT;
  }
  return type | SF_FORMAT_PCM_16;
}

}  // namespace

std::int64_t writevalues(outfile::pending& f, std::span<const float> values, const layout& l) {
  if (const std::string why = layoutfault(l); !why.empty()) throw error(f.path() + ": " + why);
  if (l.fmt == format::raw44) {
    std::int64_t clipped = 0;
    std::vector<std::int16_t> s(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
      s[i] = to16(values[i], clipped);
    writefile(f, s, format::raw44);
    return clipped;
  }
  SF_INFO info{};
  info.samplerate = l.rate;
  info.channels = l.channels;
  info.format = sfformat(l);
  // Cleared so that fail can tell a system error, which it prefers, from one only libsndfile
  // describes.
  errno = 0;
  // SF_FALSE keeps sf_close from closing the descriptor, which stays with f.
  SNDFILE* sf = sf_open_fd(f.fd(), SFM_WRITE, &info, SF_FALSE);
  auto fail = [&](const std::string& why) {
    throw error(f.path() + ": cannot write: " + (errno != 0 ? std::strerror(errno) : why));
  };
  if (sf == nullptr) fail(sf_strerror(nullptr));
  // A float file's PEAK chunk holds the time it was written: a PAD chunk of
  // its size instead, so that the same values make the same bytes.
  sf_command(sf, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

  std::int64_t clipped = 0;
  constexpr std::size_t block = 16384;
  const auto ch = static_cast<std::size_t>(l.channels);
  std::vector<short> s16;
  std::vector<int> s32;
  std::vector<float> sfl;
  std::string why;
  // 40000 values go out as 16384, 16384 and 7232 frames; a failed block ends the loop.
  for (std::size_t i = 0; i < values.size() && why.empty(); i += block) {
    const std::size_t n = std::min(block, values.size() - i);
    const auto frames = static_cast<sf_count_t>(n);
    sf_count_t w = 0;
    // The right channel is the left's copy, or silence.
    auto right = [&](auto& buf, std::size_t j) { buf[j * ch + 1] = l.both ? buf[j * ch] : 0; };
    if (l.bits == depth::pcm16) {
      s16.resize(n * ch);
      for (std::size_t j = 0; j < n; ++j) {
        s16[j * ch] = to16(values[i + j], clipped);
        // With one channel, the index right writes would be the next frame's, or past the end.
        if (ch == 2) right(s16, j);
      }
      w = sf_writef_short(sf, s16.data(), frames);
    } else if (l.bits == depth::float32) {
      sfl.resize(n * ch);
      for (std::size_t j = 0; j < n; ++j) {
        sfl[j * ch] = tofloat(values[i + j], clipped);
        if (ch == 2) right(sfl, j);
      }
      w = sf_writef_float(sf, sfl.data(), frames);
    } else {
      // libsndfile takes 24-bit samples in the top bits of an int.
      s32.resize(n * ch);
      for (std::size_t j = 0; j < n; ++j) {
        s32[j * ch] = toint(values[i + j], l.bits == depth::pcm24, clipped);
        if (ch == 2) right(s32, j);
      }
      w = sf_writef_int(sf, s32.data(), frames);
    }
    if (w != frames) why = sf_strerror(sf);
  }
  // Saved first because sf_close can change errno, and fail reads it afterwards.
  const int err = errno;
  const bool closed = sf_close(sf) == 0;
  errno = why.empty() && closed ? 0 : err;
  if (!why.empty()) fail(why);
  if (!closed) fail("libsndfile could not finish the file");
  return clipped;
}

std::int64_t saturated(std::span<const float> values, depth d) {
  std::int64_t clipped = 0;
  for (const float v : values)
    switch (d) {
      case depth::pcm16:
        to16(v, clipped);
        break;
      case depth::pcm24:
      case depth::pcm32:
        toint(v, d == depth::pcm24, clipped);
        break;
      case depth::float32:
        tofloat(v, clipped);
        break;
    }
  return clipped;
}

}  // namespace vesk::audio
