// `getpfx1`, a compound callsign word split into the base callsign
// and a prefix or suffix code.
#include <string_view>

#include "message/message.h"

namespace vesk::message {
namespace {

// The base-37 code of the first `ndigits` characters of `part`, blank-padded,
// each taken as its nchar value. nchar stops the run (throws) for a control
// character: the characters of a prefix or suffix are not tested beforehand.
std::int32_t affix_code(std::string_view part, std::size_t ndigits) {
  std::int32_t code = 0;
  for (std::size_t i = 0; i < ndigits; ++i)
    code = 37 * code + nchar(i < part.size() ? part[i] : ' ');
  return code;
}

std::size_t trimmed_length(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ')
    --n;
  return n;
}

constexpr bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

}  // namespace

void getpfx1(calltext& callsign, std::int32_t& affixcode, int& affixform) {
  const calltext callsign0 = callsign;
  affixform = 0;
  affixcode = 0;

  // Only a slash before the first blank splits the word (positions from 1).
  std::size_t iz = 12;
  for (std::size_t p = 1; p <= 12; ++p)
    if (callsign0.at(p) == ' ') {
      iz = p - 1;
      break;
    }
  std::size_t islash = 0;
  for (std::size_t p = 1; p <= iz && islash == 0; ++p)
    if (callsign0.at(p) == '/') islash = p;
  if (islash == 0) return;

  // Left part: positions 1..islash-1; right part: islash+1..12.
  const std::string_view left = callsign0.view().substr(0, islash - 1);
  const std::string_view right = callsign0.view().substr(islash);
  const std::size_t nleft = trimmed_length(left);
  const std::size_t nright = trimmed_length(right);

  // A prefix has one to four characters, a suffix one to three.
  bool prefix = nleft >= 1 && nleft <= 4;
  bool suffix = nright >= 1 && nright <= 3;
  if (!prefix && !suffix) {
    affixcode = -1;
    return;
  }

  // Where both fit, a part shorter than three characters cannot be the base
  // callsign; between two longer parts a digit before the slash marks a prefix
  // ("AB1/DEF") and anything else a suffix. Two short parts code nothing.
  if (prefix && suffix) {
    if (nleft < 3) suffix = false;
    if (nright < 3) prefix = false;
    if (prefix && suffix) {
      if (is_digit(callsign0.at(islash - 1)))
        suffix = false;
      else
        prefix = false;
    }
    if (!prefix && !suffix) return;
  }

  if (prefix) {
    // The code is taken first: if nchar stops the run, `callsign` is intact.
    affixcode = affix_code(left, 4);
    affixform = 1;
    callsign = calltext(right);
  } else {
    affixcode = affix_code(right, 3);
    affixform = 2;
    callsign = calltext(left);
  }
}

}  // namespace vesk::message
