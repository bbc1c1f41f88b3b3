// A recording's start on the clock from its file name, and the times of day
// that are times.
#include <vector>

#include "audio/audio.h"

namespace vesk::audio {
namespace {

bool digit(char c) {
  return c >= '0' && c <= '9';
}

int value(std::string_view digits) {
  int v = 0;
  for (char c : digits)
    v = 10 * v + (c - '0');
  return v;
}

// YYYYMMDD or YYMMDD (the year 20YY): a month 01 to 12 and a day of it.
bool isdate(std::string_view d) {
  const int year = d.size() == 8 ? value(d.substr(0, 4)) : 2000 + value(d.substr(0, 2));
  const int month = value(d.substr(d.size() - 4, 2)), day = value(d.substr(d.size() - 2));
  if (month < 1 || month > 12 || day < 1) return false;
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

std::optional<int> timeofday(int hours, int minutes, int seconds) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
    return std::nullopt;
  return 3600 * hours + 60 * minutes + seconds;
}

std::optional<int> nametime(std::string_view name) {
  // The runs of digits: where each begins and how long it is.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < name.size();) {
    if (!digit(name[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < name.size() && digit(name[j]))
      ++j;
    runs.emplace_back(i, j - i);
    i = j;
  }
  for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
    const auto [at, len] = runs[k];
    const auto [tat, tlen] = runs[k + 1];
    if ((len != 8 && len != 6) || (tlen != 6 && tlen != 4) || tat != at + len + 1) continue;
    if (name[at + len] != '_' && name[at + len] != 'T') continue;
    if (!isdate(name.substr(at, len))) continue;
    const std::string_view t = name.substr(tat, tlen);
    if (const std::optional<int> s = timeofday(value(t.substr(0, 2)), value(t.substr(2, 2)),
                                               tlen == 6 ? value(t.substr(4, 2)) : 0))
      return s;
  }
  return std::nullopt;
}

}  // namespace vesk::audio
