// The periods of the mode: the sample rate, the length of a file in minutes,
// the symbol length that goes with it, and the samples in the file. Every
// program and library takes these facts from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk::coding {

inline constexpr int samplerate = 12000;  // samples per second

// One period: `minutes` of file (less 6 seconds) and `nsps` samples per
// symbol, so that a tone spacing of 12000 / nsps Hz.
struct period {
  std::int32_t minutes;
  std::int32_t nsps;
};

// Every period there is, shortest first.
inline constexpr std::array<period, 5> periods = {{
    {1, 6912},
    {2, 15360},
    {5, 40960},
    {10, 82944},
    {30, 252000},
}};

// Samples in a file of `minutes` (720000 * minutes - 72000), for any value.
constexpr std::int64_t samplesperfile(std::int32_t minutes) {
  return std::int64_t{720000} * minutes - 72000;
}

// Samples per symbol for a period of `minutes`, if it is one of `periods`.
constexpr std::optional<std::int32_t> samplespersymbol(std::int32_t minutes) {
  for (const period& p : periods)
    if (p.minutes == minutes) return p.nsps;
  return std::nullopt;
}

// The period whose file has `nsamples` samples, if any.
constexpr std::optional<std::int32_t> periodforsamples(std::int64_t nsamples) {
  for (const period& p : periods)
    if (samplesperfile(p.minutes) == nsamples) return p.minutes;
  return std::nullopt;
}

// Periods of `minutes` begin on the clock at the multiples of `minutes`
// minutes since 00:00 (each period divides a day). The seconds from clock
// time `clock_s` (seconds since 00:00, 0 to 86399) to the first such start at
// or after it, 0 to 60 x minutes - 1.
constexpr std::int64_t toboundary(std::int64_t clock_s, std::int32_t minutes) {
  const std::int64_t step = std::int64_t{60} * minutes;
  return (step - clock_s % step) % step;
}

// The periods' minutes as a message names them.
inline constexpr std::string_view periodnames = "1, 2, 5, 10 or 30";

}  // namespace vesk::coding
