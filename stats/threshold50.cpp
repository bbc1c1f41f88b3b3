// threshold50: the 50 % point of a decode-rate curve.
#include "stats/stats.h"

namespace vesk::stats {

std::optional<double> threshold50(std::span<const point> curve) {
  // Rates are compared with one half exactly, as 2 k against n.
  for (std::size_t i = 0; i < curve.size(); ++i) {
    const point& p = curve[i];
    if (2 * p.decoded < p.signals) continue;
    if (2 * p.decoded == p.signals) return p.snr_db;
    if (i == 0) return std::nullopt;  // above 50 % from the first point on
    const point& q = curve[i - 1];
    const double r0 = static_cast<double>(q.decoded) / static_cast<double>(q.signals);
    const double r1 = static_cast<double>(p.decoded) / static_cast<double>(p.signals);
    return q.snr_db + (0.5 - r0) / (r1 - r0) * (p.snr_db - q.snr_db);
  }
  return std::nullopt;
}

}  // namespace vesk::stats
