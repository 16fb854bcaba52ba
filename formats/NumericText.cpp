// Classification of numeric text, shared by ISCreate and IVCreateConvert,
// and the exact readers and round-trip writer of real numbers.
#include "NumericText.h"

#include <errno.h>
#include <locale.h>
#include <stdint.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {
const LONG kLongestIntegerText = 9;

// The ASCII characters of the text as bytes; false when a character is not
// ASCII or the copy cannot be made.
bool NarrowAscii(const wchar_t* text, LONG length, std::string* out) noexcept {
  try {
    out->clear();
    out->reserve(static_cast<size_t>(length));
    for (LONG i = 0; i < length; ++i) {
      uint32_t code = static_cast<uint32_t>(text[i]);
      if (code == 0 || code > 0x7F) return false;
      out->push_back(static_cast<char>(code));
    }
    return true;
  } catch (...) {
    return false;
  }
}

// The "C" locale, for converting numbers whatever the process locale is
// (its decimal point is always "."). Made once, kept for the life of the
// library; null when it cannot be made.
locale_t CNumericLocale() {
  static const locale_t kLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return kLocale;
}

// strtod in the "C" locale over the whole of text (length characters, a
// zero after them): true with *value when all of it was read and the result
// lies within the range of a double (a subnormal result counts as within),
// or, with acceptOutOfRange, is the infinity or zero that strtod gives for
// one that does not. errno is left as it was.
bool ReadWholeReal(const char* text, size_t length, double* value, bool acceptOutOfRange) {
  locale_t c = CNumericLocale();
  if (!c || length == 0) return false;
  const int savedErrno = errno;
  char* end = nullptr;
  errno = 0;
  double result = strtod_l(text, &end, c);
  const bool outOfRange = errno == ERANGE && (result == 0.0 || isinf(result));
  errno = savedErrno;
  if (end != text + length) return false;
  if (outOfRange && !acceptOutOfRange) return false;
  *value = result;
  return true;
}

// True when the two doubles are the same value bit for bit; NaNs agree when
// their signs do.
bool SameReal(double a, double b) {
  if (isnan(a) || isnan(b)) return isnan(a) && isnan(b) && signbit(a) == signbit(b);
  uint64_t bitsA = 0;
  uint64_t bitsB = 0;
  memcpy(&bitsA, &a, sizeof a);
  memcpy(&bitsB, &b, sizeof b);
  return bitsA == bitsB;
}

