// How often the fitted 50 % point's 95 % interval holds the true 50 % point:
// repetitions of a curve's signals, each decoded or missed with the
// probability a receiver's curve gives at its level, fitted as vesk score
// fits them; the true point is the fit to a run 20 times larger. The curve
// is a probit one (the normal distribution's), so that the fitted logistic
// shape is not the true one, as with a real receiver.
//
//   vesk_thresholdcover [REPETITIONS] [SIGNALS PER LEVEL] [SEED]
//
// Prints, for signals on a grid of levels and at random levels, the share
// of repetitions whose interval covers the true point, with its Wilson
// interval, and the mean width of the intervals.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "stats/compare.h"
#include "stats/stats.h"

namespace {

using namespace vesk;

constexpr double centre_db = -27, spread_db = 1.2;  // the probit curve
constexpr double lo_db = -31, hi_db = -23;          // the levels swept

double decodeprobability(double snr_db) {
  return 0.5 * std::erfc(-(snr_db - centre_db) / (spread_db * std::sqrt(2.0)));
}

// `perlevel` signals at each whole level from lo_db to hi_db (or as many at
// random levels within), each decoded or not; as tally groups them, one
// point per level.
std::vector<stats::point> run(std::mt19937_64& r, int perlevel, bool random) {
  std::map<double, stats::point> levels;
  std::uniform_real_distribution<double> level(lo_db, hi_db), u(0, 1);
  const int nlevels = static_cast<int>(hi_db - lo_db) + 1;
  for (int k = 0; k < nlevels; ++k)
    for (int i = 0; i < perlevel; ++i) {
      // Random levels are kept to the thousandth of a dB, as a table shows them.
      const double x = random ? std::round(level(r) * 1000) / 1000 : lo_db + static_cast<double>(k);
      stats::point& p = levels[x];
      p.snr_db = x;
      ++p.signals;
      if (u(r) < decodeprobability(x)) ++p.decoded;
    }
  std::vector<stats::point> out;
  for (const auto& [x, p] : levels)
    out.push_back(p);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 200;
  const int perlevel = argc > 2 ? std::atoi(argv[2]) : 40;
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  for (const bool random : {false, true}) {
    std::mt19937_64 big(seed * 1000003 + 17 + (random ? 1 : 0));
    const auto truefit = stats::fitlogistic(run(big, 20 * perlevel, random), false);
    if (!truefit) {
      std::printf("no fit to the large run\n");
      return 1;
    }
    const double truth = truefit->threshold_db;
    int covered = 0, fitted = 0;
    double width = 0;
    for (int k = 0; k < reps; ++k) {
      std::mt19937_64 r(seed * 7919 + static_cast<std::uint64_t>(k) * 2 + (random ? 1 : 0));
      const auto fit = stats::fitlogistic(run(r, perlevel, random));
      if (!fit) continue;
      ++fitted;
      width += fit->high_db - fit->low_db;
      if (fit->low_db <= truth && truth <= fit->high_db) ++covered;
    }
    const stats::interval w = stats::wilson(covered, reps);
    std::printf(
        "%s levels, %d signals per level (%d signals), %d repetitions, seed %llu: true 50 %% "
        "point %.3f dB (probit %.1f dB); fitted %d; covered %d = %.1f %% (95 %%: %.1f to %.1f "
        "%%); mean width %.3f dB\n",
        random ? "random" : "grid", perlevel, perlevel * (static_cast<int>(hi_db - lo_db) + 1),
        reps, static_cast<unsigned long long>(seed), truth, centre_db, fitted, covered,
        100.0 * covered / reps, 100 * w.low, 100 * w.high, fitted > 0 ? width / fitted : 0.0);
  }
  return 0;
}
