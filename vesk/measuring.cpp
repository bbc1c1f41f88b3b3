// Outputs of the measuring commands.
#include "vesk/measuring.h"

#include <charconv>
#include <cmath>

#include "outfile/outfile.h"
#include "vesk/commands.h"

namespace vesk::cli {

void writeoutput(const std::string& path, const std::string& contents) {
  try {
    outfile::writewhole(path, contents);
  } catch (const outfile::error& e) {
    throw failure(e.what());
  }
}

score::tolerance tolerances(const std::string& df, const std::string& ddt) {
  score::tolerance tol;
  tol.df_hz = realoption("--df", df);
  tol.ddt_s = realoption("--ddt", ddt);
  if (tol.df_hz < 0) badvalue("--df", df, "must be 0 or more");
  if (tol.ddt_s < 0) badvalue("--ddt", ddt, "must be 0 or more");
  return tol;
}

std::string shortest(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace vesk::cli
