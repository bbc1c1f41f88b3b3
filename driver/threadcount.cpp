#include <cstdlib>
#include <thread>

#include "common/readnum.h"
#include "driver/driver.h"

namespace vesk::driver {

int threadcount() {
  const char* env = std::getenv("VESKSIM_THREADS");
  if (env == nullptr || *env == '\0') {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, 1024u));
  }
  std::int32_t n = 0;
  if (readint(env, n) != readstatus::value || n < 1 || n > 1024)
    throw failure(exit_badvalue, "vesksim: VESKSIM_THREADS: cannot use " + quoted(env) +
                                     " as a number of threads (1 to 1024)");
  return n;
}

}  // namespace vesk::driver
