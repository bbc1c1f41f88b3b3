/*
 * Puts text in double quotes for messages, with control characters written as escapes so that they
 * cannot break the line.
 */
#include <cstdio>

#include "driver/driver.h"

namespace vesk::driver {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Unsigned, since bytes from 128 up can be negative as char and would pass for control
    // characters below 32.
    const auto code = static_cast<unsigned char>(ch);
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (code < 32 || code == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", code);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace vesk::driver
