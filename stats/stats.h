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

// The widths the bins of a curve may have, dB: from the thousandth of a dB
// that the tables show levels to, up to 100 dB.
inline constexpr double minbin_db = 0.001;
inline constexpr double maxbin_db = 100;

// The point of a curve that a level (dB) belongs to when levels are grouped
// in bins of `width` dB (minbin_db to maxbin_db): the bin k width - width/2
// <= level < k width + width/2 is named by its centre k width. Levels set on
// a grid of that step (-25, -24, ... for width 1) name their own point. A
// width outside that range or a level that is not a finite number stops the
// program.
double bincentre(double level, double width);

// One point of a decode-rate curve.
struct point {
  double snr_db = 0;
  std::int64_t signals = 0;
  std::int64_t decoded = 0;
};

// The level where the decode rate reaches 50 %, from a curve made monotone:
// the rates fitted by isotonic regression weighted by the points' signals
// (adjacent points whose rates fall with level are pooled into one rate, their
// decodes over their signals, until the rates never fall), so that a thin point
// weighs as its few signals do and a dip or a lucky thin bin does not decide
// the crossing. The crossing is where the fitted rate is 50 %: the middle of
// the points whose fitted rate is exactly 50 %, when there are such points,
// else the level interpolated linearly between the last point fitted below
// 50 % and the first fitted above. None when no fitted rate reaches 50 %, or
// the first is already above it. The points are in increasing order of level
// and each has signals.
std::optional<double> threshold50(std::span<const point> curve);

}  // namespace vesk::stats
