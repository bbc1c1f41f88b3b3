#include <sndfile.h>

#include <array>
#include <vector>

#include "audio/audio.h"
#include "outfile/outfile.h"

namespace vesk::audio {
namespace {

void writeraw(outfile::pending& f, std::span<const std::int16_t> samples) {
  const std::array<unsigned char, headerbytes> zeros{};
  f.write(zeros.data(), zeros.size());
  constexpr std::size_t block = 32768;
  std::vector<unsigned char> bytes(2 * block);
  for (std::size_t i = 0; i < samples.size(); i += block) {
    const std::size_t n = std::min(block, samples.size() - i);
    for (std::size_t j = 0; j < n; ++j) {
      const auto u = static_cast<std::uint16_t>(samples[i + j]);
      bytes[2 * j] = static_cast<unsigned char>(u & 0xff);
      bytes[2 * j + 1] = static_cast<unsigned char>(u >> 8);
    }
    f.write(bytes.data(), 2 * n);
  }
}

void writewav(outfile::pending& f, std::span<const std::int16_t> samples) {
  SF_INFO info{};
  info.samplerate = samplerate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // libsndfile closes the descriptor in sf_close.
  SNDFILE* sf = sf_open_fd(f.releasefd(), SFM_WRITE, &info, SF_TRUE);
  if (sf == nullptr) throw error("cannot write " + f.path() + ": " + sf_strerror(nullptr));
  const auto n = static_cast<sf_count_t>(samples.size());
  const sf_count_t w = sf_write_short(sf, samples.data(), n);
  const std::string why = w == n ? "" : sf_strerror(sf);
  if (sf_close(sf) != 0 && why.empty()) throw error("cannot write " + f.path() + ": close failed");
  if (!why.empty()) throw error("cannot write " + f.path() + ": " + why);
}

}  // namespace

void writefile(outfile::pending& file, std::span<const std::int16_t> samples, format fmt) {
  try {
    if (fmt == format::wav)
      writewav(file, samples);
    else
      writeraw(file, samples);
  } catch (const outfile::error& e) {
    throw error(e.what());
  }
}

void writefile(const std::string& path, std::span<const std::int16_t> samples, format fmt) {
  try {
    outfile::pending f(path);
    writefile(f, samples, fmt);
    f.commit();
  } catch (const outfile::error& e) {
    throw error(e.what());
  }
}

}  // namespace vesk::audio
