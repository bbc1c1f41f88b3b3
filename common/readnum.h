// Free-form number reading, as used for the numeric command-line arguments,
// the pure-tone frequency and the numbers in report words.
//
// Leading blanks are skipped. A value ends at a blank, a comma, a slash or the
// end of the text; whatever follows it is ignored. A comma or slash where the
// value should begin yields no value (the caller's variable keeps what it
// had). An empty text, or any other character, is a read error.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

enum class readstatus {
  value,    // a value was read
  novalue,  // a comma or slash where the value should begin
  error,    // nothing to read, or not a number of the wanted type
};

// An integer: an optional sign and one or more decimal digits. A value outside
// the 32-bit signed range is an error.
readstatus readint(std::string_view text, std::int32_t& value);

// A real: an optional sign, digits with an optional decimal point (at least
// one digit), and an optional exponent (E, e, D or d, an optional sign and
// digits). "NaN", "Inf" and "Infinity" (any case, optionally signed) are
// accepted. The single-precision form rounds the decimal value once, directly
// to single precision.
readstatus readreal(std::string_view text, double& value);
readstatus readreal(std::string_view text, float& value);

}  // namespace vesk
