// readinterferers: interferers.csv read back.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/numbers.h"
#include "corpus/corpus.h"

namespace vesk::corpus {
namespace {

// Names for the error messages, in the order of the fields; number's index must match them.
constexpr const char* columns[] = {"file",    "kind",  "freq_hz", "width_hz", "drift_hz_per_min",
                                   "start_s", "end_s", "level_db"};

}  // namespace

// Gives all the rows or throws badtruth with the path and line; no partial list is returned. Lines
// are counted by record, so a line break inside a quoted field does not add one.
std::vector<interfererrow> readinterferers(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw badtruth(path + ": cannot open: " + std::strerror(errno));
  std::string header = interferersheader();
  header.pop_back();  // its LF
  std::vector<std::string> f;
  std::vector<interfererrow> rows;
  for (std::int64_t line = 1;; ++line) {
    const std::string at = path + ": line " + std::to_string(line);
    bool more = false;
    try {
      more = readcsvrecord(in, f);
    } catch (const badtruth& e) {
      throw badtruth(at + ": " + e.what());
    }
    if (line == 1) {
      std::string got;
      // For an empty file more is false and got stays empty, so the file is refused here for its
      // header.
      for (std::size_t c = 0; more && c < f.size(); ++c)
        got += (c == 0 ? "" : ",") + f[c];
      if (got != header)
        throw badtruth(at + " is \"" + got + "\", not \"" + header + "\": not an interferers file");
      continue;
    }
    if (!more) break;
    if (f.size() == 1 && f[0].empty()) continue;  // a blank line
    if (f.size() != std::size(columns))
      throw badtruth(at + ": " + std::to_string(f.size()) + " fields, 8 wanted");
    // Refuses NaN and infinities as well as text that is no number, so the rows hold finite values
    // only.
    auto number = [&](std::size_t c) {
      const std::optional<double> v = parsereal(f[c]);
      if (!v || !std::isfinite(*v))
        throw badtruth(at + ": column " + columns[c] + " \"" + f[c] + "\": not a finite number");
      return *v;
    };
    rows.push_back({f[0], f[1], number(2), number(3), number(4), number(5), number(6), number(7)});
  }
  return rows;
}

}  // namespace vesk::corpus
