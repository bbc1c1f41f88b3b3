// Number options of every command, and the thread count.
#include "vesk/options.h"

#include <sched.h>

#include <charconv>
#include <cmath>
#include <thread>

#include "stats/stats.h"
#include "vesk/commands.h"

namespace vesk::cli {

double realoption(const std::string& option, const std::string& value, std::string_view text) {
  double x = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), x);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() ||
      !std::isfinite(x))
    badvalue(option, value, "not a number");
  return x;
}

double realoption(const std::string& option, const std::string& value) {
  return realoption(option, value, value);
}

std::int64_t wholeoption(const std::string& option, const std::string& value,
                         std::string_view text) {
  std::int64_t x = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), x);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
    badvalue(option, value, "not a whole number");
  return x;
}

std::int64_t wholeoption(const std::string& option, const std::string& value) {
  return wholeoption(option, value, value);
}

int countoption(const std::string& option, const std::string& value, int lo, int hi) {
  const std::int64_t n = wholeoption(option, value);
  if (n < lo || n > hi)
    badvalue(option, value, "must be " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int>(n);
}

double positiveoption(const std::string& option, const std::string& value) {
  const double x = realoption(option, value);
  if (!(x > 0)) badvalue(option, value, "must be above 0");
  return x;
}

double binoption(const std::string& value) {
  const double x = realoption("--bin", value);
  if (!(x >= stats::minbin_db && x <= stats::maxbin_db))
    badvalue("--bin", value, "must be 0.001 to 100 dB");
  return x;
}

int threadoption(const std::string& value) {
  if (!value.empty()) return countoption("--threads", value, 1, 1024);
  cpu_set_t set;
  CPU_ZERO(&set);
  const int n = sched_getaffinity(0, sizeof set, &set) == 0
                    ? CPU_COUNT(&set)
                    : static_cast<int>(std::thread::hardware_concurrency());
  return n < 1 ? 1 : n;
}

}  // namespace vesk::cli
