// summarize: a matching's outcomes, and outcomes counted into the points of
// the curve.
#include <unordered_map>

#include "score/nearest.h"
#include "score/score.h"

namespace vesk::score {
namespace {

// A file's signals as a false decode there is counted: at the level of the
// first when they all fall in one bin, else by the signal nearest in
// frequency.
struct filesignals {
  std::vector<std::size_t> rows;
  bool onebin = true;
  std::optional<nearest> byfreq;
};

}  // namespace

outcomes outcomesof(std::span<const corpus::truthrow> truth, std::span<const decode> decodes,
                    const matching& m, double bin_db) {
  outcomes o;
  for (std::size_t i = 0; i < truth.size(); ++i)
    o.signals.push_back({truth[i].snr_db, m.hits[i] > 0, std::nullopt});
  for (const auto& [d, i] : m.duplicates)
    o.duplicates.push_back(truth[i].snr_db);

  std::unordered_map<std::string_view, filesignals> byfile;
  for (std::size_t i = 0; i < truth.size(); ++i)
    byfile[truth[i].file].rows.push_back(i);
  for (auto& [file, s] : byfile) {
    const double first = stats::bincentre(truth[s.rows.front()].snr_db, bin_db);
    for (std::size_t i : s.rows)
      s.onebin = s.onebin && stats::bincentre(truth[i].snr_db, bin_db) == first;
  }
  for (std::int64_t d : m.falses) {
    const decode& dec = decodes[static_cast<std::size_t>(d)];
    std::string_view file = dec.file;
    if (const auto slash = file.rfind('/'); slash != std::string_view::npos)
      file.remove_prefix(slash + 1);
    const auto it = byfile.find(file);
    if (it == byfile.end()) {
      o.falses.push_back(std::nullopt);
      continue;
    }
    filesignals& s = it->second;
    std::size_t at = s.rows.front();
    if (!s.onebin && dec.freq_hz) {
      // |df| alone (a tolerance of 1 divides by 1), with no window.
      if (!s.byfreq) s.byfreq.emplace(truth, s.rows);
      at = s.byfreq->find({dec.freq_hz, std::nullopt, 1, 0, false}, false).value();
    }
    o.falses.push_back(truth[at].snr_db);
  }
  o.unknownfiles = static_cast<std::int64_t>(m.unknown.size());
  return o;
}

summary summarize(const outcomes& o, double bin_db) {
  tally t(bin_db);
  for (const outcomes::signalrow& s : o.signals)
    t.signal(s.snr_db, s.decoded, s.measured_db);
  for (double level : o.duplicates)
    t.duplicate(level);
  for (const std::optional<double>& level : o.falses)
    t.falsedecode(level);
  for (std::int64_t k = 0; k < o.unknownfiles; ++k)
    t.unknownfile();
  return t.finish();
}

summary summarize(std::span<const corpus::truthrow> truth, std::span<const decode> decodes,
                  const matching& m, double bin_db) {
  return summarize(outcomesof(truth, decodes, m, bin_db), bin_db);
}

}  // namespace vesk::score
