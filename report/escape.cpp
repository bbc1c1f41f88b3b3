// escape: text as a page holds it.
#include <cstdio>

#include "report/report.h"

namespace vesk::report {

// Works byte by byte, so UTF-8 sequences pass through unchanged while markup characters and
// control bytes are replaced.
std::string escape(std::string_view text) {
  std::string e;
  e.reserve(text.size());
  for (const char c : text) {
    // Unsigned, since where char is signed a byte from 0x80 up is negative and would pass for a
    // control character below 32.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        e += "&amp;";
        break;
      case '<':
        e += "&lt;";
        break;
      case '>':
        e += "&gt;";
        break;
      case '"':
        e += "&quot;";
        break;
      case '\'':
        e += "&#39;";
        break;
      default:
        // Byte 7, for example, becomes the four visible characters \x07.
        if ((u < 32 && c != '\n' && c != '\t') || u == 127) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", u);
          e += hex;
        } else {
          e += c;
        }
    }
  }
  return e;
}

}  // namespace vesk::report
