// Numbers read from text the program did not write (a command line, a CSV, a
// listing): the whole text is the number, nothing around it, and the reading
// is the same in every locale. "inf" and "nan" read as a real; callers that
// want a finite number check it. And a real written back in its shortest
// exact form.
#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vesk {

namespace detail {
template <typename T>
std::optional<T> wholetext(std::string_view text) {
  T v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
    return std::nullopt;
  return v;
}
}  // namespace detail

// A real number in decimal (or "inf", "nan"), or nothing.
inline std::optional<double> parsereal(std::string_view text) {
  return detail::wholetext<double>(text);
}

// A whole number in decimal that fits T, or nothing.
template <std::integral T>
std::optional<T> parsewhole(std::string_view text) {
  return detail::wholetext<T>(text);
}

// The shortest text that reads back (by parsereal) to exactly `v`, in every
// locale: so that a value just past a bound is never shown as the bound, and a
// number read from a file is written back as read. A NaN is "nan" whatever
// its sign.
inline std::string shortest(double v) {
  if (std::isnan(v)) return "nan";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace vesk
