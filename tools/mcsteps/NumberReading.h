// Reading the numbers a user types: in sequence files, on the command line
// and in values loaded from saved files. The rules are the same on every
// architecture: an integer is decimal ("010" is ten, "08" is eight), or
// hexadecimal when it starts with "0x" or "0X", with an optional sign in
// front; a value outside the range asked for is an error, never wrapped or
// clamped. Spaces around the text are ignored.
#pragma once

#include <stdint.h>

#include <string>

namespace mcsteps {

enum class NumberReading {
  kRead,        // the whole text is the number, within range
  kNotNumber,   // the text is not a number of the kind asked for
  kOutOfRange,  // a number of that kind, but outside the range
};

// An integer from min to max.
NumberReading ReadInteger(const std::string& text, int64_t min, int64_t max, int64_t* value);
// A 32-bit signed integer, the range of a LONG parameter.
NumberReading ReadInteger32(const std::string& text, int32_t* value);
// A finite real: decimal with an optional fraction and exponent (what
// strtod reads, without "inf" and "nan"). A number too large for a double
// is out of range.
NumberReading ReadReal(const std::string& text, double* value);

// "from -2147483648 to 2147483647" for the range of an error message.
std::string RangeText(int64_t min, int64_t max);

}  // namespace mcsteps
