/*
 * Takes the core count from the affinity mask, falling back on the hardware count.
 */
#include "common/cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vesk {

int usablecores() {
  unsigned n = std::thread::hardware_concurrency();
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
  // hardware_concurrency may return 0 when the count is unknown.
  return n == 0 ? 1 : static_cast<int>(std::min(n, 1024u));
}

}  // namespace vesk
