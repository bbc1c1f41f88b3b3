// What a corpus.json records of the folder it lies in, beyond the options:
// the version of the program that made it and the counts of what the folder
// holds; and how the options of two corpora differ, for putting the shards
// of one corpus together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corpus/corpus.h"

namespace vesk::corpus {

struct record {
  options opts;
  std::string version;
  std::int64_t fileshere = 0;    // files complete in the folder
  std::int64_t signalshere = 0;  // their signals
};

// Reads a corpus.json (its options as readcorpusjson reads them); throws
// badtruth naming the file and the field when it cannot be read.
record readrecord(const std::string& text, const std::string& name);

// The first option in which two corpora's options differ, the shard aside:
// its name in corpus.json and each value as corpus.json writes it; none when
// they are shards of one corpus. A list of more than a few entries (the
// messages) is compared entry by entry and named with the entry's place,
// "messages[3]", or by its length when the lengths differ.
struct difference {
  std::string field, first, second;
};
std::optional<difference> firstdifference(options a, options b);

}  // namespace vesk::corpus
