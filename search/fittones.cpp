// fittones: how well a decoded message's tones fit what the period holds at
// the decode's place, for the false-decode guard and the level estimate.
#include <algorithm>

#include "search/internal.h"

namespace vesk::search::detail {

fit fittones(const tonepowers& tp, const coding::tones& t) {
  fit f;
  double sig = 0;
  double rest = 0;
  int used = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (!tp.present[j]) continue;
    const auto& p = tp.e[j];
    const int best = static_cast<int>(std::max_element(p.begin(), p.end()) - p.begin());
    f.agree += best == t[j];
    sig += p[t[j]];
    for (int m = 0; m < ntones; ++m)
      if (m != t[j]) rest += p[m];
    ++used;
  }
  if (used == 0 || rest <= 0) return f;
  const double n = rest / (used * (ntones - 1));
  f.ratio = (sig / used - n) / n;
  return f;
}

}  // namespace vesk::search::detail
