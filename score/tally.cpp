// tally: results counted into the points of a decode-rate curve.
#include <cmath>
#include <vector>

#include "score/score.h"

namespace vesk::score {

// Each result is counted at once in the totals and in its bin's point, and signals also at their
// exact level for the fit. finish derives rates, intervals and means on copies, so counting can go
// on after it.
tally::tally(double bin_db) {
  s_.bin_db = bin_db;
}

pointrow& tally::at(double snr_db) {
  const double centre = stats::bincentre(snr_db, s_.bin_db);
  // A missing point is created here with zero counts, and the map's order gives the points in
  // increasing level.
  pointrow& p = points_[centre];
  p.snr_db = centre;
  return p;
}

void tally::signal(double snr_db, bool decoded, std::optional<double> measured_db) {
  pointrow& p = at(snr_db);
  stats::point& level = levels_[snr_db];
  level.snr_db = snr_db;
  ++level.signals;
  if (decoded) ++level.decoded;
  ++p.signals;
  ++s_.signals;
  if (decoded) {
    ++p.decoded;
    ++s_.decoded;
  } else {
    ++p.missed;
    ++s_.missed;
  }
  // One NaN or infinity would spoil the whole sum of its point.
  if (measured_db && std::isfinite(*measured_db)) {
    ++p.measured;
    measuredsum_[p.snr_db] += *measured_db;
  }
}

void tally::falsedecode(std::optional<double> snr_db) {
  ++s_.falses;
  if (snr_db) ++at(*snr_db).falses;
}

void tally::duplicate(double snr_db) {
  ++s_.duplicates;
  ++at(snr_db).duplicates;
}

summary tally::finish() const {
  summary s = s_;
  std::vector<stats::point> curve;
  for (const auto& [centre, row] : points_) {
    pointrow p = row;
    // A point without signals stays in the summary but has no rate to give the curve.
    if (p.signals > 0) {
      p.rate = static_cast<double>(p.decoded) / static_cast<double>(p.signals);
      curve.push_back({p.snr_db, p.signals, p.decoded});
    }
    p.wilson = stats::wilson(p.decoded, p.signals);
    if (p.measured > 0) {
      const auto sum = measuredsum_.find(centre);
      p.measured_db = sum->second / static_cast<double>(p.measured);
    }
    s.points.push_back(p);
  }
  s.threshold_db = stats::threshold50(curve);
  std::vector<stats::point> levels;
  levels.reserve(levels_.size());
  for (const auto& [level, p] : levels_)
    levels.push_back(p);
  s.fit = stats::fitlogistic(levels);
  return s;
}

}  // namespace vesk::score
