// match: a receiver's decodes against the signals of the truth.
#include <cmath>
#include <limits>
#include <unordered_map>

#include "score/score.h"

namespace vesk::score {

namespace {

std::string_view basename(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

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
  std::unordered_map<std::string_view, std::vector<std::size_t>> byfile;
  for (std::size_t i = 0; i < truth.size(); ++i)
    byfile[truth[i].file].push_back(i);

  for (std::size_t d = 0; d < decodes.size(); ++d) {
    const decode& dec = decodes[d];
    const std::string_view file = basename(dec.file);
    const auto rows = byfile.find(file);
    const std::int64_t index = static_cast<std::int64_t>(d);
    if (rows == byfile.end()) {
      if (corpusfiles.count(std::string(file)) != 0)
        m.falses.push_back(index);
      else
        m.unknown.push_back(index);
      continue;
    }
    // The nearest signal not yet decoded, else the nearest decoded one.
    double bestfree = std::numeric_limits<double>::infinity(), bestdone = bestfree;
    std::optional<std::size_t> free, done;
    for (std::size_t i : rows->second) {
      const corpus::truthrow& r = truth[i];
      if (trimmed(r.msgsent) != dec.message) continue;
      double distance = 0;
      if (dec.freq_hz) {
        const double df = std::abs(*dec.freq_hz - r.freq_hz);
        if (!(df <= tol.df_hz)) continue;
        distance += tol.df_hz > 0 ? df / tol.df_hz : 0;
      }
      if (dec.dt_s) {
        const double ddt = std::abs(*dec.dt_s - r.dt_s);
        if (!(ddt <= tol.ddt_s)) continue;
        distance += tol.ddt_s > 0 ? ddt / tol.ddt_s : 0;
      }
      double& best = m.hits[i] == 0 ? bestfree : bestdone;
      if (distance < best) {
        best = distance;
        (m.hits[i] == 0 ? free : done) = i;
      }
    }
    if (free)
      ++m.hits[*free];
    else if (done) {
      ++m.hits[*done];
      m.duplicates.emplace_back(index, *done);
    } else {
      m.falses.push_back(index);
    }
  }
  return m;
}

}  // namespace vesk::score
