// Any text through the free-form number reader, as an integer, a double and a
// float. Checked: a variable is assigned only when a value was read; an
// integer agrees with an independent reading of its digits and is read alike
// as a real; the two real forms agree in what they accept and in value to
// within single-precision rounding.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "check.h"
#include "common/readnum.h"

namespace {

using vesk::readstatus;
using vesk::fuzz::require;

constexpr bool separator(char ch) {
  return ch == ' ' || ch == ',' || ch == '/';
}

// The value's token: after the leading blanks, up to the first separator.
std::string_view token(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size() && text[b] == ' ')
    ++b;
  std::size_t e = b;
  while (e < text.size() && !separator(text[e]))
    ++e;
  return text.substr(b, e - b);
}

bool startswithseparator(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size() && text[b] == ' ')
    ++b;
  return b < text.size() && (text[b] == ',' || text[b] == '/');
}

void checkint(std::string_view text) {
  constexpr std::int32_t untouched = 0x5a5a5a5a;
  std::int32_t v = untouched;
  const readstatus st = vesk::readint(text, v);
  require(st == readstatus::value || st == readstatus::novalue || st == readstatus::error,
          "readint: unknown status");
  require((st == readstatus::novalue) == startswithseparator(text),
          "readint: no value exactly when a comma or slash comes first");
  if (st != readstatus::value) {
    require(v == untouched, "readint: variable assigned without a value");
    return;
  }

  // The token must be an optional sign and decimal digits with a value in the
  // 32-bit range.
  std::string_view t = token(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  require(!t.empty() && t[0] >= '0' && t[0] <= '9', "readint: value without digits");
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
  require(ec == std::errc() && end == t.data() + t.size(), "readint: value is not all digits");
  const std::int64_t expect =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  require(expect == v, "readint: value differs from its digits");

  // An integer is also a real with the same value.
  double d = 0;
  require(vesk::readreal(text, d) == readstatus::value && d == static_cast<double>(v),
          "readint: the same text read as a real differs");
}

void checkreal(std::string_view text) {
  constexpr double dunset = -12345.25;
  constexpr float funset = -12345.25f;
  double d = dunset;
  float f = funset;
  const readstatus sd = vesk::readreal(text, d);
  const readstatus sf = vesk::readreal(text, f);
  require((sd == readstatus::novalue) == startswithseparator(text),
          "readreal: no value exactly when a comma or slash comes first");
  require((sf == readstatus::novalue) == (sd == readstatus::novalue),
          "readreal: double and float disagree about a missing value");
  if (sd != readstatus::value) {
    require(d == dunset, "readreal(double): variable assigned without a value");
    require(sf != readstatus::value, "readreal: float read a value the double refused");
  }
  if (sf != readstatus::value) require(f == funset, "readreal(float): variable assigned");
  if (sd != readstatus::value) return;

  if (std::isnan(d)) {
    require(sf == readstatus::value && std::isnan(f), "readreal: NaN read differently");
    return;
  }
  if (std::isinf(d)) {
    require(sf == readstatus::value && f == static_cast<float>(d), "readreal: infinity differs");
    return;
  }
  // A finite double well inside the float range is a float too, within one
  // rounding of the decimal value (the double is within one rounding as well).
  if (std::fabs(d) < 3.0e38) {
    require(sf == readstatus::value, "readreal: float refused a value in its range");
    const double diff = std::fabs(static_cast<double>(f) - d);
    const double tol = std::fabs(d) * 0x1p-23 + std::numeric_limits<float>::denorm_min();
    require(diff <= tol, "readreal: float and double differ by more than a rounding");
  }
  if (sf == readstatus::value) require(std::isfinite(f), "readreal: finite value read as inf");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkint(text);
  checkreal(text);
  return 0;
}
