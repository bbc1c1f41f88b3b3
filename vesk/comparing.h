// Two receivers' results on the same signals, compared: the signals only
// one of them decoded with McNemar's exact test, per level and overall,
// their false decodes, their fitted 50 % points and the difference of those
// with a paired bootstrap interval, and the verdict in one line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stats/compare.h"
#include "vesk/measuring.h"

namespace vesk::cli {

struct comparedrow {
  double snr_db = 0;  // the level's centre; unused in the row for all
  std::int64_t signals = 0, decoded_a = 0, decoded_b = 0, only_a = 0, only_b = 0;
  std::int64_t false_a = 0, false_b = 0;
  double p_value = 1;
};

struct comparison {
  std::string name_a = "A", name_b = "B";
  std::vector<comparedrow> levels;  // in increasing order of level
  comparedrow all;
  std::optional<stats::logistic> fit_a, fit_b;
  std::optional<stats::difference> diff;  // B's 50 % point less A's
  std::string verdict;
};

// A and B scored against the same truth (as scorelist gives them), the
// levels in bins of `bin` dB, the bootstrap drawn from `seed`; the verdict
// at significance `alpha`.
comparison comparescored(const scoring& a, const scoring& b, double bin, std::uint64_t seed,
                         double alpha, const std::string& name_a, const std::string& name_b);

// Whether B is worse than A by more than `db` dB (at 0: decodes fewer
// signals) with p below alpha; by the count alone when the 50 % points
// could not be fitted.
bool worse(const comparison& c, double db, double alpha);

// The comparison as a table with the fits and the verdict, and as one JSON
// object (ending with a newline).
std::string comparetable(const comparison& c);
std::string comparejson(const comparison& c);

}  // namespace vesk::cli
