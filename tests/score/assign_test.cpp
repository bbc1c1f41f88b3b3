// The assignment's flow against that of the plain method (successive
// shortest paths, every node's arcs gone over in every search), arc by arc,
// on random graphs full of equal costs: the faster search must choose as the
// plain one does, not only reach the same total.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <random>

#include "score/assign.h"

namespace vesk::testing {
namespace {

std::vector<std::int64_t> plainassign(std::span<const std::int64_t> leftcap,
                                      std::span<const std::int64_t> rightcap,
                                      std::span<const score::arc> arcs) {
  struct edge {
    std::size_t to = 0;
    std::int64_t cap = 0;
    double cost = 0;
  };
  const std::size_t nl = leftcap.size(), nr = rightcap.size();
  const std::size_t source = 0, sink = nl + nr + 1, nodes = nl + nr + 2;
  std::vector<edge> e;
  std::vector<std::vector<std::size_t>> out(nodes);
  auto add = [&](std::size_t u, std::size_t v, std::int64_t cap, double cost) {
    out[u].push_back(e.size());
    e.push_back({v, cap, cost});
    out[v].push_back(e.size());
    e.push_back({u, 0, -cost});
  };
  for (std::size_t i = 0; i < nl; ++i)
    add(source, 1 + i, leftcap[i], 0);
  const std::size_t first = e.size();
  for (const score::arc& a : arcs)
    add(1 + a.left, 1 + nl + a.right, std::min(leftcap[a.left], rightcap[a.right]), a.cost);
  for (std::size_t j = 0; j < nr; ++j)
    add(1 + nl + j, sink, rightcap[j], 0);
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<double> potential(nodes, 0), dist(nodes);
  std::vector<std::size_t> via(nodes);
  using entry = std::pair<double, std::size_t>;
  for (;;) {
    std::fill(dist.begin(), dist.end(), inf);
    dist[source] = 0;
    std::priority_queue<entry, std::vector<entry>, std::greater<>> queue;
    queue.emplace(0, source);
    while (!queue.empty()) {
      const auto [d, u] = queue.top();
      queue.pop();
      if (d > dist[u]) continue;
      if (u == sink) break;
      for (std::size_t k : out[u]) {
        if (e[k].cap > 0) {
          const std::size_t w = e[k].to;
          const double reduced = e[k].cost + potential[u] - potential[w];
          const double through = d + (reduced > 0 ? reduced : 0.0);
          if (through < dist[w]) {
            dist[w] = through;
            via[w] = k;
            queue.emplace(through, w);
          }
        }
      }
    }
    if (!(dist[sink] < inf)) break;
    for (std::size_t v = 0; v < nodes; ++v)
      potential[v] += dist[v] < dist[sink] ? dist[v] : dist[sink];
    // The path's edges from the sink back, then as much as its narrowest takes.
    std::vector<std::size_t> path;
    for (std::size_t v = sink; v != source; v = e[via[v] ^ 1].to)
      path.push_back(via[v]);
    std::int64_t narrowest = e[path.front()].cap;
    for (std::size_t k : path)
      narrowest = std::min(narrowest, e[k].cap);
    for (std::size_t k : path) {
      e[k].cap -= narrowest;
      e[k ^ 1].cap += narrowest;
    }
  }
  std::vector<std::int64_t> flow(arcs.size());
  for (std::size_t a = 0; a < arcs.size(); ++a)
    flow[a] = e[first + 2 * a + 1].cap;
  return flow;
}

// Graphs of up to 40 nodes a side, sparse to dense, capacities 0 to 3 (most
// 1), costs on coarse grids (many equal, many 0), as sums of two quotients
// the way the matching makes them (equal sums that round apart), spread, or
// a few units in the last place apart (where the potentials' rounding makes
// unequal costs equally near); now and then an arc twice.
TEST(Assign, ChoosesAsThePlainMethod) {
  const std::uint32_t seed = 99;
  std::mt19937 r(seed);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(r); };
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round);
    const auto nl = static_cast<std::size_t>(1 + pick(40)),
               nr = static_cast<std::size_t>(1 + pick(40));
    const int kind = round % 5;
    auto cap = [&] {
      const int c = pick(10);
      return std::int64_t{c == 0 ? 0 : c < 7 || kind == 0 ? 1 : c - 5};
    };
    std::vector<std::int64_t> leftcap(nl), rightcap(nr);
    for (std::int64_t& c : leftcap)
      c = cap();
    for (std::int64_t& c : rightcap)
      c = cap();
    const int density = 1 + pick(10);
    std::vector<score::arc> arcs;
    for (std::size_t i = 0; i < nl; ++i)
      for (std::size_t j = 0; j < nr; ++j)
        if (pick(10) < density) {
          double cost = 0;
          if (kind == 0) cost = 0.25 * pick(4);
          if (kind == 1) cost = 0.1 * pick(20);
          if (kind == 2)
            cost = std::abs(0.25 * pick(40) - 5) / 10 + std::abs(0.125 * pick(30) - 2) / 2;
          if (kind == 3) cost = std::uniform_real_distribution<double>(0, 2)(r);
          if (kind == 4) {
            cost = 0.1 * pick(6) + 0.3 * pick(3);
            for (int k = pick(3); k > 0; --k)
              cost = std::nextafter(cost, 1e9);
          }
          arcs.push_back({i, j, cost});
          if (pick(30) == 0) arcs.push_back({i, j, cost + 0.25 * pick(2)});
        }
    std::shuffle(arcs.begin(), arcs.end(), r);
    ASSERT_EQ(score::assign(leftcap, rightcap, arcs), plainassign(leftcap, rightcap, arcs));
  }
}

}  // namespace
}  // namespace vesk::testing
