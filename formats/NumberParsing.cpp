// The module's own integer and real-number parsers. They read what they can
// and stop quietly at the first character they do not accept.
#include "NumericText.h"
#include "ValueConversion.h"

namespace {

const LONG kMostFractionDigits = 18;

// Upper case of the ASCII letters; every other character is left as it is.
// (The C library's table upper-cases more letters in other locales, but none
// of those is a digit or "A".."F", so the result of a parse is the same.)
uint32_t AsciiUpper(wchar_t character) {
  uint32_t code = static_cast<uint32_t>(character);
  return (code >= 'a' && code <= 'z') ? code - ('a' - 'A') : code;
}

// 10 to the power exponent, by repeated multiplication (exact up to 10^22).
double PowerOfTen(uint32_t exponent) {
  double result = 1.0;
  double factor = 10.0;
  while (exponent) {
    if (exponent & 1u) result *= factor;
    factor *= factor;
    exponent >>= 1;
  }
  return result;
}

}  // namespace

LONG _IS2Integer(CREFString text, int base) {
  if (text.m_Length <= 0 || !text.m_Text) return 0;
  LONG i = 0;
  uint32_t sign = 1;
  wchar_t first = text.m_Text[0];
  if (first == L'-') {
    sign = static_cast<uint32_t>(-1);
    i = 1;
  } else if (first == L'+') {
    i = 1;
  } else if (first == L'#') {
    base = 16;
    i = 1;
  }
  // 32-bit wrap-around arithmetic, done unsigned so that overflow is defined.
  uint32_t value = 0;
  const uint32_t radix = static_cast<uint32_t>(base);
  const bool letters = base >= 11 && base <= 16;
  for (; i < text.m_Length; ++i) {
    uint32_t code = AsciiUpper(text.m_Text[i]);
    uint32_t digit;
    if (code >= '0' && code <= '9') {
      digit = code - '0';
    } else if (letters && code >= 'A' && code <= 'F') {
      digit = code - 'A' + 10;
    } else {
      break;
    }
    value = value * radix + digit;  // a digit at or above the base is taken as it is
  }
  return static_cast<LONG>(sign * value);
}

double _IS2Double(CREFString text) {
  if (text.m_Length <= 0 || !text.m_Text) return 0.0;
  if (text.m_Text[0] == L'#') return static_cast<double>(_IS2Integer(text, 10));

  LONG i = 0;
  double sign = 1.0;
  if (text.m_Text[0] == L'-') {
    sign = -1.0;
    i = 1;
  } else if (text.m_Text[0] == L'+') {
    i = 1;
  }
  if (i >= text.m_Length) return sign * 0.0;

  // The digits are located here and valued together (DecimalTextValue),
  // so that the result is the real they spell however many there are.
  const LONG wholeStart = i;
  LONG wholeEnd = i;
  LONG fractionStart = i;
  LONG fractionDigits = 0;
  bool fractionNonZero = false;
  bool point = false;
  for (; i < text.m_Length; ++i) {
    wchar_t character = text.m_Text[i];
    if (character == L'.') {
      if (point) break;
      point = true;
      wholeEnd = i;
      fractionStart = i + 1;
    } else if (IsDecimalDigit(character)) {
      if (point) {
        ++fractionDigits;
        if (character != L'0') fractionNonZero = true;
        if (fractionDigits >= kMostFractionDigits) {
          ++i;
          break;
        }
      }
    } else {
      break;
    }
  }
  if (!point) wholeEnd = i;

  double result = DecimalTextValue(text.m_Text + wholeStart, wholeEnd - wholeStart, text.m_Text + fractionStart,
                                   point ? fractionDigits : 0);
  result *= sign;

  // Exponent: read only as "e" or "E" directly followed by a sign, and only
  // after a non-zero fraction: 1.5e+3 is 1500, while 1e+3, 1.0e+3 and 1.5e3
  // stop at the "e" and give 1, 1 and 1.5.
  if (i + 1 < text.m_Length && fractionNonZero) {
    wchar_t marker = text.m_Text[i];
    wchar_t exponentSign = text.m_Text[i + 1];
    if ((marker == L'e' || marker == L'E') && (exponentSign == L'+' || exponentSign == L'-')) {
      LONG exponent = _IS2Integer(CREFString(text.m_Length - (i + 1), text.m_Text + i + 1), 10);
      // Beyond 400 every double over- or underflows already.
      uint32_t magnitude = exponent < 0 ? (exponent < -400 ? 400u : static_cast<uint32_t>(-exponent))
                                        : (exponent > 400 ? 400u : static_cast<uint32_t>(exponent));
      if (exponent < 0)
        result /= PowerOfTen(magnitude);
      else
        result *= PowerOfTen(magnitude);
    }
  }
  return result;
}
