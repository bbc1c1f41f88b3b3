// What the measuring commands (check, score, curve, waterfall) share: reading
// number options, the thread count, writing outputs whole, and scoring a
// decode list against a truth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score/score.h"

namespace vesk::cli {

// The value of a number option; throws usageerror naming the option.
double realoption(const std::string& option, const std::string& value);
std::int64_t wholeoption(const std::string& option, const std::string& value);

// --threads: 1 to 1024 when given (not empty), else every core the process
// may use.
int threadoption(const std::string& value);

// Writes `contents` to `path` under a temporary name, renamed when complete;
// throws failure naming the file.
void writeoutput(const std::string& path, const std::string& contents);

// A number in the shortest form that reads back to the same double; "nan" or
// "inf" (with its sign) for those.
std::string shortest(double v);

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
