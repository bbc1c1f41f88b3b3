// `deg2grid`, the six-character locator of a position.
#include <cmath>

#include "message/message.h"

namespace vesk::message {
namespace {

// Truncation toward zero. The callers of this system pass degrees inside the
// globe; for anything else (even NaN or infinities) the result is some
// out-of-range value rather than undefined behaviour.
int trunc_int(float x) {
  if (!(x > -1.0e9f && x < 1.0e9f)) return x > 0 ? 1000000000 : -1000000000;
  return static_cast<int>(x);
}

// Characters for one coordinate: n in units of the subsquare, 240 to a field
// letter and 24 to a square digit. Integer division truncates toward zero.
void split(int n, char& field, char& square, char& sub) {
  const int q = n / 240;
  const int r = n - 240 * q;
  field = static_cast<char>('A' + q);
  square = static_cast<char>('0' + r / 24);
  sub = static_cast<char>('a' + (r - 24 * (r / 24)));
}

}  // namespace

void deg2grid(float westlon, float northlat, loctext& grid) {
  // Longitude into -180..180.
  float lon = westlon;
  if (lon < -180.0f) lon += 360.0f;
  if (lon > 180.0f) lon -= 360.0f;

  // Longitude: 5 minutes of arc to the subsquare.
  const int n = trunc_int(((180.0f - lon) * 60.0f) / 5.0f);
  split(n, grid.at(1), grid.at(3), grid.at(5));

  // Latitude: 2.5 minutes of arc to the subsquare.
  const int m = trunc_int(((northlat + 90.0f) * 60.0f) / 2.5f);
  split(m, grid.at(2), grid.at(4), grid.at(6));
}

}  // namespace vesk::message
