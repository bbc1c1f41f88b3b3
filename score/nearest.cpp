// nearest: a k-d tree of a group's signals for the matching.
#include "score/nearest.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/require.h"

namespace vesk::score {
namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// The middle of positions lo..hi - 1: the node of that subtree.
std::size_t middle(std::size_t lo, std::size_t hi) {
  return lo + (hi - lo) / 2;
}

// Positions lo..hi - 1 of `perm` put in tree order: the middle one splits
// them by frequency (even depths) or start (odd depths).
void arrange(std::vector<std::size_t>& perm, std::size_t lo, std::size_t hi, int depth,
             std::span<const double> f, std::span<const double> t) {
  if (hi - lo < 2) return;
  const std::size_t mid = middle(lo, hi);
  const std::span<const double> key = depth % 2 == 0 ? f : t;
  std::nth_element(perm.begin() + static_cast<std::ptrdiff_t>(lo),
                   perm.begin() + static_cast<std::ptrdiff_t>(mid),
                   perm.begin() + static_cast<std::ptrdiff_t>(hi),
                   [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
  arrange(perm, lo, mid, depth + 1, f, t);
  arrange(perm, mid + 1, hi, depth + 1, f, t);
}

// The distance of a signal at (f, t) to the target, or NaN when it is
// outside the window. The nearest point of a box gives a distance no larger
// than that of any signal in it, as each step (subtraction, absolute value,
// division, sum) rounds monotonically.
double distance(const target& q, double f, double t) {
  double d = 0;
  if (q.freq_hz) {
    const double df = std::abs(*q.freq_hz - f);
    if (q.window && !(df <= q.df_hz)) return std::nan("");
    d += q.df_hz > 0 ? df / q.df_hz : 0;
  }
  if (q.dt_s) {
    const double ddt = std::abs(*q.dt_s - t);
    if (q.window && !(ddt <= q.ddt_s)) return std::nan("");
    d += q.ddt_s > 0 ? ddt / q.ddt_s : 0;
  }
  return d;
}

double clamp(double x, double lo, double hi) {
  return x < lo ? lo : x > hi ? hi : x;
}

}  // namespace

struct nearest::best {
  double d = std::numeric_limits<double>::infinity();
  std::size_t index = none;
};

nearest::nearest(std::span<const corpus::truthrow> truth, std::vector<std::size_t> rows) {
  const std::size_t n = rows.size();
  std::vector<double> f(n), t(n);
  for (std::size_t i = 0; i < n; ++i) {
    const corpus::truthrow& r = truth[rows[i]];
    require("nearest", std::isfinite(r.freq_hz) && std::isfinite(r.dt_s),
            "a signal's frequency or start is not a finite number (truth index)",
            static_cast<long long>(rows[i]));
    f[i] = r.freq_hz;
    t[i] = r.dt_s;
  }
  std::vector<std::size_t> perm(n);
  for (std::size_t i = 0; i < n; ++i)
    perm[i] = i;
  arrange(perm, 0, n, 0, f, t);
  row_.resize(n);
  f_.resize(n);
  t_.resize(n);
  posof_.resize(n);
  for (std::size_t p = 0; p < n; ++p) {
    row_[p] = rows[perm[p]];
    f_[p] = f[perm[p]];
    t_[p] = t[perm[p]];
    posof_[perm[p]] = p;
  }
  rows_ = std::move(rows);
  free_.assign(n, 1);
  flo_.resize(n);
  fhi_.resize(n);
  tlo_.resize(n);
  thi_.resize(n);
  minall_.resize(n);
  minfree_.resize(n);
  summarize(0, n);
}

void nearest::summarize(std::size_t lo, std::size_t hi) {
  if (lo >= hi) return;
  const std::size_t mid = middle(lo, hi);
  summarize(lo, mid);
  summarize(mid + 1, hi);
  flo_[mid] = fhi_[mid] = f_[mid];
  tlo_[mid] = thi_[mid] = t_[mid];
  minall_[mid] = row_[mid];
  minfree_[mid] = free_[mid] != 0 ? row_[mid] : none;
  for (const auto& [a, b] : {std::pair{lo, mid}, std::pair{mid + 1, hi}}) {
    if (a >= b) continue;
    const std::size_t c = middle(a, b);
    flo_[mid] = std::min(flo_[mid], flo_[c]);
    fhi_[mid] = std::max(fhi_[mid], fhi_[c]);
    tlo_[mid] = std::min(tlo_[mid], tlo_[c]);
    thi_[mid] = std::max(thi_[mid], thi_[c]);
    minall_[mid] = std::min(minall_[mid], minall_[c]);
    minfree_[mid] = std::min(minfree_[mid], minfree_[c]);
  }
}

std::optional<std::size_t> nearest::find(const target& t, bool freeonly) const {
  best b;
  search(0, row_.size(), 0, t, freeonly, b);
  if (b.index == none) return std::nullopt;
  return b.index;
}

void nearest::search(std::size_t lo, std::size_t hi, int depth, const target& q, bool freeonly,
                     best& b) const {
  if (lo >= hi) return;
  const std::size_t mid = middle(lo, hi);
  // The whole subtree is passed over when no signal in it can be within the
  // window, nearer than the best so far, or as near with a lower index.
  const std::size_t least = freeonly ? minfree_[mid] : minall_[mid];
  if (least == none) return;
  const double bound = distance(q, q.freq_hz ? clamp(*q.freq_hz, flo_[mid], fhi_[mid]) : 0,
                                q.dt_s ? clamp(*q.dt_s, tlo_[mid], thi_[mid]) : 0);
  if (std::isnan(bound) || bound > b.d || (bound == b.d && least > b.index)) return;
  if (!freeonly || free_[mid] != 0) {
    const double d = distance(q, f_[mid], t_[mid]);
    if (!std::isnan(d) && (d < b.d || (d == b.d && row_[mid] < b.index))) {
      b.d = d;
      b.index = row_[mid];
    }
  }
  // The side of the split the target lies on first.
  const bool byfreq = depth % 2 == 0;
  const std::optional<double>& key = byfreq ? q.freq_hz : q.dt_s;
  const bool leftfirst = !key || *key <= (byfreq ? f_[mid] : t_[mid]);
  if (leftfirst) {
    search(lo, mid, depth + 1, q, freeonly, b);
    search(mid + 1, hi, depth + 1, q, freeonly, b);
  } else {
    search(mid + 1, hi, depth + 1, q, freeonly, b);
    search(lo, mid, depth + 1, q, freeonly, b);
  }
}

void nearest::within(const target& t, std::vector<std::pair<std::size_t, double>>& out) const {
  collect(0, row_.size(), t, out);
}

void nearest::collect(std::size_t lo, std::size_t hi, const target& q,
                      std::vector<std::pair<std::size_t, double>>& out) const {
  if (lo >= hi) return;
  const std::size_t mid = middle(lo, hi);
  // A subtree whose box lies outside the window holds no candidate.
  const double bound = distance(q, q.freq_hz ? clamp(*q.freq_hz, flo_[mid], fhi_[mid]) : 0,
                                q.dt_s ? clamp(*q.dt_s, tlo_[mid], thi_[mid]) : 0);
  if (std::isnan(bound)) return;
  if (const double d = distance(q, f_[mid], t_[mid]); !std::isnan(d))
    out.emplace_back(row_[mid], d);
  collect(lo, mid, q, out);
  collect(mid + 1, hi, q, out);
}

void nearest::take(std::size_t index) {
  const auto at = std::lower_bound(rows_.begin(), rows_.end(), index);
  require("nearest::take", at != rows_.end() && *at == index, "not a signal of the group",
          static_cast<long long>(index));
  const std::size_t p = posof_[static_cast<std::size_t>(at - rows_.begin())];
  free_[p] = 0;
  // The least free index again along the path from the root to p.
  std::vector<std::pair<std::size_t, std::size_t>> path;
  for (std::size_t lo = 0, hi = row_.size();;) {
    path.emplace_back(lo, hi);
    const std::size_t mid = middle(lo, hi);
    if (p == mid) break;
    if (p < mid)
      hi = mid;
    else
      lo = mid + 1;
  }
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const auto [lo, hi] = *it;
    const std::size_t mid = middle(lo, hi);
    std::size_t m = free_[mid] != 0 ? row_[mid] : none;
    if (lo < mid) m = std::min(m, minfree_[middle(lo, mid)]);
    if (mid + 1 < hi) m = std::min(m, minfree_[middle(mid + 1, hi)]);
    minfree_[mid] = m;
  }
}

}  // namespace vesk::score
