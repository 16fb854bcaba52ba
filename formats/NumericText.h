// Which kind of number a text spells, by the one rule that both directions
// of value conversion share: an optional leading "-", then only decimal
// digits with at most one ".". With a "." the text is real; without one it
// is integer only when the whole text (sign included) is at most 9
// characters long, so that it always fits a 32-bit integer. A lone "-" is
// integer text (0) and a lone "." real text (0.0). Empty text and anything
// else is not numeric.
//
// Besides that rule, the exact readers below say whether a whole text spells
// a value of one given kind, and the round-trip writer gives the text that
// reads back as the same real. All of them work in the "C" spelling whatever
// the process locale, with the C library's correctly rounded conversions.
#pragma once

#include <stddef.h>

#include "ComponentTypes.h"

enum class NumericTextKind { NotNumeric, Integer, Real };

NumericTextKind ClassifyNumericText(tagREFString text);

// True when the whole text is a 32-bit integer: an optional "-" or "+" and
// decimal digits, within -2147483648..2147483647. *value is set only then.
bool ReadExactInteger(tagREFString text, LONG* value);

// True when the whole text is a real number: an optional "-" or "+", then
// decimal digits with an optional "." and an optional exponent ("e" or "E",
// optional sign, digits), or "inf", "infinity" or "nan" in any case. Text
// whose magnitude lies outside the range of a double is not read. *value is
// set only then.
bool ReadExactReal(tagREFString text, double* value);

// The value of decimal text without sign or exponent: digits before an
// optional ".", digits after it (either run may be empty). Correctly rounded,
// however many digits; +infinity when it exceeds the range of a double.
double DecimalTextValue(const wchar_t* whole, LONG wholeLength, const wchar_t* fraction, LONG fractionLength);

// The shortest text that reads back (ReadExactReal) as the same double: the
// "%g" form ("C" spelling) with the fewest significant digits, at most 17,
// that does: 0.1, 0.30000000000000004, 1e+300, 5e-324, -0, nan, -inf.
// Writes at most size - 1 characters and a terminating zero; returns the
// number of characters (0 when size is too small).
int FormatExactReal(double value, wchar_t* buffer, size_t size);

// True when text reads back (ReadExactReal) as value itself: the same bits,
// or for a NaN any NaN of the same sign.
bool RealTextReadsBack(tagREFString text, double value);

// True for "0".."9". Holds for signed and unsigned wchar_t alike.
inline bool IsDecimalDigit(wchar_t character) {
  uint32_t code = static_cast<uint32_t>(character);
  return code >= static_cast<uint32_t>(L'0') && code <= static_cast<uint32_t>(L'9');
}
