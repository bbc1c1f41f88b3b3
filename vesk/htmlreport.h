// What the reports of --html FILE (vesk score, compare and curve) show: the
// run's facts so that it can be made again, the tables, the curves, the
// comparisons with their verdicts, and the strongest missed signals and
// the false decodes, each with a small waterfall of its sample file.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "plot/plot.h"
#include "report/report.h"
#include "vesk/comparing.h"

namespace vesk::cli {

// The most missed signals a report shows of one receiver (the strongest)
// and the most false decodes (it says how many there are).
inline constexpr std::size_t reportmisses = 6;
inline constexpr std::size_t reportfalses = 16;

// The facts of the run: the command line (shell-quoted, as it can be typed
// again), vesk's version, then `more`.
void runfacts(report::page& p, std::vector<std::pair<std::string, std::string>> more);

// The seed of the corpus whose truth is at `truthpath`, from the
// corpus.json beside it, as words ("3"), or why there is none.
std::string corpusseed(const std::string& truthpath);

// A summary's table, with the columns of vesk score --csv (`measured`: and
// the mean measured SNR), and its 50 % point in words.
void summarypart(report::page& p, const score::summary& s, bool measured);

// A comparison's table, its receivers' fitted 50 % points and their
// difference, and the verdict.
void comparisonpart(report::page& p, const comparison& c);

// The decode-rate curves drawn across the page. Throws failure when they
// cannot be drawn.
void curvesfigure(report::page& p, const std::string& title, std::span<const plot::series> curves,
                  const std::string& caption);

// Receiver `who`'s strongest missed signals and false decodes of `sc`, each
// with a waterfall of its file from `folder` (said when it cannot be read).
void casespart(report::page& p, const std::string& who, const scoring& sc,
               const std::string& folder);

// Writes the page to `path` under a temporary name, renamed when complete.
void writereport(const std::string& path, const report::page& p);

}  // namespace vesk::cli
