// Reading a number out of the text a variant holds, independent of the
// process's locale: optional blanks, an optional sign, decimal digits with at
// most one ".", an optional exponent ("e" or "E", optional sign, digits),
// optional trailing blanks. At least one digit is needed.
#pragma once

#include "ComponentTypes.h"

// True with the value when the whole text is such a number.
bool ParseNumberText(const wchar_t* text, LONG length, double* value);

// The integer nearest to value (halves away from zero), limited to the
// 32-bit range; 0 for NaN.
LONG NearestLong(double value);
