// vesk curve --collect: the results of a plan's jobs put together, each
// channel's and receiver's shards counted as one run over the whole corpus
// counts them, and written as vesk curve writes them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>

#include "common/printable.h"
#include "vesk/commands.h"
#include "vesk/curving.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

// The shards of one channel and receiver as one measure: the signals in
// file order (each shard's in its own order), the rest in shard order.
measured joined(std::span<jobresult> parts, double bin) {
  measured m = parts.front().m;
  m.given = {};
  m.files = 0;
  if (m.own) *m.own = {};
  std::vector<std::pair<std::int64_t, const score::outcomes::signalrow*>> signals;
  for (const jobresult& p : parts) {
    for (std::size_t i = 0; i < p.m.given.signals.size(); ++i)
      signals.emplace_back(p.signalfiles[i], &p.m.given.signals[i]);
    const score::outcomes& o = p.m.given;
    m.given.duplicates.insert(m.given.duplicates.end(), o.duplicates.begin(), o.duplicates.end());
    m.given.falses.insert(m.given.falses.end(), o.falses.begin(), o.falses.end());
    m.given.unknownfiles += o.unknownfiles;
    m.files += p.m.files;
    if (m.own) {
      m.own->seconds += p.m.own->seconds;
      m.own->runs += p.m.own->runs;
    }
  }
  std::stable_sort(signals.begin(), signals.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [file, row] : signals)
    m.given.signals.push_back(*row);
  m.signals = m.given.signals.size();
  m.sum = score::summarize(m.given, bin);
  m.points = m.sum.points.size();
  if (m.own) m.own->sum = m.sum;
  return m;
}

}  // namespace

void collect(const curveargs& a, const std::string& plandir) {
  curveplan p = readplan(plandir);
  const curvesetup s = plansetup(p);
  checkcurveoutputs(a);
  // The plan's own files, which are read and must stay as they are.
  const std::filesystem::path dir = p.dir;
  std::vector<std::string> inputs;
  for (const char* name : {"plan.json", "jobs.txt", "slurm.sh"})
    inputs.push_back((dir / name).string());
  for (const planjob& j : p.jobs)
    for (const char* name : {"shard.json", "result.json", "failed.txt"})
      inputs.push_back((dir / "jobs" / std::to_string(j.line) / name).string());
  refuseinput("--csv", a.csv, inputs);
  refuseinput("--png", a.png, inputs);

  std::vector<jobresult> parts;
  std::size_t missing = 0;
  for (const planjob& j : p.jobs) {
    parts.push_back(readjob(p, s, j));
    if (!parts.back().problem.empty()) {
      ++missing;
      std::fprintf(stderr, "vesk curve: %s %s\n", printable(jobname(p, s, j)).c_str(),
                   printable(parts.back().problem).c_str());
    }
  }
  if (missing > 0)
    throw failure(std::to_string(missing) + " of " + std::to_string(p.jobs.size()) +
                  " jobs of the plan in " + p.dir +
                  " have no result, so nothing is written; run their lines of jobs.txt again");

  // In the plan's order: channel, receiver, then the shards of each.
  std::vector<measured> results;
  const auto nshards = static_cast<std::size_t>(p.shards);
  for (std::size_t at = 0; at < parts.size(); at += nshards)
    results.push_back(joined(std::span(parts).subspan(at, nshards), s.bin));

  writecurves(a, s, results);
}

}  // namespace vesk::cli
