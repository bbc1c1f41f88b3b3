// vesk make --resume: what of an interrupted corpus in its folder is complete
// and kept, and the folder tidied for the rest to be made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "corpus/corpus.h"

namespace vesk::cli {

// A folder looked at for resuming.
struct resumed {
  std::vector<std::string> others;  // names in it that are not the corpus's own
  std::int64_t kept = 0;            // files complete, from the first in file order
  std::int64_t signals = 0;         // their signals
  std::uintmax_t truthbytes = 0;    // the length of truth.csv that lists exactly them
  bool complete = false;            // every file kept, and the records as a whole run ends
};

// Looks at the locked folder `out` of the corpus of `o` (its files `files`,
// in file order). A file is kept when it and every file before it are in
// place under their names at a sample file's size, and truth.csv lists, after
// its header, exactly the rows of those files in file order, each as its plan
// tells it. With `verify`, each kept file is made again and compared with the
// one in place, its sample bytes and its truth rows; a difference throws
// failure naming the file. Then, unless there are others or the corpus is
// complete, the corpus's temporary files and its sample files past the kept
// ones are removed (truth.csv is left for the caller to cut to truthbytes).
// `record` is corpus.json as a whole run ends it.
resumed resumefolder(const std::filesystem::path& out, const corpus::options& o,
                     const corpus::planner& plan, std::span<const std::int64_t> files, bool verify,
                     const std::string& record);

}  // namespace vesk::cli
