// What the measuring commands (check, score, curve, waterfall) share: writing
// outputs whole, and scoring a decode list against a truth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score/score.h"
#include "vesk/options.h"

namespace vesk::cli {

// Writes `contents` to `path` under a temporary name, renamed when complete;
// throws failure naming the file.
void writeoutput(const std::string& path, const std::string& contents);

// A number in the shortest form that reads back to the same double; "nan" or
// "inf" (with its sign) for those.
std::string shortest(double v);

// The matching tolerances of --df and --ddt (each 0 or more); throws
// usageerror naming the option.
score::tolerance tolerances(const std::string& df, const std::string& ddt);

// vesk score's reckoning, which vesk curve shares: the decode list at
// `decodespath` matched to the truth at `truthpath` (the sample files beside
// it count as the corpus's files too) and summarized in points of `bin` dB.
// Throws failure naming a file that cannot be read or is malformed, and the
// line. Defined with vesk score.
struct scoring {
  std::vector<corpus::truthrow> truth;
  std::vector<score::decode> decodes;
  score::matching matched;
  score::summary sum;
};
scoring scorelist(const std::string& truthpath, const std::string& decodespath,
                  const score::tolerance& tol, double bin);

}  // namespace vesk::cli
