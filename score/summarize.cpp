// summarize: a matching counted into the points of the curve.
#include <cmath>
#include <limits>
#include <unordered_map>

#include "score/score.h"

namespace vesk::score {

summary summarize(std::span<const corpus::truthrow> truth, std::span<const decode> decodes,
                  const matching& m, double bin_db) {
  tally t(bin_db);
  for (std::size_t i = 0; i < truth.size(); ++i)
    t.signal(truth[i].snr_db, m.hits[i] > 0);
  for (const auto& [d, i] : m.duplicates)
    t.duplicate(truth[i].snr_db);

  std::unordered_map<std::string_view, std::vector<std::size_t>> byfile;
  for (std::size_t i = 0; i < truth.size(); ++i)
    byfile[truth[i].file].push_back(i);
  for (std::int64_t d : m.falses) {
    const decode& dec = decodes[static_cast<std::size_t>(d)];
    std::string_view file = dec.file;
    if (const auto slash = file.rfind('/'); slash != std::string_view::npos)
      file.remove_prefix(slash + 1);
    const auto rows = byfile.find(file);
    if (rows == byfile.end()) {
      t.falsedecode(std::nullopt);
      continue;
    }
    const double first = stats::bincentre(truth[rows->second.front()].snr_db, bin_db);
    bool onebin = true;
    for (std::size_t i : rows->second)
      onebin = onebin && stats::bincentre(truth[i].snr_db, bin_db) == first;
    std::size_t at = rows->second.front();
    if (!onebin && dec.freq_hz) {
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t i : rows->second)
        if (const double df = std::abs(*dec.freq_hz - truth[i].freq_hz); df < best) {
          best = df;
          at = i;
        }
    }
    t.falsedecode(truth[at].snr_db);
  }
  for (std::size_t k = 0; k < m.unknown.size(); ++k)
    t.unknownfile();
  return t.finish();
}

}  // namespace vesk::score
