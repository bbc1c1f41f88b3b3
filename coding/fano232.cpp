// fano232: Fano sequential decoder for the constraint-length-32, rate-1/2
// convolutional code. It walks the code tree one bit at a time along the
// better-matching branch and, whenever the path metric drops below a moving
// threshold, backs up to try the other branch. All branch metrics are
// computed before the search so that a cycle costs only a few lookups and the
// two parity folds of the expected channel pair.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "coding/coding.h"
#include "common/require.h"

namespace vesk::coding {

namespace {

constexpr int maxnodes = nencoded;

// A size beyond the node arrays or a step of 0 is a caller's bug; stop before
// any access.
// Expected channel pair of the 0 branch out of state `st` (bit 0 clear), first
// polynomial in bit 1. The 1 branch gives the complement, lsym ^ 3, because both
// polynomials tap the newest bit.
int branchsym(std::uint32_t st) {
  return (parity(st & poly1) << 1) | parity(st & poly2);
}

}  // namespace

void fano232(std::span<const std::uint8_t> symbol, int n, const metrictable& mettab, int ndelta,
             int maxcycles, msgbytes& dat, int& ncycles, int& metric, int& ierr) {
  require("fano232", n > ntail && n <= maxnodes, "n outside 32..103: n", n);
  require("fano232", symbol.size() >= static_cast<std::size_t>(2 * n),
          "fewer than 2n soft symbols: size", static_cast<long long>(symbol.size()));
  require("fano232", ndelta > 0, "threshold step not positive: ndelta", ndelta);

  std::array<std::array<std::int32_t, 4>, maxnodes> metrics{};
  std::array<std::array<std::int32_t, 2>, maxnodes> tm{};
  std::array<std::int32_t, maxnodes> ii{};
  std::array<std::uint32_t, maxnodes> nstate{};
  std::array<std::int32_t, maxnodes> gamma{};

  // Table entries are small (the system's lie within +-105), so every path
  // metric stays far inside 32 bits.
  for (int k = 0; k < n; ++k) {
    const auto& s1 = mettab[symbol[2 * k]];
    const auto& s2 = mettab[symbol[2 * k + 1]];
    metrics[k][0] = s1[0] + s2[0];
    metrics[k][1] = s1[0] + s2[1];
    metrics[k][2] = s1[1] + s2[0];
    metrics[k][3] = s1[1] + s2[1];
  }

  // The root is never a tail node: both branches out of state 0 are open.
  if (metrics[0][0] > metrics[0][3]) {
    tm[0] = {metrics[0][0], metrics[0][3]};
  } else {
    tm[0] = {metrics[0][3], metrics[0][0]};
    nstate[0] = 1;
  }

  // The last 31 bits are the known zero tail: there only the 0 branch exists.
  const int tailstart = n - ntail;
  // Capped so that the reported count, budget + 1, stays representable.
  const auto budget = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      static_cast<std::int64_t>(maxcycles) * n, std::numeric_limits<std::int32_t>::min(),
      std::numeric_limits<std::int32_t>::max() - 1));

  // Wide enough that lowering the threshold once per cycle cannot overflow.
  std::int64_t t = 0;
  int np = 0;
  std::int32_t i = 1;
  bool complete = false;
  for (; i <= budget; ++i) {
    const std::int32_t ngamma = gamma[np] + tm[np][ii[np]];
    if (ngamma >= t) {
      // On a first visit tighten the threshold by as many whole steps as keep it
      // at or below the new path metric.
      if (gamma[np] < t + ndelta) t += ndelta * ((ngamma - t) / ndelta);
      gamma[np + 1] = ngamma;
      nstate[np + 1] = nstate[np] << 1;
      ++np;
      if (np == n - 1) {
        complete = true;
        break;
      }
      const int lsym = branchsym(nstate[np]);
      if (np >= tailstart) {
        tm[np][0] = metrics[np][lsym];
      } else {
        const std::int32_t m0 = metrics[np][lsym];
        const std::int32_t m1 = metrics[np][lsym ^ 3];
        if (m0 > m1) {
          tm[np] = {m0, m1};
        } else {
          tm[np] = {m1, m0};
          ++nstate[np];
        }
      }
      ii[np] = 0;
    } else {
      for (;;) {
        if (np == 0 || gamma[np - 1] < t) {
          // Nowhere to back up to: relax the threshold and start again from the
          // better branch here.
          t -= ndelta;
          if (ii[np] != 0) {
            ii[np] = 0;
            nstate[np] ^= 1;
          }
          break;
        }
        --np;
        if (np < tailstart && ii[np] != 1) {
          ii[np] = 1;
          nstate[np] ^= 1;
          break;
        }
      }
    }
  }
  if (!complete) i = budget;

  metric = gamma[np];
  dat.fill(0);
  const int nbytes = (n + 7) / 8;
  for (int j = 1; j < nbytes; ++j)
    dat[j - 1] = static_cast<std::uint8_t>(nstate[8 * j - 1] & 0xffu);
  ncycles = i + 1;
  ierr = i >= budget ? -1 : 0;
}

}  // namespace vesk::coding
