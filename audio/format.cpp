#include <cctype>

#include "audio/audio.h"

namespace vesk::audio {

std::string_view formatname(format f) {
  return f == format::wav ? "wav" : "raw44";
}

std::optional<format> parseformat(std::string_view name) {
  if (name == "wav") return format::wav;
  if (name == "raw44") return format::raw44;
  return std::nullopt;
}

bool samplefilename(std::string_view name) {
  if (name.size() <= 4 || name[0] == '.') return false;
  const std::string_view end = name.substr(name.size() - 4);
  for (std::size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(end[i])) != ".wav"[i]) return false;
  return true;
}

}  // namespace vesk::audio
