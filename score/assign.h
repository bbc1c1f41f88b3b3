// The assignment of decodes to signals as a flow: most decodes placed, then
// the least total distance. Internal to the matching.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vesk::score {

// A possible pairing of left node `left` with right node `right` at `cost`
// (0 or more).
struct arc {
  std::size_t left = 0, right = 0;
  double cost = 0;
};

// The flow on every arc that places as many units as can be placed, left
// node i giving at most leftcap[i] and right node j taking at most
// rightcap[j], and of all such flows costs the least (a minimum-cost maximum
// flow by successive shortest paths). Equal choices fall by the order of the
// nodes and arcs, never by chance.
std::vector<std::int64_t> assign(std::span<const std::int64_t> leftcap,
                                 std::span<const std::int64_t> rightcap, std::span<const arc> arcs);

}  // namespace vesk::score
