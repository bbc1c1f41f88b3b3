// `packcall`, the callsign field value of a word.
#include "message/message.h"

namespace vesk::message {
namespace {

constexpr bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}
constexpr bool is_letter(char ch) {
  return ch >= 'A' && ch <= 'Z';
}

}  // namespace

// Only positions 1..6 of `callsign` are read or written (at(p) counts from 1).
void packcall(calltext& callsign, std::int32_t& callcode, bool& text) {
  text = false;

  // "3DA0XY" is sent as "3D0XY", which fits the six positions below;
  // unpackcall turns it back.
  if (callsign.view().substr(0, 4) == "3DA0") {
    const char p5 = callsign.at(5), p6 = callsign.at(6);
    callsign.at(3) = '0';
    callsign.at(4) = p5;
    callsign.at(5) = p6;
    callsign.at(6) = ' ';
  }

  // The special words, upper case only.
  if (callsign.view().substr(0, 3) == "CQ ") {
    callcode = ncalls + 1;
    if (is_digit(callsign.at(4)) && is_digit(callsign.at(5)) && is_digit(callsign.at(6))) {
      const int nfreq =
          100 * (callsign.at(4) - '0') + 10 * (callsign.at(5) - '0') + (callsign.at(6) - '0');
      callcode = ncalls + 3 + nfreq;
    }
    return;
  }
  if (callsign.view().substr(0, 4) == "QRZ ") {
    callcode = ncalls + 2;
    return;
  }
  if (callsign.view().substr(0, 3) == "DE ") {
    callcode = 267796945;
    return;
  }

  // Working copy with the digit in position 3: a callsign whose digit is
  // its second character moves one place to the right.
  ftext<6> tmp;
  if (is_digit(callsign.at(3))) {
    tmp = callsign.sub<6>(1, 6);
  } else if (is_digit(callsign.at(2))) {
    if (callsign.at(6) != ' ') {
      text = true;
      return;
    }
    tmp.at(1) = ' ';
    for (std::size_t p = 1; p <= 5; ++p)
      tmp.at(p + 1) = callsign.at(p);
  } else {
    text = true;
    return;
  }

  for (std::size_t p = 1; p <= 6; ++p)
    if (tmp.at(p) >= 'a' && tmp.at(p) <= 'z') tmp.at(p) = static_cast<char>(tmp.at(p) - 'a' + 'A');

  // What each of the six positions may hold.
  const bool ok = (is_letter(tmp.at(1)) || is_digit(tmp.at(1)) || tmp.at(1) == ' ') &&
                  (is_letter(tmp.at(2)) || is_digit(tmp.at(2))) && is_digit(tmp.at(3)) &&
                  (is_letter(tmp.at(4)) || tmp.at(4) == ' ') &&
                  (is_letter(tmp.at(5)) || tmp.at(5) == ' ') &&
                  (is_letter(tmp.at(6)) || tmp.at(6) == ' ');
  if (!ok) {
    text = true;
    return;
  }

  // Mixed radix 37, 36, 10, 27, 27, 27. Every character is checked, so nchar
  // cannot stop here.
  std::int32_t n = nchar(tmp.at(1));
  n = 36 * n + nchar(tmp.at(2));
  n = 10 * n + nchar(tmp.at(3));
  n = 27 * n + nchar(tmp.at(4)) - 10;
  n = 27 * n + nchar(tmp.at(5)) - 10;
  n = 27 * n + nchar(tmp.at(6)) - 10;
  callcode = n;
}

}  // namespace vesk::message
