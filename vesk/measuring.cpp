// Options and outputs of the measuring commands.
#include "vesk/measuring.h"

#include <sched.h>

#include <charconv>
#include <cmath>
#include <thread>

#include "outfile/outfile.h"
#include "vesk/commands.h"

namespace vesk::cli {

double realoption(const std::string& option, const std::string& value) {
  double x = 0;
  const auto r = std::from_chars(value.data(), value.data() + value.size(), x);
  if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size() ||
      !std::isfinite(x))
    badvalue(option, value, "not a number");
  return x;
}

std::int64_t wholeoption(const std::string& option, const std::string& value) {
  std::int64_t x = 0;
  const auto r = std::from_chars(value.data(), value.data() + value.size(), x);
  if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size())
    badvalue(option, value, "not a whole number");
  return x;
}

int threadoption(const std::string& value) {
  if (!value.empty()) {
    const std::int64_t n = wholeoption("--threads", value);
    if (n < 1 || n > 1024) badvalue("--threads", value, "must be 1 to 1024");
    return static_cast<int>(n);
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  const int n = sched_getaffinity(0, sizeof set, &set) == 0
                    ? CPU_COUNT(&set)
                    : static_cast<int>(std::thread::hardware_concurrency());
  return n < 1 ? 1 : n;
}

void writeoutput(const std::string& path, const std::string& contents) {
  try {
    outfile::writewhole(path, contents);
  } catch (const outfile::error& e) {
    throw failure(e.what());
  }
}

std::string shortest(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace vesk::cli
