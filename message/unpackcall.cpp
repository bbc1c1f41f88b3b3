// `unpackcall`, the text of a callsign field value.
#include <array>
#include <string>

#include "message/message.h"

namespace vesk::message {
namespace {

// First values of the prefix and suffix ranges of the callsign field, by
// `callform`.
// `callform` 1..3 (CQ, QRZ, DE with a prefix) and 4..6 (with a suffix). The
// prefix blocks are 1823509 = 36*37^3 + 1 wide, the suffix blocks 49285 =
// 36*37^2 + 1: every code of four (three) base-37 digits whose first digit
// is a letter or digit.
constexpr std::array<std::int32_t, 7> range_base = {0,         262178563, 264002072, 265825581,
                                                    267649090, 267698375, 267747660};
constexpr std::int32_t de_alone = 267796945;
static_assert(range_base[1] == ncalls + 1003);
static_assert(range_base[2] - range_base[1] == 36 * 37 * 37 * 37 + 1 &&
              range_base[4] - range_base[3] == range_base[2] - range_base[1]);
static_assert(range_base[5] - range_base[4] == 36 * 37 * 37 + 1 &&
              de_alone - range_base[6] == range_base[5] - range_base[4]);

}  // namespace

void unpackcall(std::int32_t callcode, calltext& word, int& callform, affixtext& psfx) {
  callform = 0;

  if (callcode >= 0 && callcode < ncalls) {
    // A standard callsign: digits from the least significant end, into positions 6 down to 1.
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
    // CQ, QRZ or DE with the prefix or suffix of the second callsign, and DE.
    if (callcode >= range_base[1] && callcode < range_base[4]) {
      callform = callcode < range_base[2] ? 1 : callcode < range_base[3] ? 2 : 3;
      std::int32_t m = callcode - range_base[callform];
      for (std::size_t p = 4; p >= 2; --p) {
        psfx.at(p) = c[m % 37];
        m /= 37;
      }
      psfx.at(1) = c[m];  // m <= 36 here
    } else if (callcode >= range_base[4] && callcode < de_alone) {
      callform = callcode < range_base[5] ? 4 : callcode < range_base[6] ? 5 : 6;
      std::int32_t m = callcode - range_base[callform];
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
  // Values above 267796945 (and, defensively, below 0): nothing written.

  // In every case, last: "3D0XY" reads "3DA0XY", the callsign that packcall
  // sent as "3D0XY".
  if (word.view().substr(0, 3) == "3D0") {
    std::string s = "3DA0";
    s += word.view().substr(3);  // positions 4..12
    word = calltext(s);          // cut to 12 characters
  }
}

}  // namespace vesk::message
