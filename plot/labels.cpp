// placelabels: a waterfall's labels, none over another.
#include <array>

#include "plot/gnuplot.h"

namespace vesk::plot {
namespace {

using namespace waterfallgraph;

// Sets labels greedily in the order of the marks: an earlier label keeps its place, and a later
// one tries other lines until it is free of all those taken or is counted as omitted. Collisions
// are tested on the graph's own scale, while the result is given in data coordinates. Boxes that
// only touch do not overlap.
struct box {
  double left, right, bottom, top;
  bool overlaps(const box& o) const {
    return left < o.right && o.left < right && bottom < o.top && o.bottom < top;
  }
};

}  // namespace

labelling placelabels(std::span<const mark> marks, double x0, double x1, double y0, double y1) {
  labelling l;
  // Written negated so that a NaN bound returns here too; an empty range would divide by zero
  // below.
  if (!(x1 > x0) || !(y1 > y0)) return l;
  const double xscale = graphwidth / (x1 - x0), yscale = graphheight / (y1 - y0);
  std::vector<box> taken;
  // The lines tried, in turn: its own, then one and two lines above and below.
  static constexpr std::array<int, 5> shifts = {0, 1, -1, 2, -2};
  for (const mark& m : marks) {
    const std::string text = shortened(oneline(m.label), labelchars);
    const double x = m.start_s, y = m.freq_hz + m.width_hz / 2;
    const double right = graphleft + (x - x0) * xscale - gap;
    const double width = static_cast<double>(textlength(text)) * charwidth;
    const double middle = graphbottom + (y - y0) * yscale;
    bool placed = false;
    for (int shift : shifts) {
      const double at = middle + shift * lineheight;
      // A shifted label stays within the graph.
      if (shift != 0 &&
          (at - lineheight / 2 < graphbottom || at + lineheight / 2 > graphbottom + graphheight))
        continue;
      const box b{right - width, right, at - lineheight / 2, at + lineheight / 2};
      bool free = true;
      for (const box& t : taken)
        free = free && !b.overlaps(t);
      if (!free) continue;
      taken.push_back(b);
      // Shifts are in graph units, so yscale turns them back into Hz: a lineheight of 12 at a
      // yscale of 0.5 moves y by 24 for one line.
      l.placed.push_back({x, shift == 0 ? y : y + shift * lineheight / yscale, text});
      placed = true;
      break;
    }
    if (!placed) ++l.omitted;
  }
  return l;
}

}  // namespace vesk::plot
