// Numbers read from text the program did not write (a command line, a CSV, a
// listing): the whole text is the number, nothing around it, and the reading
// is the same in every locale. "inf" and "nan" read as a real; callers that
// want a finite number check it.
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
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

}  // namespace vesk
