/*
 * Reports a broken precondition on stderr, then aborts, so control never returns to the caller.
 */
#include "common/require.h"

#include <cstdio>
#include <cstdlib>

namespace vesk {

void requirefailed(const char* routine, const char* what, long long a, long long b) {
  std::fprintf(stderr, "%s: %s (%lld, %lld)\n", routine, what, a, b);
  std::abort();
}

}  // namespace vesk
