// `grid2deg`, the centre of a locator's subsquare in degrees.
#include "message/message.h"

namespace vesk::message {

// Single precision throughout; no character is tested for range (out-of-range
// characters give out-of-range degrees, never an error).
void grid2deg(const loctext& grid0, float& westlon, float& northlat) {
  // A missing or unusable subsquare counts as "mm", the middle of the square.
  loctext g = grid0;
  const int code5 = static_cast<unsigned char>(g.at(5));
  if (g.at(5) == ' ' || code5 <= 64 || code5 >= 128) {
    g.at(5) = 'm';
    g.at(6) = 'm';
  }

  // Field letters upper case, subsquare letters lower case, either typed.
  for (std::size_t p : {1, 2})
    if (g.at(p) >= 'a' && g.at(p) <= 'z') g.at(p) = static_cast<char>(g.at(p) - 'a' + 'A');
  for (std::size_t p : {5, 6})
    if (g.at(p) >= 'A' && g.at(p) <= 'Z') g.at(p) = static_cast<char>(g.at(p) - 'A' + 'a');

  // 20 degrees of longitude and 10 of latitude to a field letter, 2 and 1 to a
  // square digit, 5 and 2.5 minutes to a subsquare letter.
  const int l1 = g.at(1) - 'A', l2 = g.at(2) - 'A';
  const int d1 = g.at(3) - '0', d2 = g.at(4) - '0';
  const int s1 = g.at(5) - 'a', s2 = g.at(6) - 'a';
  const float xminlong = (static_cast<float>(s1) + 0.5f) * 5.0f;
  const float xminlat = (static_cast<float>(s2) + 0.5f) * 2.5f;
  westlon = static_cast<float>(180 - 20 * l1 - 2 * d1) - xminlong / 60.0f;
  northlat = static_cast<float>(-90 + 10 * l2 + d2) + xminlat / 60.0f;
}

}  // namespace vesk::message
