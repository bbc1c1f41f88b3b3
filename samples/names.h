// The names of sample files: the two rules by which the programs name file k
// (from 1) of a run or corpus of `minutes`-minute periods, both from the start
// minute of its period, (k - 1) x minutes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::samples {

// vesksim's: "000000_HHMM.wav", HH the hours from the run's start (past a day
// still hours), "**" from 100 hours on.
std::string vesksimname(std::int64_t k, std::int32_t minutes);

// A corpus's: "DDDDDD_HHMM.wav", the day, hour and minute of the start; the
// same as vesksim's name for the first day.
std::string corpusname(std::int64_t k, std::int32_t minutes);

// The file number k of a name made by corpusname for `minutes`, if it is one.
std::optional<std::int64_t> corpusnumber(std::string_view name, std::int32_t minutes);

}  // namespace vesk::samples
