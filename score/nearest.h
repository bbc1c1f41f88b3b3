// The nearest signal to a decode, found without comparing the decode with
// every signal of its file: a k-d tree over the signals' frequencies and
// starts. Internal to the matching.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "corpus/truth.h"

namespace vesk::score {

// What a decode gives to be matched by: its frequency and start, when it has
// them, and the tolerances (0 or more). With `window`, a signal further than
// a tolerance is no candidate.
struct target {
  std::optional<double> freq_hz, dt_s;
  double df_hz = 0, ddt_s = 0;
  bool window = true;
};

// Signals of one group (one file, or one file and message), each free until
// taken. The distance of a signal to a target is |df| / df_hz + |ddt| / ddt_s
// over the coordinates the target has (a term 0 when its tolerance is 0),
// computed as the matching always has, so that ties fall the same way.
class nearest {
 public:
  // The signals `rows` (indices into `truth`, in increasing order); their
  // frequencies and starts must be finite numbers.
  nearest(std::span<const corpus::truthrow> truth, std::vector<std::size_t> rows);

  // The truth index of the signal nearest to `t` within its window, the
  // lowest index of those equally near; among the free signals only with
  // `freeonly`. None when there is no candidate.
  std::optional<std::size_t> find(const target& t, bool freeonly) const;

  // Marks signal `index` (found by find) as no longer free.
  void take(std::size_t index);

  // Every signal within the window of `t` (free or not), as (truth index,
  // distance) pairs appended to `out` in no particular order.
  void within(const target& t, std::vector<std::pair<std::size_t, double>>& out) const;

 private:
  struct best;
  void summarize(std::size_t lo, std::size_t hi);
  void search(std::size_t lo, std::size_t hi, int depth, const target& t, bool freeonly,
              best& b) const;
  void collect(std::size_t lo, std::size_t hi, const target& t,
               std::vector<std::pair<std::size_t, double>>& out) const;

  // The group's truth indices in increasing order, and the position of each
  // in the tree.
  std::vector<std::size_t> rows_, posof_;
  // Per position p of the tree: its signal (truth index, frequency, start,
  // whether free), and for the subtree of which p is the middle its box and
  // the least truth index of all its signals and of its free ones.
  std::vector<std::size_t> row_;
  std::vector<double> f_, t_;
  std::vector<char> free_;
  std::vector<double> flo_, fhi_, tlo_, thi_;
  std::vector<std::size_t> minall_, minfree_;
};

}  // namespace vesk::score
