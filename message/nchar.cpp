// `nchar`: the value of a character in callsigns and prefix/suffix codes.
#include <string>

#include "message/message.h"

namespace vesk::message {

// Tested in this order: digit, upper-case letter, lower-case
// letter, code 32 or above, else the stop. `char` is signed on this platform,
// so the code is taken as an unsigned byte: 128..255 are "code 32 or above".
int nchar(char ch) {
  const int code = static_cast<unsigned char>(ch);
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 10;
  if (code >= 32) return 36;
  // A free-form output line: one leading blank, the text with its
  // trailing blank, the character, one blank, then the code, with no
  // padding. The caller (main) prints it and ends the run with a
  // failure status.
  std::string line = " Invalid character in callsign ";
  line += ch;
  line += ' ';
  line += std::to_string(code);
  throw invalid_character(line);
}

}  // namespace vesk::message
