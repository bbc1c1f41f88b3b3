// The properties a fuzz target checks: a violated one stops the run with a
// message, and libFuzzer keeps the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vesk::fuzz {

inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

// Every character printable ASCII (a blank included).
inline bool printable(std::string_view s) {
  for (char ch : s)
    if (ch < ' ' || ch > '~') return false;
  return true;
}

}  // namespace vesk::fuzz
