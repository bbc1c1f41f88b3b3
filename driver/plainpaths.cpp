/*
 * Reads a switch from the environment: unset, empty or 0 gives false, 1 gives true, and any other
 * text ends in a failure quoting it.
 */
#include <cstdlib>
#include <string_view>

#include "driver/driver.h"

namespace vesk::driver {

bool plainpaths() {
  const char* env = std::getenv("VESKSIM_PLAIN");
  if (env == nullptr) return false;
  const std::string_view v(env);
  if (v.empty() || v == "0") return false;
  if (v == "1") return true;
  throw failure(exit_badvalue, "vesksim: VESKSIM_PLAIN: cannot use " + quoted(env) +
                                   " (1 for the plain paths, 0 or empty for the fast ones)");
}

}  // namespace vesk::driver
