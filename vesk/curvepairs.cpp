// comparepairs: every two receivers of a channel, compared.
#include "vesk/curvepairs.h"

#include <nlohmann/json.hpp>

namespace vesk::cli {

// Compares every two receivers of each channel through comparescored, then renders the comparisons
// as terminal text or as JSON lines. Both renderers keep the order in which the pairs were made.
std::vector<pairing> comparepairs(std::span<const receiverscored> results, std::size_t nrec,
                                  double bin) {
  std::vector<pairing> pairs;
  // Steps one channel's group at a time; a trailing group shorter than nrec is left out. With nrec
  // 0 the step would not advance, hence the test.
  for (std::size_t first = 0; nrec > 0 && first + nrec <= results.size(); first += nrec)
    for (std::size_t i = first; i < first + nrec; ++i)
      for (std::size_t j = i + 1; j < first + nrec; ++j)
        pairs.push_back({results[i].channel,
                         comparescored(*results[i].scored, *results[j].scored, bin, curvepairseed,
                                       curvepairalpha, results[i].receiver, results[j].receiver)});
  return pairs;
}

std::string pairstext(std::span<const pairing> pairs) {
  std::string t;
  for (const pairing& p : pairs)
    t += "\n" + p.c.name_b + " (b) against " + p.c.name_a + " (a) on " + p.channel + ":\n" +
         comparetable(p.c);
  return t;
}

std::string pairsjson(std::span<const pairing> pairs) {
  std::string t;
  for (const pairing& p : pairs) {
    std::string c = comparejson(p.c);
    // A newline kept here would split the object over two lines.
    if (!c.empty() && c.back() == '\n') c.pop_back();
    t += "{\"channel\": " + nlohmann::json(p.channel).dump() + ", \"comparison\": " + c + "}\n";
  }
  return t;
}

}  // namespace vesk::cli