// Plain decimal text ([+-] digits [. digits], at least one digit, no
// exponent) of at most 15 significant digits and at most 22 after the
// point, read without strtod: its digits are an integer below 2^53 and the
// power of ten is a double exactly, so one division gives the correctly
// rounded double, the one strtod gives. False for any other text, which
// then goes to strtod.
bool ReadShortDecimal(const wchar_t* text, LONG length, double* value) {
  static const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const LONG kMostSignificant = 15;
  const LONG kMostAfterPoint = 22;
  LONG i = 0;
  bool negative = false;
  if (length > 0 && (text[0] == L'-' || text[0] == L'+')) {
    negative = text[0] == L'-';
    i = 1;
  }
  uint64_t digits = 0;
  LONG significant = 0;
  LONG afterPoint = 0;
  bool point = false;
  bool anyDigit = false;
  for (; i < length; ++i) {
    const uint32_t code = static_cast<uint32_t>(text[i]);
    if (code == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (code < '0' || code > '9') return false;
    anyDigit = true;
    if (point && ++afterPoint > kMostAfterPoint) return false;
    if (digits == 0 && code == '0') continue;  // a leading zero is not significant
    if (++significant > kMostSignificant) return false;
    digits = digits * 10 + (code - '0');
  }
  if (!anyDigit) return false;
  const double magnitude = static_cast<double>(digits) / kPowersOfTen[afterPoint];
  *value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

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

bool ReadExactInteger(tagREFString text, LONG* value) {
  if (text.m_Length <= 0 || !text.m_Text) return false;
  LONG i = 0;
  bool negative = false;
  if (text.m_Text[0] == L'-' || text.m_Text[0] == L'+') {
    negative = text.m_Text[0] == L'-';
    i = 1;
  }
  if (i >= text.m_Length) return false;
  // The magnitude, up to 2147483648 for the negative end of the range.
  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  uint64_t magnitude = 0;
  for (; i < text.m_Length; ++i) {
    if (!IsDecimalDigit(text.m_Text[i])) return false;
    magnitude = magnitude * 10 + (static_cast<uint32_t>(text.m_Text[i]) - '0');
    if (magnitude > limit) return false;
  }
  *value = negative ? static_cast<LONG>(-static_cast<int64_t>(magnitude)) : static_cast<LONG>(magnitude);
  return true;
}

bool ReadExactReal(tagREFString text, double* value) {
  if (text.m_Length <= 0 || !text.m_Text) return false;
  // Most stored reals are short decimals (0, 0.01, -20.5).
  if (ReadShortDecimal(text.m_Text, text.m_Length, value)) return true;
  LONG i = 0;
  if (text.m_Text[0] == L'-' || text.m_Text[0] == L'+') i = 1;
  if (i >= text.m_Length) return false;
  // Only the decimal and named spellings: no blank in front, no second sign,
  // no hexadecimal.
  const uint32_t first = static_cast<uint32_t>(text.m_Text[i]);
  const bool named = first == 'i' || first == 'I' || first == 'n' || first == 'N';
  if (!named && first != '.' && !IsDecimalDigit(text.m_Text[i])) return false;
  for (LONG j = i; j < text.m_Length; ++j) {
    const uint32_t code = static_cast<uint32_t>(text.m_Text[j]);
    if (code == 'x' || code == 'X' || code == 'p' || code == 'P') return false;
  }
  std::string narrow;
  if (!NarrowAscii(text.m_Text, text.m_Length, &narrow)) return false;
  return ReadWholeReal(narrow.c_str(), narrow.size(), value, false);
}

double DecimalTextValue(const wchar_t* whole, LONG wholeLength, const wchar_t* fraction, LONG fractionLength) {
  std::string digits;
  std::string part;
  if (wholeLength > 0 && !NarrowAscii(whole, wholeLength, &digits)) return 0.0;
  if (fractionLength > 0 && !NarrowAscii(fraction, fractionLength, &part)) return 0.0;
  try {
    if (digits.empty()) digits = "0";
    if (!part.empty()) {
      digits.push_back('.');
      digits += part;
    }
  } catch (...) {
    return 0.0;
  }
  // No exponent: out of range can only mean too large, read as infinity.
  double result = 0.0;
  return ReadWholeReal(digits.c_str(), digits.size(), &result, true) ? result : 0.0;
}

int FormatExactReal(double value, wchar_t* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = L'\0';
  locale_t c = CNumericLocale();
  if (!c) return 0;
  // The fewest significant digits (at most 17, which always suffice) whose
  // "%g" text reads back as the same double; "%g" itself chooses between
  // fixed and exponent notation.
  char text[64];
  text[0] = '\0';
  locale_t previous = uselocale(c);
  for (int digits = 1; digits <= 17; ++digits) {
    int length = snprintf(text, sizeof text, "%.*g", digits, value);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text) {
      text[0] = '\0';
      break;
    }
    double read = 0.0;
    if (isnan(value) || isinf(value)) break;
    if (ReadWholeReal(text, static_cast<size_t>(length), &read, true) && SameReal(read, value)) break;
  }
  uselocale(previous);
  size_t length = strlen(text);
  if (length + 1 > size) length = 0;
  for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
  buffer[length] = L'\0';
  return static_cast<int>(length);
}

bool RealTextReadsBack(tagREFString text, double value) {
  double read = 0.0;
  return ReadExactReal(text, &read) && SameReal(read, value);
}
