// vesk curve --html: the report of a curve's run.
#pragma once

#include <span>
#include <string>

#include "plot/plot.h"
#include "vesk/curvepairs.h"

namespace vesk::cli {

// One receiver's results on one channel's corpus, in the folder `dir`.
struct curvereceiver {
  std::string channel, receiver;
  std::string about;  // the receiver in words, with its time when it is one's own
  std::string dir;
  const scoring* scored = nullptr;
};

// Writes the report to `path`, held in `out`: the run, the curves (titled `title`, the
// corpora described by `counts`), each receiver's table by channel, the
// comparisons with their verdicts, and each receiver's strongest misses and
// false decodes with their waterfalls. Throws failure.
void writecurvereport(heldoutputs& out, const std::string& path, const std::string& title,
                      const std::string& counts, std::span<const plot::series> curves,
                      std::span<const curvereceiver> receivers, std::span<const pairing> pairs);

}  // namespace vesk::cli
