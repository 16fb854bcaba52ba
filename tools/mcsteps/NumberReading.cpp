#include "NumberReading.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>

namespace mcsteps {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsSpace(text[first])) ++first;
  while (last > first && IsSpace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The value of a digit in base 10 or 16, or -1. Compares characters as
// characters, so that it holds whether char is signed or not.
int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

NumberReading ReadInteger(const std::string& input, int64_t min, int64_t max, int64_t* value) {
  std::string text = Trimmed(input);
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int base = 10;
  if (text.size() - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  if (at >= text.size()) return NumberReading::kNotNumber;
  // The magnitude, counted up to just beyond any 64-bit value that could
  // be in range; the digits after that only decide whether it is a number.
  const uint64_t kBeyond = (uint64_t{1} << 63) + 1;
  uint64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    int digit = DigitValue(text[at], base);
    if (digit < 0) return NumberReading::kNotNumber;
    uint64_t step = static_cast<uint64_t>(digit);
    if (magnitude > (kBeyond - step) / static_cast<uint64_t>(base)) magnitude = kBeyond;
    else magnitude = magnitude * static_cast<uint64_t>(base) + step;
  }
  if (magnitude == kBeyond) return NumberReading::kOutOfRange;
  int64_t result = 0;
  if (negative) {
    if (magnitude > (uint64_t{1} << 63)) return NumberReading::kOutOfRange;
    result = magnitude == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return NumberReading::kOutOfRange;
    result = static_cast<int64_t>(magnitude);
  }
  if (result < min || result > max) return NumberReading::kOutOfRange;
  *value = result;
  return NumberReading::kRead;
}

NumberReading ReadInteger32(const std::string& text, int32_t* value) {
  int64_t read = 0;
  NumberReading reading = ReadInteger(text, INT32_MIN, INT32_MAX, &read);
  if (reading == NumberReading::kRead) *value = static_cast<int32_t>(read);
  return reading;
}

NumberReading ReadReal(const std::string& input, double* value) {
  std::string text = Trimmed(input);
  if (text.empty()) return NumberReading::kNotNumber;
  // strtod would also take "inf", "nan" and their spellings: refused here,
  // since no setting of a step is meant to be infinite.
  for (char c : text) {
    if (c == 'i' || c == 'I' || c == 'n' || c == 'N') return NumberReading::kNotNumber;
  }
  char* end = nullptr;
  errno = 0;
  double read = strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return NumberReading::kNotNumber;
  if (!std::isfinite(read)) return NumberReading::kOutOfRange;
  *value = read;
  return NumberReading::kRead;
}

std::string RangeText(int64_t min, int64_t max) {
  return "from " + std::to_string(min) + " to " + std::to_string(max);
}

}  // namespace mcsteps
