// `unpackgrid`, the text of a grid field value.
#include <cstdlib>
#include <string>

#include "message/message.h"

namespace vesk::message {
namespace {

// A report n (-99..99) in three columns with at least two digits, a minus sign
// for negative values and "+" for the others: -15, -05, +00, +07, +49.
// `lead` ("" or "R") goes in front.
std::string report(std::string_view lead, int n) {
  const int a = std::abs(n);
  std::string s(lead);
  s += n < 0 ? '-' : '+';
  s += static_cast<char>('0' + a / 10);
  s += static_cast<char>('0' + a % 10);
  return s;
}

}  // namespace

void unpackgrid(std::int32_t gridcode, gridtext& grid) {
  grid = gridtext();

  if (gridcode >= 0 && gridcode < ngrids) {
    // A locator; its "KA" and "LA" squares stand for reports.
    loctext g6;
    deg2grid(static_cast<float>(2 * (gridcode / 180) - 178),
             static_cast<float>(gridcode % 180 - 90), g6);
    grid = g6.sub<4>(1, 4);
    const int n = 10 * (grid.at(3) - '0') + (grid.at(4) - '0') - 50;
    if (grid.at(1) == 'K' && grid.at(2) == 'A')
      grid = gridtext(report("", n));
    else if (grid.at(1) == 'L' && grid.at(2) == 'A')
      grid = gridtext(report("R", n));
  } else if (gridcode >= 32402 && gridcode <= 32431) {
    // The short reports -01..-30 and R-01..R-30 have codes of their own.
    grid = gridtext(report("", -(gridcode - 32401)));
  } else if (gridcode >= 32432 && gridcode <= 32461) {
    grid = gridtext(report("R", -(gridcode - 32431)));
  } else if (gridcode == 32462) {
    grid = gridtext("RO");
  } else if (gridcode == 32463) {
    grid = gridtext("RRR");
  } else if (gridcode == 32464) {
    grid = gridtext("73");
  }
  // Every other value (32400, 32401, 32465 and above) leaves four blanks.
}

}  // namespace vesk::message
