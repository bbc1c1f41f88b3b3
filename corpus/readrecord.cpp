/*
 * Reads back a corpus's record: its options through readcorpusjson, then the version and the
 * counts of files and signals.
 */
#include <nlohmann/json.hpp>

#include "corpus/record.h"

namespace vesk::corpus {

record readrecord(const std::string& text, const std::string& name) {
  record r;
  r.opts = readcorpusjson(text, name);
  // readcorpusjson has parsed it already, so it is JSON.
  const nlohmann::json j = nlohmann::json::parse(text);
  // Set ahead of each read, so that the handler can name the field that failed.
  std::string field = "version";
  try {
    r.version = j.at("version").get<std::string>();
    field = "counts.files_here";
    r.fileshere = j.at("counts").at("files_here").get<std::int64_t>();
    field = "counts.signals_here";
    r.signalshere = j.at("counts").at("signals_here").get<std::int64_t>();
  } catch (const nlohmann::json::exception& e) {
    throw badtruth(name + ": field " + field + ": " + e.what());
  }
  return r;
}

}  // namespace vesk::corpus
