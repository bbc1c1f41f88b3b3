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

std::optional<int> periodforsamples(std::int64_t nsamples) {
  for (const coding::period& p : coding::periods)
    if (samplesperperiod(p.minutes) == nsamples) return p.minutes;
  return std::nullopt;
}

}  // namespace vesk::audio
