/*
 * Parses decimal number text without locale-dependent library conversions: digits build a 64-bit
 * integer mantissa plus a power-of-ten scale, converted to a double once at the end. NearestLong
 * rounds and clamps a double to the 32-bit range.
 */
#include "NumberText.h"

#include <math.h>
#include <stdint.h>

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Digits past this many are not needed for a double's precision; they only
// scale the value.
const int kSignificantDigits = 18;

}  // namespace

bool ParseNumberText(const wchar_t* text, LONG length, double* value) {
  if (!text || length <= 0 || !value) return false;
  LONG i = 0;
  while (i < length && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';

  uint64_t mantissa = 0;
  int significant = 0;
  long scale = 0;  // power of ten applied to the mantissa
  int digits = 0;
  for (; i < length && IsDigit(text[i]); ++i, ++digits) {
    if (significant < kSignificantDigits) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - L'0');
      // Leading zeros leave the mantissa 0 and are not counted, so "000123" still keeps 18 places;
      // 18 digits always fit below 2^64.
      if (mantissa != 0) ++significant;
    } else {
      // Example: "1234567890123456789" gives mantissa 123456789012345678 and scale 1.
      ++scale;
    }
  }
  if (i < length && text[i] == L'.') {
    for (++i; i < length && IsDigit(text[i]); ++i, ++digits) {
      if (significant < kSignificantDigits) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - L'0');
        if (mantissa != 0) ++significant;
        // Fraction digits past the 18th are dropped without changing scale. Example: "12.50" gives
        // mantissa 1250, scale -2.
        --scale;
      }
    }
  }
  if (digits == 0) return false;

  if (i < length && (text[i] == L'e' || text[i] == L'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < length && (text[i] == L'-' || text[i] == L'+')) negativeExponent = text[i++] == L'-';
    if (i >= length || !IsDigit(text[i])) return false;
    long exponent = 0;
    for (; i < length && IsDigit(text[i]); ++i) {
      // Accumulation stops at 100000 so a long exponent cannot overflow.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - L'0');
    }
    scale += negativeExponent ? -exponent : exponent;
  }
  while (i < length && IsBlank(text[i])) ++i;
  // Anything after the number and trailing blanks, such as "12abc" or a second ".", fails the
  // whole text.
  if (i != length) return false;

  double result = static_cast<double>(mantissa);
  // Dividing by an exact power of ten rounds once, so "0.1" and "12.50" read
  // back as the nearest doubles.
  if (scale < 0) {
    // 10^22 is the largest power of ten a double holds exactly, so only up to that can the
    // division round once.
    result = scale >= -22 ? result / pow(10.0, static_cast<double>(-scale))
                          : result * pow(10.0, static_cast<double>(scale));
  } else if (scale > 0) {
    result *= pow(10.0, static_cast<double>(scale));
  }
  *value = negative ? -result : result;
  return true;
}

LONG NearestLong(double value) {
  if (isnan(value)) return 0;
  double rounded = round(value);
  // Limits are checked on the rounded value: 2147483646.6 rounds to 2147483647 and returns the
  // maximum.
  if (rounded >= 2147483647.0) return 2147483647;
  if (rounded <= -2147483648.0) return static_cast<LONG>(-2147483647 - 1);
  return static_cast<LONG>(rounded);
}
