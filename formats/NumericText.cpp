// Classification of numeric text, shared by ISCreate and IVCreateConvert.
#include "NumericText.h"

namespace {
const LONG kLongestIntegerText = 9;
}

NumericTextKind ClassifyNumericText(tagREFString text) {
  if (text.m_Length <= 0 || !text.m_Text) return NumericTextKind::NotNumeric;
  LONG i = text.m_Text[0] == L'-' ? 1 : 0;
  bool point = false;
  for (; i < text.m_Length; ++i) {
    wchar_t character = text.m_Text[i];
    if (character == L'.') {
      if (point) return NumericTextKind::NotNumeric;
      point = true;
    } else if (!IsDecimalDigit(character)) {
      return NumericTextKind::NotNumeric;
    }
  }
  if (point) return NumericTextKind::Real;
  return text.m_Length <= kLongestIntegerText ? NumericTextKind::Integer : NumericTextKind::NotNumeric;
}
