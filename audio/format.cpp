/*
 * Maps the option words for a file's format, sample depth and channel to their enum values, checks
 * a layout, works out its file size and picks sample files by name. The format and depth parsers
 * compare against the words their naming functions return, so the two directions cannot disagree.
 * Matching of option words is exact: "WAV" gives none.
 */
#include <algorithm>
#include <cctype>

#include "audio/audio.h"

namespace vesk::audio {

std::string_view formatname(format f) {
  switch (f) {
    case format::wav:
      return "wav";
    case format::raw44:
      return "raw44";
    case format::flac:
      return "flac";
  }
  return "wav";
}

std::optional<format> parseformat(std::string_view name) {
  for (format f : {format::wav, format::raw44, format::flac})
    if (name == formatname(f)) return f;
  return std::nullopt;
}

std::optional<input> parseinput(std::string_view name) {
  if (name == "1") return input::left;
  if (name == "2") return input::right;
  if (name == "mix") return input::mix;
  return std::nullopt;
}

std::string_view depthname(depth d) {
  switch (d) {
    case depth::pcm16:
      return "16";
    case depth::pcm24:
      return "24";
    case depth::pcm32:
      return "32";
    case depth::float32:
      return "float";
  }
  return "16";
}

std::optional<depth> parsedepth(std::string_view name) {
  for (depth d : {depth::pcm16, depth::pcm24, depth::pcm32, depth::float32})
    if (name == depthname(d)) return d;
  return std::nullopt;
}

bool writablerate(int hz) {
  return std::find(std::begin(rates), std::end(rates), hz) != std::end(rates);
}

// Tests run in order and the first fault is returned alone, so a raw44 layout at 44100 Hz passes
// the rate test and is stopped at the raw44 one.
std::string layoutfault(const layout& l) {
  if (!writablerate(l.rate)) return "--rate: must be " + std::string(ratenames);
  if (l.channels != 1 && l.channels != 2) return "--channels: must be 1 or 2";
  if (l.fmt == format::raw44 && (l.rate != samplerate || l.bits != depth::pcm16 || l.channels != 1))
    return "--format: raw44 is vesksim's layout, 16-bit mono at 12000 Hz; give wav or flac for "
           "another rate, depth or channel count";
  if (l.fmt == format::flac && l.bits != depth::pcm16 && l.bits != depth::pcm24)
    return "--bits: FLAC holds 16- or 24-bit samples";
  return "";
}

std::optional<std::uint64_t> filebytes(const layout& l, std::int64_t frames) {
  if (l.fmt == format::flac) return std::nullopt;
  const auto n = static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(l.channels);
  switch (l.bits) {
    case depth::pcm16:
      return headerbytes + 2 * n;
    case depth::pcm24:
      // RIFF chunks are padded to an even length: 3 mono frames make 9 data bytes and one pad
      // byte, 54 in all with the header.
      return headerbytes + 3 * n + (3 * n & 1);
    case depth::pcm32:
      return headerbytes + 4 * n;
    case depth::float32:
      // The fact chunk (12 bytes) and a PAD chunk where libsndfile would put
      // its PEAK chunk (16, and 8 a channel).
      return headerbytes + 12 + 16 + 8 * static_cast<std::uint64_t>(l.channels) + 4 * n;
  }
  return std::nullopt;
}

bool samplefilename(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  auto endsin = [&](std::string_view end) {
    // Keeps the subtraction below from wrapping round when the name is shorter than the ending.
    if (name.size() <= end.size()) return false;
    const std::string_view e = name.substr(name.size() - end.size());
    // Only the name is lowered, so the endings listed below must stay in lower case. The cast
    // matters because tolower is undefined for negative char values.
    for (std::size_t i = 0; i < end.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(e[i])) != end[i]) return false;
    return true;
  };
  for (std::string_view end : {".wav", ".flac", ".aif", ".aiff", ".ogg", ".oga", ".opus", ".mp3"})
    if (endsin(end)) return true;
  return false;
}

}  // namespace vesk::audio
