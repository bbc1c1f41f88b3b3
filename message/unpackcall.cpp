// Part 2.2: `unpackcall`, the text of a callsign field value.
#include <string>

#include "message/message.h"

namespace vesk::message {
namespace {

// First values of the prefix and suffix ranges of Part 2.2, by `callform`.
constexpr std::int32_t prefix_base[4] = {0, 262178563, 264002072, 265825581};  // callform 1..3
constexpr std::int32_t suffix_base[7] = {0, 0, 0, 0, 267649090, 267698375, 267747660};  // 4..6
constexpr std::int32_t de_alone = 267796945;

}  // namespace

void unpackcall(std::int32_t callcode, calltext& word, int& callform, affixtext& psfx) {
  // 1.
  callform = 0;

  if (callcode >= 0 && callcode < ncalls) {
    // 2. Digits from the least significant end, into positions 6 down to 1.
    std::int32_t n = callcode;
    ftext<6> tmp;
    tmp.at(6) = c[n % 27 + 10];
    n /= 27;
    tmp.at(5) = c[n % 27 + 10];
    n /= 27;
    tmp.at(4) = c[n % 27 + 10];
    n /= 27;
    tmp.at(3) = c[n % 10];
    n /= 10;
    tmp.at(2) = c[n % 36];
    n /= 36;
    tmp.at(1) = c[n];  // n <= 36 here
    // Start at the first non-blank among the first four (position 2 is never
    // blank, so at most one place to the left).
    std::size_t first = 1;
    while (first < 4 && tmp.at(first) == ' ')
      ++first;
    word = calltext(tmp.view().substr(first - 1));
  } else if (callcode >= ncalls && callcode <= de_alone) {
    // 3. The special ranges.
    if (callcode >= prefix_base[1] && callcode < suffix_base[4]) {
      callform = callcode < prefix_base[2] ? 1 : callcode < prefix_base[3] ? 2 : 3;
      std::int32_t m = callcode - prefix_base[callform];
      for (std::size_t p = 4; p >= 2; --p) {
        psfx.at(p) = c[m % 37];
        m /= 37;
      }
      psfx.at(1) = c[m];  // m <= 36 here
    } else if (callcode >= suffix_base[4] && callcode < de_alone) {
      callform = callcode < suffix_base[5] ? 4 : callcode < suffix_base[6] ? 5 : 6;
      std::int32_t m = callcode - suffix_base[callform];
      for (std::size_t p = 3; p >= 2; --p) {
        psfx.at(p) = c[m % 37];
        m /= 37;
      }
      psfx.at(1) = c[m];  // m <= 36 here; position 4 is not written
    } else if (callcode == de_alone) {
      callform = 7;
      psfx = affixtext("    ");
    }
    // ncalls .. ncalls+1002: nothing is written.
  }
  // 4. Values above 267796945 (and, defensively, below 0): nothing written.

  // 5. In every case, last: "3D0XY" reads "3DA0XY".
  if (word.view().substr(0, 3) == "3D0") {
    std::string s = "3DA0";
    s += word.view().substr(3);  // positions 4..12
    word = calltext(s);           // cut to 12 characters
  }
}

}  // namespace vesk::message
