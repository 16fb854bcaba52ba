// Which kind of number a text spells, by the one rule that both directions
// of value conversion share: an optional leading "-", then only decimal
// digits with at most one ".". With a "." the text is real; without one it
// is integer only when the whole text (sign included) is at most 9
// characters long, so that it always fits a 32-bit integer. A lone "-" is
// integer text (0) and a lone "." real text (0.0). Empty text and anything
// else is not numeric.
#pragma once

#include "ComponentTypes.h"

enum class NumericTextKind { NotNumeric, Integer, Real };

NumericTextKind ClassifyNumericText(tagREFString text);

// True for "0".."9". Holds for signed and unsigned wchar_t alike.
inline bool IsDecimalDigit(wchar_t character) {
  uint32_t code = static_cast<uint32_t>(character);
  return code >= static_cast<uint32_t>(L'0') && code <= static_cast<uint32_t>(L'9');
}
