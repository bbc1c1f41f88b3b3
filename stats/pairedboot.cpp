// thresholddifference: two receivers' 50 % points on the same signals, and
// a paired bootstrap interval of their difference.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "stats/compare.h"

namespace vesk::stats {
namespace {

// The points of one receiver: signals and decodes at each distinct level,
// those without signals left out.
std::vector<point> curveof(std::span<const double> levels, std::span<const std::int64_t> signals,
                           std::span<const std::int64_t> decoded) {
  std::vector<point> c;
  for (std::size_t l = 0; l < levels.size(); ++l)
    if (signals[l] > 0) c.push_back({levels[l], signals[l], decoded[l]});
  return c;
}

}  // namespace

std::optional<difference> thresholddifference(std::span<const paired> signals, std::uint64_t seed,
                                              int replicates) {
  // Each signal by the index of its level among the distinct levels.
  std::map<double, std::size_t> index;
  for (const paired& s : signals)
    index.emplace(s.snr_db, 0);
  std::vector<double> levels;
  for (auto& [level, i] : index) {
    i = levels.size();
    levels.push_back(level);
  }
  std::vector<std::size_t> at(signals.size());
  for (std::size_t i = 0; i < signals.size(); ++i)
    at[i] = index[signals[i].snr_db];

  const std::size_t nl = levels.size();
  std::vector<std::int64_t> n(nl), ka(nl), kb(nl);
  auto diffof = [&]() -> std::optional<double> {
    const auto a = fitlogistic(curveof(levels, n, ka), false);
    if (!a) return std::nullopt;
    const auto b = fitlogistic(curveof(levels, n, kb), false);
    if (!b) return std::nullopt;
    return b->threshold_db - a->threshold_db;
  };
  for (std::size_t i = 0; i < signals.size(); ++i) {
    ++n[at[i]];
    ka[at[i]] += signals[i].a;
    kb[at[i]] += signals[i].b;
  }
  const std::optional<double> whole = diffof();
  if (!whole) return std::nullopt;

  // The 64-bit engine is the same on every platform; a draw of 0..N-1 is
  // the high half of its product with N.
  std::mt19937_64 engine(seed);
  __extension__ using wide = unsigned __int128;
  const wide count = signals.size();
  std::vector<double> diffs;
  for (int draw = 0; draw < 2 * replicates && static_cast<int>(diffs.size()) < replicates; ++draw) {
    std::fill(n.begin(), n.end(), 0);
    std::fill(ka.begin(), ka.end(), 0);
    std::fill(kb.begin(), kb.end(), 0);
    for (std::size_t j = 0; j < signals.size(); ++j) {
      const auto i = static_cast<std::size_t>((count * engine()) >> 64);
      ++n[at[i]];
      ka[at[i]] += signals[i].a;
      kb[at[i]] += signals[i].b;
    }
    if (const auto d = diffof()) diffs.push_back(*d);
  }
  // Fewer than half the resamplings fitted: the interval would describe
  // only the lucky ones.
  if (replicates <= 0 || static_cast<int>(diffs.size()) < replicates) return std::nullopt;
  std::sort(diffs.begin(), diffs.end());
  // The 2.5 and 97.5 percentiles, as many resamplings below the one as
  // above the other, so that A against B is B against A turned round.
  const std::size_t out = static_cast<std::size_t>(0.025 * static_cast<double>(diffs.size()));
  return difference{*whole, {diffs[out], diffs[diffs.size() - 1 - out]}};
}

}  // namespace vesk::stats
