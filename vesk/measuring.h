// What the measuring commands (check, score, curve, waterfall) share: reading
// number options, the thread count, and writing outputs whole.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace vesk::cli
