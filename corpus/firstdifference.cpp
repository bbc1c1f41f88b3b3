#include <nlohmann/json.hpp>

#include "corpus/record.h"

namespace vesk::corpus {
namespace {

using json = nlohmann::ordered_json;

// Lists up to this long (a range, the shard) are shown whole.
constexpr std::size_t shownwhole = 4;

std::optional<difference> compare(const std::string& field, const json& a, const json& b) {
  if (a == b) return std::nullopt;
  if (a.is_array() && b.is_array() && (a.size() > shownwhole || b.size() > shownwhole)) {
    if (a.size() != b.size())
      return difference{field, std::to_string(a.size()) + " entries",
                        std::to_string(b.size()) + " entries"};
    for (std::size_t i = 0; i < a.size(); ++i)
      if (auto d = compare(field + "[" + std::to_string(i) + "]", a[i], b[i])) return d;
  }
  return difference{field, a.dump(), b.dump()};
}

}  // namespace

std::optional<difference> firstdifference(options a, options b) {
  a.shardk = a.shardn = b.shardk = b.shardn = 1;
  // Compared as corpus.json writes them, so every option it records counts.
  const json ja = json::parse(corpusjson(a, "", 0, 0)).at("options");
  const json jb = json::parse(corpusjson(b, "", 0, 0)).at("options");
  for (const auto& [key, value] : ja.items())
    if (auto d = compare(key, value, jb.contains(key) ? jb.at(key) : json()); d) return d;
  // An option recorded only when given, given to the second alone.
  for (const auto& [key, value] : jb.items())
    if (!ja.contains(key)) return difference{key, json().dump(), value.dump()};
  return std::nullopt;
}

}  // namespace vesk::corpus
