// otherbands: where a corpus's interferers are, for the noise estimate.
#include <filesystem>

#include "check/check.h"
#include "corpus/corpus.h"

namespace vesk::check {

// Each row's centre and width become two edges, so 1500 Hz with width 100 gives 1450 and 1550.
std::map<std::string, std::vector<spectrum::band>> otherbands(const std::string& folder) {
  std::map<std::string, std::vector<spectrum::band>> out;
  const std::filesystem::path path = std::filesystem::path(folder) / "interferers.csv";
  std::error_code ec;
  // The error-code overload returns false instead of throwing, so an unreadable path also gives an
  // empty map.
  if (!std::filesystem::exists(path, ec)) return out;
  // Rows of zero or negative duration are dropped; a file with no other rows gets no key.
  for (const corpus::interfererrow& r : corpus::readinterferers(path.string()))
    if (r.start_s < r.end_s)
      out[r.file].push_back({r.freq_hz - r.width_hz / 2, r.freq_hz + r.width_hz / 2, r.start_s,
                             r.end_s, r.drift_hz_per_min});
  return out;
}

}  // namespace vesk::check
