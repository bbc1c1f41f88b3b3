#include <cstdlib>
#include <string_view>

#include "common/cores.h"
#include "driver/driver.h"

namespace vesk::driver {

int threadcount() {
  const char* env = std::getenv("VESKSIM_THREADS");
  if (env == nullptr || *env == '\0') return usablecores();
  // A plain decimal number, blanks around it allowed: not the free-form
  // reading of the arguments, which would take "2 threads" or "3,9" as a
  // number.
  std::string_view text(env);
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  int n = 0;
  bool ok = !text.empty();
  for (char ch : text) {
    ok = ok && ch >= '0' && ch <= '9';
    if (ok && n <= 1024) n = 10 * n + (ch - '0');  // beyond 1024 it is refused anyway
  }
  if (!ok || n < 1 || n > 1024)
    throw failure(exit_badvalue, "vesksim: VESKSIM_THREADS: cannot use " + quoted(env) +
                                     " as a number of threads (a whole number, 1 to 1024)");
  return n;
}

}  // namespace vesk::driver
