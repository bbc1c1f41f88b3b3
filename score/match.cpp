// match: a receiver's decodes against the signals of the truth.
#include <map>
#include <unordered_set>

#include "common/paths.h"
#include "score/nearest.h"
#include "score/score.h"

namespace vesk::score {

namespace {

std::string_view trimmed(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

matching match(std::span<const corpus::truthrow> truth, std::span<const decode> decodes,
               const std::set<std::string>& corpusfiles, const tolerance& tol) {
  matching m;
  m.hits.assign(truth.size(), 0);
  // The signals by file and message, each group searched by its tree.
  using key = std::pair<std::string_view, std::string_view>;
  std::map<key, std::vector<std::size_t>> rows;
  std::unordered_set<std::string_view> withsignals;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    rows[{truth[i].file, trimmed(truth[i].msgsent)}].push_back(i);
    withsignals.insert(truth[i].file);
  }
  std::map<key, nearest> groups;
  for (auto& [k, v] : rows)
    groups.emplace(k, nearest(truth, std::move(v)));

  for (std::size_t d = 0; d < decodes.size(); ++d) {
    const decode& dec = decodes[d];
    const std::string_view file = basename(dec.file);
    const std::int64_t index = static_cast<std::int64_t>(d);
    if (withsignals.count(file) == 0) {
      if (corpusfiles.count(std::string(file)) != 0)
        m.falses.push_back(index);
      else
        m.unknown.push_back(index);
      continue;
    }
    const auto g = groups.find({file, dec.message});
    if (g == groups.end()) {
      m.falses.push_back(index);
      continue;
    }
    // The nearest signal not yet decoded, else the nearest decoded one.
    const target t{dec.freq_hz, dec.dt_s, tol.df_hz, tol.ddt_s, true};
    if (const auto free = g->second.find(t, true)) {
      ++m.hits[*free];
      g->second.take(*free);
    } else if (const auto done = g->second.find(t, false)) {
      ++m.hits[*done];
      m.duplicates.emplace_back(index, *done);
    } else {
      m.falses.push_back(index);
    }
  }
  return m;
}

}  // namespace vesk::score
