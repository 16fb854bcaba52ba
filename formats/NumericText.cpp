// Classification of numeric text, shared by ISCreate and IVCreateConvert,
// and the exact readers and round-trip writer of real numbers.
#include "NumericText.h"

#include <math.h>
#include <string.h>

#include <charconv>
#include <string>
#include <system_error>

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
  LONG start = 0;
  if (text.m_Text[0] == L'+') {
    start = 1;
    // One sign only.
    if (start >= text.m_Length || text.m_Text[start] == L'-' || text.m_Text[start] == L'+') return false;
  }
  std::string narrow;
  if (!NarrowAscii(text.m_Text + start, text.m_Length - start, &narrow)) return false;
  double result = 0.0;
  const char* first = narrow.data();
  const char* last = first + narrow.size();
  std::from_chars_result read = std::from_chars(first, last, result, std::chars_format::general);
  if (read.ec != std::errc() || read.ptr != last) return false;
  *value = result;
  return true;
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
  double result = 0.0;
  std::from_chars_result read =
      std::from_chars(digits.data(), digits.data() + digits.size(), result, std::chars_format::fixed);
  if (read.ec == std::errc::result_out_of_range) return HUGE_VAL;  // no exponent: only too large is possible
  if (read.ec != std::errc()) return 0.0;
  return result;
}

int FormatExactReal(double value, wchar_t* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  // The longest shortest form is "-2.2250738585072014e-308", 24 characters.
  char text[64];
  std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  size_t length = written.ec == std::errc() ? static_cast<size_t>(written.ptr - text) : 0;
  if (length + 1 > size) length = 0;
  for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
  buffer[length] = L'\0';
  return static_cast<int>(length);
}

bool RealTextReadsBack(tagREFString text, double value) {
  double read = 0.0;
  return ReadExactReal(text, &read) && SameReal(read, value);
}
