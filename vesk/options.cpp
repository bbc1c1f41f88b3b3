// Number options of every command, and the thread count.
#include "vesk/options.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/cores.h"
#include "common/numbers.h"
#include "stats/stats.h"
#include "vesk/commands.h"

namespace vesk::cli {

// Every real-number option here ends in this overload, and whole numbers go through its twin
// below. `text` is what gets parsed while `value` is what the error quotes, so a bad end in "3:x"
// is reported as "3:x". Infinities and NaN are refused here, so callers can compare the result
// without handling them. The dereference relies on badvalue throwing.
double realoption(const std::string& option, const std::string& value, std::string_view text) {
  const std::optional<double> x = parsereal(text);
  if (!x || !std::isfinite(*x)) badvalue(option, value, "not a number");
  return *x;
}

double realoption(const std::string& option, const std::string& value) {
  return realoption(option, value, value);
}

std::int64_t wholeoption(const std::string& option, const std::string& value,
                         std::string_view text) {
  const std::optional<std::int64_t> x = parsewhole<std::int64_t>(text);
  if (!x) badvalue(option, value, "not a whole number");
  return *x;
}

std::int64_t wholeoption(const std::string& option, const std::string& value) {
  return wholeoption(option, value, value);
}

// The range is checked on the 64-bit number, before the cast, so a value too large for int is
// refused rather than narrowed into range.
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
  return usablecores();
}

// The thread count is the clamp's upper bound and so must be at least 1. With 8 threads, 3 items
// give 3, 20 give 8, and 0 give 1.
int threadoption(const std::string& value, std::int64_t items) {
  return static_cast<int>(std::clamp<std::int64_t>(items, 1, threadoption(value)));
}

audio::input inputchanneloption(const std::string& value) {
  const auto c = audio::parseinput(value);
  if (!c) badvalue("--input-channel", value, "must be 1 (left), 2 (right) or mix (their mean)");
  return *c;
}

int startoption(const std::string& value) {
  // HH:MM:SS or HH:MM, two digits a field (the hours' one or two).
  std::vector<std::string_view> fields;
  const std::string_view v(value);
  for (std::size_t at = 0;;) {
    const std::size_t colon = v.find(':', at);
    // Without a further colon the count is npos, which takes the rest of the text. A trailing
    // colon, as in "12:30:", leaves an empty last field, which the length check below refuses.
    fields.push_back(v.substr(at, colon == std::string_view::npos ? colon : colon - at));
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  int part[3] = {0, 0, 0};
  // This count also keeps `i` within the three elements of `part`: with more fields the loop never
  // runs. With two, the seconds stay 0, so "9:05" becomes 9, 5, 0.
  bool ok = fields.size() == 2 || fields.size() == 3;
  for (std::size_t i = 0; ok && i < fields.size(); ++i) {
    ok = fields[i].size() == 2 || (i == 0 && fields[i].size() == 1);
    for (char c : fields[i]) {
      ok = ok && c >= '0' && c <= '9';
      part[i] = 10 * part[i] + (c - '0');
    }
  }
  if (!ok) badvalue("--start", value, "not a time HH:MM:SS");
  // Only the shape has been checked so far: "25:00" gets this far and is refused here, with a
  // message of its own.
  const std::optional<int> t = audio::timeofday(part[0], part[1], part[2]);
  if (!t)
    badvalue("--start", value, "no time of day: hours 00 to 23, minutes and seconds 00 to 59");
  return *t;
}

std::pair<double, double> rangeoption(const std::string& option, const std::string& value) {
  const std::string_view v(value);
  const std::size_t colon = v.find(':');
  if (colon == std::string_view::npos) {
    const double x = realoption(option, value, v);
    return {x, x};
  }
  // A second colon is refused before either end is parsed, so "1:2:3" gets the message about the
  // form.
  if (v.find(':', colon + 1) != std::string_view::npos)
    badvalue(option, value, "must be a number or LO:HI");
  const double lo = realoption(option, value, v.substr(0, colon));
  const double hi = realoption(option, value, v.substr(colon + 1));
  // Equal ends pass, so "5:5" means the same as "5".
  if (hi < lo) badvalue(option, value, "LO is above HI");
  return {lo, hi};
}

}  // namespace vesk::cli
