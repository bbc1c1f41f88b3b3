// `packgrid`, the grid field value of a grid or report word.
#include <string>

#include "common/readnum.h"
#include "message/message.h"

namespace vesk::message {
namespace {

// The free-form integer read on positions from..to of `grid`.
// Returns the status; `n` is assigned only for readstatus::value.
readstatus read_positions(const gridtext& grid, std::size_t from, std::size_t to, std::int32_t& n) {
  return readint(grid.view().substr(from - 1, to - from + 1), n);
}

constexpr bool is_field_letter(char ch) {
  return ch >= 'A' && ch <= 'R';
}
constexpr bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

}  // namespace

void packgrid(gridtext& grid, std::int32_t& gridcode, bool& text) {
  text = false;

  if (grid.blank()) {
    gridcode = 32401;
    return;
  }

  // Short reports -01..-30 and R-01..R-30 have codes of their own; other
  // numbers are read below as reports in a locator square.
  std::int32_t n = 0;
  if (grid.at(1) == '-') {
    if (read_positions(grid, 2, 3, n) != readstatus::value) {
      text = true;
      return;
    }
    if (n >= 1 && n <= 30) {
      gridcode = 32401 + n;
      return;
    }
  } else if (grid.at(1) == 'R' && grid.at(2) == '-') {
    if (read_positions(grid, 3, 4, n) != readstatus::value) {
      text = true;
      return;
    }
    if (n >= 1 && n <= 30) {
      gridcode = 32431 + n;
      return;
    }
  } else {
    if (grid == gridtext("RO")) {
      gridcode = 32462;
      return;
    }
    if (grid == gridtext("RRR")) {
      gridcode = 32463;
      return;
    }
    if (grid == gridtext("73")) {
      gridcode = 32464;
      return;
    }
  }

  // A report number -50..49; n stays 99 when there is none. The second read
  // is tried only when the first one fails, not when it yields no value.
  n = 99;
  gridtext g = grid;
  if (read_positions(g, 1, 4, n) == readstatus::error) read_positions(g, 2, 4, n);

  if (n >= -50 && n <= 49) {
    // Its "KA" (or, with a leading R, "LA") square.
    const int nn = n + 50;
    std::string sq = g.at(1) == 'R' ? "LA" : "KA";
    sq += static_cast<char>('0' + nn / 10);
    sq += static_cast<char>('0' + nn % 10);
    g = gridtext(sq);
  } else {
    // A locator.
    if (!(is_field_letter(g.at(1)) && is_field_letter(g.at(2)) && is_digit(g.at(3)) &&
          is_digit(g.at(4)))) {
      text = true;
      return;
    }
  }

  // The square's whole degrees, from the middle of its subsquare "mm": 180
  // values of latitude to each 2-degree column of longitude.
  float westlon = 0, northlat = 0;
  grid2deg(loctext(g.str() + "mm"), westlon, northlat);
  const int lon = static_cast<int>(westlon);           // truncated toward zero
  const int lat = static_cast<int>(northlat + 90.0f);  // truncated toward zero
  gridcode = ((lon + 180) / 2) * 180 + lat;
  grid = g;
}

}  // namespace vesk::message
