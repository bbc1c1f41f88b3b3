/*
 * Parses a double with from_chars, which must stop exactly at the end: "1.5x" gives nothing.
 */
#include "common/numbers.h"

namespace vesk {

std::optional<double> parsereal(std::string_view text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
    return std::nullopt;
  return v;
}

}  // namespace vesk
