// Reading the values of vesk's options: numbers and the thread count. Each
// throws usageerror naming the option and its value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "audio/audio.h"

namespace vesk::cli {

// A finite number: `text` is the whole of `value`, or the part of it being
// read (one end of "LO:HI"); the error names the whole value.
double realoption(const std::string& option, const std::string& value, std::string_view text);
double realoption(const std::string& option, const std::string& value);

// A whole number, the same way.
std::int64_t wholeoption(const std::string& option, const std::string& value,
                         std::string_view text);
std::int64_t wholeoption(const std::string& option, const std::string& value);

// A whole number from lo to hi, both included.
int countoption(const std::string& option, const std::string& value, int lo, int hi);

// A finite number above 0.
double positiveoption(const std::string& option, const std::string& value);

// --bin: the width of the SNR points, stats::minbin_db to stats::maxbin_db
// (0.001 to 100 dB).
double binoption(const std::string& value);

// --threads: 1 to 1024 when given (not empty), else every core the process
// may use (at most 1024).
int threadoption(const std::string& value);
// The same for `items` pieces of work: no more threads than items, and 1 at
// least.
int threadoption(const std::string& value, std::int64_t items);

// "X" (both ends X) or "LO:HI" with LO <= HI.
std::pair<double, double> rangeoption(const std::string& option, const std::string& value);

// --input-channel: 1 (the left), 2 (the right) or mix (their mean).
audio::input inputchanneloption(const std::string& value);

// --start: a time of day HH:MM:SS (or HH:MM), seconds since 00:00.
int startoption(const std::string& value);

}  // namespace vesk::cli
