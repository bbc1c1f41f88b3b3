#include <sched.h>

#include <cstdlib>
#include <thread>

#include "common/readnum.h"
#include "driver/driver.h"

namespace vesk::driver {

int threadcount() {
  const char* env = std::getenv("VESKSIM_THREADS");
  if (env == nullptr || *env == '\0') {
    // The cores this process may run on (fewer than the machine's under
    // taskset or a container's limit).
    unsigned n = std::thread::hardware_concurrency();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
    return n == 0 ? 1 : static_cast<int>(std::min(n, 1024u));
  }
  std::int32_t n = 0;
  if (readint(env, n) != readstatus::value || n < 1 || n > 1024)
    throw failure(exit_badvalue, "vesksim: VESKSIM_THREADS: cannot use " + quoted(env) +
                                     " as a number of threads (1 to 1024)");
  return n;
}

}  // namespace vesk::driver
