#include "common/readnum.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

namespace vesk {
namespace {

constexpr bool ends_value(char ch) {
  return ch == ' ' || ch == ',' || ch == '/';
}
constexpr bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}
constexpr char lower(char ch) {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
}

// Skips the leading blanks; reports a missing value or a value that is not
// there because a separator comes first.
readstatus start_value(std::string_view text, std::size_t& pos) {
  pos = 0;
  while (pos < text.size() && text[pos] == ' ')
    ++pos;
  if (pos == text.size()) return readstatus::error;
  if (text[pos] == ',' || text[pos] == '/') return readstatus::novalue;
  return readstatus::value;
}

bool equals_nocase(std::string_view s, std::string_view word) {
  if (s.size() != word.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (lower(s[i]) != word[i]) return false;
  return true;
}

// Checks the form of a real number and returns it in the form strtod reads
// (a D exponent written as E), or an empty string when it is not a number.
std::string real_token(std::string_view t) {
  std::string out(t);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::string_view body = t.substr(i);
  if (equals_nocase(body, "nan") || equals_nocase(body, "inf") || equals_nocase(body, "infinity"))
    return out;
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i]))
    ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i]))
      ++i, ++digits;
  }
  if (digits == 0) return {};
  if (i < t.size()) {
    char e = lower(t[i]);
    if (e != 'e' && e != 'd') return {};
    out[i] = 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t edigits = 0;
    while (i < t.size() && is_digit(t[i]))
      ++i, ++edigits;
    if (edigits == 0 || i != t.size()) return {};
  }
  return out;
}

template <typename T, typename Convert>
readstatus read_real(std::string_view text, T& value, Convert convert) {
  std::size_t pos = 0;
  readstatus st = start_value(text, pos);
  if (st != readstatus::value) return st;
  std::size_t end = pos;
  while (end < text.size() && !ends_value(text[end]))
    ++end;
  std::string token = real_token(text.substr(pos, end - pos));
  if (token.empty()) return readstatus::error;
  errno = 0;
  char* stop = nullptr;
  T v = convert(token.c_str(), &stop);
  if (stop != token.c_str() + token.size()) return readstatus::error;
  // A finite number too large for the type is refused rather than read as an
  // infinity; a tiny one rounds towards zero as usual.
  if (errno == ERANGE &&
      (v == std::numeric_limits<T>::infinity() || v == -std::numeric_limits<T>::infinity()))
    return readstatus::error;
  value = v;
  return readstatus::value;
}

}  // namespace

readstatus readint(std::string_view text, std::int32_t& value) {
  std::size_t pos = 0;
  readstatus st = start_value(text, pos);
  if (st != readstatus::value) return st;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t v = 0;
  std::size_t digits = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    v = v * 10 + (text[pos] - '0');
    if (v > limit) return readstatus::error;
    ++pos;
    ++digits;
  }
  if (digits == 0) return readstatus::error;
  if (pos < text.size() && !ends_value(text[pos])) return readstatus::error;
  value = static_cast<std::int32_t>(negative ? -v : v);
  return readstatus::value;
}

readstatus readreal(std::string_view text, double& value) {
  return read_real(text, value, [](const char* s, char** e) { return std::strtod(s, e); });
}

readstatus readreal(std::string_view text, float& value) {
  return read_real(text, value, [](const char* s, char** e) { return std::strtof(s, e); });
}

}  // namespace vesk
