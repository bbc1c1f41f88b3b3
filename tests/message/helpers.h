// Shared helpers of the message tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "message/message.h"

namespace vesk::message::testing {

struct fields {
  std::int32_t callcode1, callcode2, gridcode;
  friend bool operator==(const fields&, const fields&) = default;
  friend std::ostream& operator<<(std::ostream& os, const fields& f) {
    return os << f.callcode1 << ", " << f.callcode2 << ", " << f.gridcode;
  }
};

// The three field values of a payload, read independently of unpackmsg from
// the bit string: callcode1 (28 bits), callcode2 (28 bits), gridcode (16).
inline fields fields_of(const words6& w) {
  std::string bits;  // 72 characters '0' and '1'
  for (std::int32_t x : w)
    for (int b = 5; b >= 0; --b)
      bits += static_cast<char>('0' + ((x >> b) & 1));
  auto value = [&](std::size_t from, std::size_t n) {
    std::int32_t v = 0;
    for (std::size_t i = from; i < from + n; ++i)
      v = 2 * v + (bits[i] - '0');
    return v;
  };
  return {value(0, 28), value(28, 28), value(56, 16)};
}

// The twelve words of three field values, the inverse of fields_of.
inline words6 words_of(const fields& f) {
  std::string bits;
  auto put = [&](std::int32_t v, int n) {
    for (int b = n - 1; b >= 0; --b)
      bits += static_cast<char>('0' + ((v >> b) & 1));
  };
  put(f.callcode1, 28);
  put(f.callcode2, 28);
  put(f.gridcode, 16);
  words6 w{};
  for (std::size_t i = 0; i < 72; ++i)
    w[i / 6] = 2 * w[i / 6] + (bits[i] - '0');
  return w;
}

inline std::string words_text(const words6& w) {
  std::string s;
  for (std::int32_t x : w) {
    if (!s.empty()) s += ' ';
    s += std::to_string(x);
  }
  return s;
}

// A text with its unprintable bytes shown as \xNN, for failure messages.
inline std::string shown(std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    const auto u = static_cast<unsigned char>(ch);
    if (u >= 32 && u < 127) {
      out += ch;
    } else {
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out + "\"";
}

// packmsg on a copy; returns the words and sets `text`.
inline words6 pack(std::string_view m, int& text, msgtext* normalised = nullptr) {
  msgtext msg(m);
  words6 w{};
  packmsg(msg, w, text);
  if (normalised) *normalised = msg;
  return w;
}

inline std::string unpack(const words6& w) {
  msgtext msg;
  unpackmsg(w, msg);
  return msg.str();
}

// A text blank-padded to N characters, as a std::string for comparisons.
template <std::size_t N = 22>
std::string padded(std::string_view s) {
  return ftext<N>(s).str();
}

}  // namespace vesk::message::testing
