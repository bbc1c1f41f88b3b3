#include <cmath>
#include <cstdio>
#include <string>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

// Right-aligns `s` in a field of `w` columns; a text too wide fills the field
// with asterisks.
std::string fit(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return std::string(w, '*');
  return std::string(w - s.size(), ' ') + s;
}

std::string intfield(std::int64_t v, int w) {
  return fit(std::to_string(v), w);
}

// Fixed-point field of width w with d decimals; not-a-number and infinities
// are spelled out as far as the field allows.
std::string fixedfield(double v, int w, int d) {
  if (std::isnan(v)) return fit("NaN", w);
  if (std::isinf(v)) {
    if (v > 0) return fit(w >= 8 ? "Infinity" : "Inf", w);
    return fit(w >= 9 ? "-Infinity" : "-Inf", w);
  }
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", d, v);
  return fit(buf, w);
}

}  // namespace

std::string listingheader() {
  return "File  N    freq      S/N  Message\n" + std::string(51, '-') + "\n";
}

std::string listingline(std::int64_t k, std::int64_t s, double freq, float snr,
                        const msgtext& msgsent) {
  return intfield(k, 3) + intfield(s, 4) + fixedfield(freq, 10, 3) + fixedfield(snr, 7, 1) + "  " +
         msgsent.str() + "\n";
}

double signalfrequency(std::int64_t s, std::int32_t nsigs, double fspan) {
  if (nsigs == 1) return 1400.0;
  return (1400.0 - 0.5 * fspan) + (static_cast<double>(s - 1) * fspan) / (nsigs - 1.0);
}

}  // namespace vesk::driver
