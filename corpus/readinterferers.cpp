// readinterferers: interferers.csv read back.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "common/numbers.h"
#include "corpus/corpus.h"

namespace vesk::corpus {
namespace {

constexpr const char* columns[] = {"file",    "kind",  "freq_hz", "width_hz", "drift_hz_per_min",
                                   "start_s", "end_s", "level_db"};

}  // namespace

std::vector<interfererrow> readinterferers(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw badtruth(path + ": cannot open: " + std::strerror(errno));
  std::vector<std::string> f;
  std::int64_t line = 1;
  auto record = [&] {
    try {
      return readcsvrecord(in, f);
    } catch (const badtruth& e) {
      throw badtruth(path + ": line " + std::to_string(line) + ": " + e.what());
    }
  };
  std::string header = interferersheader();
  header.pop_back();  // its LF
  std::string got;
  if (record())
    for (std::size_t c = 0; c < f.size(); ++c)
      got += (c == 0 ? "" : ",") + f[c];
  if (got != header)
    throw badtruth(path + ": line 1 is \"" + got + "\", not \"" + header +
                   "\": not an interferers file");
  std::vector<interfererrow> rows;
  while (++line, record()) {
    if (f.size() == 1 && f[0].empty()) continue;  // a blank line
    if (f.size() != 8)
      throw badtruth(path + ": line " + std::to_string(line) + ": " + std::to_string(f.size()) +
                     " fields, 8 wanted");
    auto number = [&](std::size_t c) {
      const std::optional<double> v = parsereal(f[c]);
      if (!v || !std::isfinite(*v))
        throw badtruth(path + ": line " + std::to_string(line) + ": column " +
                       std::string(columns[c]) + " \"" + f[c] + "\": not a finite number");
      return *v;
    };
    rows.push_back({f[0], f[1], number(2), number(3), number(4), number(5), number(6), number(7)});
  }
  return rows;
}

}  // namespace vesk::corpus
