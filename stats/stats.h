// Decode-rate statistics: the confidence interval of a rate, the grouping of
// signal levels into points of a curve, and the level at which a curve
// crosses a 50 % decode rate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vesk::stats {

// The normal quantile of a two-sided 95 % interval.
inline constexpr double z95 = 1.959963984540054;

struct interval {
  double low = 0, high = 1;
};

// The Wilson score interval of a rate of k successes in n trials
// (0 <= k <= n) at normal quantile z: the rates p for which
// |k/n - p| <= z sqrt(p (1 - p) / n). With n = 0 it is [0, 1]. k outside
// 0..n stops the program.
interval wilson(std::int64_t k, std::int64_t n, double z = z95);

// The point of a curve that a level (dB) belongs to when levels are grouped
// in bins of `width` dB (> 0): the bin k width - width/2 <= level <
// k width + width/2 is named by its centre k width. Levels set on a grid of
// that step (-25, -24, ... for width 1) name their own point.
double bincentre(double level, double width);

// One point of a decode-rate curve.
struct point {
  double snr_db = 0;
  std::int64_t signals = 0;
  std::int64_t decoded = 0;
};

// The level where the decode rate first reaches 50 % going up in level: the
// first point at or above 50 %, when it is at exactly 50 %, or else the level
// interpolated linearly between it and the point before it. None when no
// point reaches 50 %, or the first point is already above it. The points are
// in increasing order of level and each has signals.
std::optional<double> threshold50(std::span<const point> curve);

}  // namespace vesk::stats
