// assign: a minimum-cost maximum flow on a bipartite graph.
#include "score/assign.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <tuple>

#include "common/require.h"

namespace vesk::score {
namespace {

struct edge {
  std::size_t to = 0;
  std::int64_t cap = 0;
  double cost = 0;
};

// One arc into a right node, as the first step of a path meets it.
struct into {
  double cost = 0;
  std::size_t left = 0;  // its node
  std::size_t edge = 0;
};

}  // namespace

// Successive shortest paths, each by Dijkstra on costs made non-negative by
// the potentials (a cost that rounding leaves below zero is taken as zero),
// stopped at the sink. The source and every left node it can still feed
// keep the potential 0 and lie at distance 0: the first step of a path, from
// those left nodes to a right node, is found from each right node's arcs in
// order of cost, not by going over every arc of every such left node. The
// choice among equal paths is that of the plain method: a node is reached
// first by the node taken first (distance, then number), and by that node's
// arcs in their order.
std::vector<std::int64_t> assign(std::span<const std::int64_t> leftcap,
                                 std::span<const std::int64_t> rightcap,
                                 std::span<const arc> arcs) {
  const std::size_t nl = leftcap.size(), nr = rightcap.size();
  // Nodes: the source, the left nodes, the right nodes, the sink.
  const std::size_t source = 0, sink = nl + nr + 1, nodes = nl + nr + 2;
  std::vector<edge> e;
  e.reserve(2 * (nl + arcs.size() + nr));
  std::vector<std::size_t> tail;  // per edge: the node it leaves
  tail.reserve(e.capacity());
  auto add = [&](std::size_t u, std::size_t v, std::int64_t cap, double cost) {
    e.push_back({v, cap, cost});
    tail.push_back(u);
    e.push_back({u, 0, -cost});
    tail.push_back(v);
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
  const std::size_t tosink = e.size();
  for (std::size_t j = 0; j < nr; ++j)
    add(1 + nl + j, sink, rightcap[j], 0);

  // Each node's edges in the order they were added.
  std::vector<std::size_t> start(nodes + 1, 0), out(e.size());
  for (std::size_t k = 0; k < e.size(); ++k)
    ++start[tail[k] + 1];
  for (std::size_t v = 0; v < nodes; ++v)
    start[v + 1] += start[v];
  {
    std::vector<std::size_t> at(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < e.size(); ++k)
      out[at[tail[k]]++] = k;
  }
  // A right node's edges are the reverse arcs, then the one to the sink:
  // of the reverse arcs only those with flow are kept, in their order.
  std::vector<std::vector<std::size_t>> back(nr);
  auto isback = [&](std::size_t k) { return k >= first && k < tosink && k % 2 == 1; };
  // Per right node, the arcs into it by cost, then left node, then order;
  // arcs of a left node the source no longer feeds are dropped for good.
  std::vector<std::vector<into>> intoof(nr);
  for (std::size_t a = 0; a < arcs.size(); ++a)
    intoof[arcs[a].right].push_back({arcs[a].cost, 1 + arcs[a].left, first + 2 * a});
  for (std::vector<into>& v : intoof)
    std::sort(v.begin(), v.end(), [](const into& x, const into& y) {
      return std::tie(x.cost, x.left, x.edge) < std::tie(y.cost, y.left, y.edge);
    });
  std::vector<std::size_t> intostart(nr, 0);

  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<double> potential(nodes, 0), dist(nodes);
  std::vector<std::size_t> via(nodes);
  using entry = std::pair<double, std::size_t>;
  std::vector<entry> heap;
  std::vector<into> run;
  auto fed = [&](std::size_t u) { return e[2 * (u - 1)].cap > 0; };
  for (;;) {
    std::fill(dist.begin(), dist.end(), inf);
    dist[source] = 0;
    for (std::size_t u = 1; u <= nl; ++u)
      if (fed(u)) {
        dist[u] = 0.0 + std::max(0.0, 0.0 + potential[source] - potential[u]);
        via[u] = 2 * (u - 1);
      }
    // The first step: for each right node, of the arcs from fed left nodes
    // the nearest, the first in order of those equally near.
    heap.clear();
    for (std::size_t j = 0; j < nr; ++j) {
      const std::size_t v = 1 + nl + j;
      std::vector<into>& list = intoof[j];
      std::size_t s = intostart[j];
      double best = inf;
      std::size_t bestleft = 0, bestedge = 0;
      run.clear();
      std::size_t k = s;
      for (; k < list.size(); ++k) {
        const into& x = list[k];
        if (!fed(x.left)) continue;
        if (e[x.edge].cap <= 0) {
          run.push_back(x);
          continue;
        }
        const double nd = dist[x.left] + std::max(0.0, x.cost + potential[x.left] - potential[v]);
        if (nd > best) break;
        run.push_back(x);
        if (nd < best || std::tie(x.left, x.edge) < std::tie(bestleft, bestedge)) {
          best = nd;
          bestleft = x.left;
          bestedge = x.edge;
        }
      }
      // The entries passed over, less those of left nodes no longer fed,
      // put back just before the first not looked at.
      std::copy_backward(run.begin(), run.end(), list.begin() + static_cast<std::ptrdiff_t>(k));
      intostart[j] = k - run.size();
      if (best < inf) {
        dist[v] = best;
        via[v] = bestedge;
        heap.emplace_back(best, v);
      }
    }
    std::make_heap(heap.begin(), heap.end(), std::greater<>());
    auto relax = [&](std::size_t k, double d, std::size_t u) {
      const edge& x = e[k];
      if (x.cap <= 0) return;
      const double nd = d + std::max(0.0, x.cost + potential[u] - potential[x.to]);
      if (nd < dist[x.to]) {
        dist[x.to] = nd;
        via[x.to] = k;
        heap.emplace_back(nd, x.to);
        std::push_heap(heap.begin(), heap.end(), std::greater<>());
      }
    };
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      const auto [d, u] = heap.back();
      heap.pop_back();
      if (d > dist[u]) continue;
      if (u == sink) break;  // the shortest path found; the rest is no nearer
      if (u > nl) {
        for (std::size_t k : back[u - 1 - nl])
          relax(k, d, u);
        relax(tosink + 2 * (u - 1 - nl), d, u);
      } else {
        for (std::size_t p = start[u]; p < start[u + 1]; ++p)
          relax(out[p], d, u);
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
    auto flowchanged = [&](std::size_t k, bool had) {
      if (!isback(k) || had == (e[k].cap > 0)) return;
      std::vector<std::size_t>& b = back[tail[k] - 1 - nl];
      const auto at = std::lower_bound(b.begin(), b.end(), k);
      if (had)
        b.erase(at);
      else
        b.insert(at, k);
    };
    for (std::size_t v = sink; v != source; v = e[via[v] ^ 1].to) {
      const std::size_t k = via[v];
      const bool had = e[k].cap > 0, hadback = e[k ^ 1].cap > 0;
      e[k].cap -= push;
      e[k ^ 1].cap += push;
      flowchanged(k, had);
      flowchanged(k ^ 1, hadback);
    }
  }
  std::vector<std::int64_t> flow(arcs.size());
  for (std::size_t a = 0; a < arcs.size(); ++a)
    flow[a] = e[first + 2 * a + 1].cap;
  return flow;
}

}  // namespace vesk::score
