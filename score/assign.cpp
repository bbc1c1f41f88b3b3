// assign: a minimum-cost maximum flow on a small bipartite graph.
#include "score/assign.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>

#include "common/require.h"

namespace vesk::score {
namespace {

struct edge {
  std::size_t to = 0;
  std::int64_t cap = 0;
  double cost = 0;
};

}  // namespace

std::vector<std::int64_t> assign(std::span<const std::int64_t> leftcap,
                                 std::span<const std::int64_t> rightcap,
                                 std::span<const arc> arcs) {
  const std::size_t nl = leftcap.size(), nr = rightcap.size();
  // Nodes: the source, the left nodes, the right nodes, the sink.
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
  for (const arc& a : arcs) {
    require("assign", a.left < nl && a.right < nr && a.cost >= 0,
            "an arc outside the nodes or of negative cost: left, right",
            static_cast<long long>(a.left), static_cast<long long>(a.right));
    add(1 + a.left, 1 + nl + a.right, std::min(leftcap[a.left], rightcap[a.right]), a.cost);
  }
  for (std::size_t j = 0; j < nr; ++j)
    add(1 + nl + j, sink, rightcap[j], 0);

  // Dijkstra's shortest paths on costs made non-negative by the potentials
  // (a cost that rounding leaves below zero is taken as zero).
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
      if (u == sink) break;  // the shortest path found; the rest is no nearer
      for (std::size_t k : out[u]) {
        const edge& x = e[k];
        if (x.cap <= 0) continue;
        const double nd = d + std::max(0.0, x.cost + potential[u] - potential[x.to]);
        if (nd < dist[x.to]) {
          dist[x.to] = nd;
          via[x.to] = k;
          queue.emplace(nd, x.to);
        }
      }
    }
    if (dist[sink] == inf) break;
    // A node not reached before the sink is as far as the sink at least:
    // raised by the sink's distance, its costs stay non-negative.
    for (std::size_t v = 0; v < nodes; ++v)
      potential[v] += std::min(dist[v], dist[sink]);
    std::int64_t push = std::numeric_limits<std::int64_t>::max();
    for (std::size_t v = sink; v != source; v = e[via[v] ^ 1].to)
      push = std::min(push, e[via[v]].cap);
    for (std::size_t v = sink; v != source; v = e[via[v] ^ 1].to) {
      e[via[v]].cap -= push;
      e[via[v] ^ 1].cap += push;
    }
  }
  std::vector<std::int64_t> flow(arcs.size());
  for (std::size_t a = 0; a < arcs.size(); ++a)
    flow[a] = e[first + 2 * a + 1].cap;
  return flow;
}

}  // namespace vesk::score
