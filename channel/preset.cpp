/*
 * Looks up a channel model by its exact name in a fixed table, giving nullopt for an unknown one,
 * and converts a model's path delay to samples.
 */
#include <cmath>

#include "channel/channel.h"

namespace vesk::channel {

std::optional<model> preset(std::string_view name) {
  // Name, second path's delay (ms), Doppler spread (Hz, 2 sigma).
  struct entry {
    std::string_view name;
    double delay_ms, doppler_hz;
    int paths;
  };
  static constexpr entry table[] = {
      {"awgn", 0.0, 0.0, 1}, {"good", 0.5, 0.1, 2},     {"moderate", 1.0, 0.5, 2},
      {"poor", 2.0, 1.0, 2}, {"flutter", 0.5, 10.0, 2},
  };
  for (const entry& e : table)
    if (e.name == name) return model{std::string(e.name), e.doppler_hz, e.delay_ms, e.paths};
  return std::nullopt;
}

std::int64_t delaysamples(const model& m) {
  if (m.paths < 2) return 0;
  // 12 samples per ms: the 0.5 ms of "good" is 6 samples.
  return static_cast<std::int64_t>(std::llround(m.delay_ms * 12.0));
}

}  // namespace vesk::channel
