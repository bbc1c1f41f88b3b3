// threshold50: the 50 % point of a decode-rate curve, from its monotone fit.
#include <vector>

#include "stats/stats.h"

namespace vesk::stats {
namespace {

// Consecutive points pooled into one fitted rate, decoded / signals.
struct block {
  std::size_t first = 0, last = 0;  // the points it holds
  std::int64_t signals = 0, decoded = 0;
};

double rate(const block& b) {
  return static_cast<double>(b.decoded) / static_cast<double>(b.signals);
}

// Pool adjacent violators: the isotonic regression of the rates, weighted by
// the signals, as blocks of fitted rates rising with level. Neighbours of
// equal rate are pooled too, so that each block is all the points of its
// fitted rate.
std::vector<block> monotonefit(std::span<const point> curve) {
  std::vector<block> fit;
  for (std::size_t i = 0; i < curve.size(); ++i) {
    fit.push_back({i, i, curve[i].signals, curve[i].decoded});
    while (fit.size() > 1 && rate(fit[fit.size() - 2]) >= rate(fit.back())) {
      const block b = fit.back();
      fit.pop_back();
      fit.back().last = b.last;
      fit.back().signals += b.signals;
      fit.back().decoded += b.decoded;
    }
  }
  return fit;
}

}  // namespace

std::optional<double> threshold50(std::span<const point> curve) {
  const std::vector<block> fit = monotonefit(curve);
  // Rates are compared with one half exactly, as 2 k against n.
  for (std::size_t i = 0; i < fit.size(); ++i) {
    const block& b = fit[i];
    if (2 * b.decoded < b.signals) continue;
    if (2 * b.decoded == b.signals) return (curve[b.first].snr_db + curve[b.last].snr_db) / 2;
    if (i == 0) return std::nullopt;  // above 50 % from the first point on
    const block& a = fit[i - 1];
    const double x0 = curve[a.last].snr_db, x1 = curve[b.first].snr_db;
    const double r0 = rate(a), r1 = rate(b);
    return x0 + (0.5 - r0) / (r1 - r0) * (x1 - x0);
  }
  return std::nullopt;
}

}  // namespace vesk::stats
