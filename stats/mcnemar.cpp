// mcnemar: the exact test on the signals that only one receiver decoded.
#include <algorithm>
#include <cmath>

#include "common/require.h"
#include "stats/compare.h"

namespace vesk::stats {

double mcnemar(std::int64_t b, std::int64_t c) {
  require("mcnemar", b >= 0 && c >= 0, "a negative count: b, c", b, c);
  const std::int64_t n = b + c, k = std::min(b, c);
  if (n == 0) return 1;
  // P[X <= k] as a sum of terms C(n, i) / 2^n, each from its logarithm, the
  // largest (at i = k, as k <= n / 2) factored out so that none underflows
  // before the sum is formed.
  const double nn = static_cast<double>(n);
  auto logterm = [&](std::int64_t i) {
    const double ii = static_cast<double>(i);
    return std::lgamma(nn + 1) - std::lgamma(ii + 1) - std::lgamma(nn - ii + 1) -
           nn * std::log(2.0);
  };
  const double top = logterm(k);
  // From i = k down, each term is the one above times i / (n - i + 1).
  double sum = 0, term = 1;
  for (std::int64_t i = k; i >= 0; --i) {
    sum += term;
    if (term < 1e-300) break;
    term *= static_cast<double>(i) / static_cast<double>(n - i + 1);
  }
  return std::min(1.0, 2 * std::exp(top + std::log(sum)));
}

}  // namespace vesk::stats
