// Broken preconditions. A routine given sizes or values its contract rules
// out (a width outside its range, an array too short) has been called wrongly:
// that is a bug in the caller, so the routine stops the program with the
// values, in every build, before any access they would take out of bounds.
#pragma once

namespace vesk {

[[noreturn]] void requirefailed(const char* routine, const char* what, long long a, long long b);

inline void require(const char* routine, bool ok, const char* what, long long a, long long b = 0) {
  if (!ok) requirefailed(routine, what, a, b);
}

}  // namespace vesk
