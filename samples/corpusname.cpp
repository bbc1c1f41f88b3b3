/*
 * Turns a file number into a name made of the day, hour and minute at which its period starts, and
 * turns such a name back into the number, giving nothing for a name that does not fall on a
 * period's start.
 */
#include <cstdio>

#include "samples/names.h"

namespace vesk::samples {

std::string corpusname(std::int64_t k, std::int32_t minutes) {
  const std::int64_t t = (k - 1) * minutes;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%06lld_%02d%02d.wav", static_cast<long long>(t / 1440),
                static_cast<int>(t % 1440 / 60), static_cast<int>(t % 60));
  return buf;
}

std::optional<std::int64_t> corpusnumber(std::string_view name, std::int32_t minutes) {
  // Ruling out minutes of zero or less here keeps the divisions below defined.
  if (name.size() != 15 || name[6] != '_' || name.substr(11) != ".wav" || minutes <= 0)
    return std::nullopt;
  std::int64_t v[3] = {0, 0, 0};
  const std::size_t from[3] = {0, 7, 9}, len[3] = {6, 2, 2};
  for (int f = 0; f < 3; ++f)
    for (std::size_t i = from[f]; i < from[f] + len[f]; ++i) {
      if (name[i] < '0' || name[i] > '9') return std::nullopt;
      v[f] = 10 * v[f] + (name[i] - '0');
    }
  if (v[1] > 23 || v[2] > 59) return std::nullopt;
  // With 15-minute periods, 000001_0015.wav gives 1440 + 15 = 1455, a multiple of 15, so the
  // number is 98.
  const std::int64_t t = v[0] * 1440 + v[1] * 60 + v[2];
  if (t % minutes != 0) return std::nullopt;
  return t / minutes + 1;
}

}  // namespace vesk::samples
