/*
 * Converts an IID to and from 32 hexadecimal digits, taking each of its four 32-bit words from the
 * low byte up.
 */
#include "InterfaceIdText.h"

namespace {

const size_t kBytes = 16;
const wchar_t kDigits[] = L"0123456789ABCDEF";

// The value of one hexadecimal digit, or -1. Compared as code values so that
// the signedness of wchar_t does not matter.
int DigitValue(wchar_t digit) {
  // Example: L'a' is 0x61 and gives 10; a character outside the three ranges gives -1.
  unsigned long code = static_cast<unsigned long>(static_cast<uint32_t>(digit));
  if (code >= L'0' && code <= L'9') return static_cast<int>(code - L'0');
  if (code >= L'A' && code <= L'F') return static_cast<int>(code - L'A' + 10);
  if (code >= L'a' && code <= L'f') return static_cast<int>(code - L'a' + 10);
  return -1;
}

}  // namespace

std::wstring InterfaceIdText(const IID& iid) {
  std::wstring text;
  text.reserve(2 * kBytes);
  for (size_t i = 0; i < kBytes; ++i) {
    // Byte i is byte i%4 of word i/4, counted from the low end: a first word 0x12345678 gives the
    // text "78563412".
    unsigned byte = (iid.m_Words[i / 4] >> (8 * (i % 4))) & 0xFFu;
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0Fu];
  }
  return text;
}

bool InterfaceIdFromText(const std::wstring& text, IID* iid) {
  if (!iid || text.size() != 2 * kBytes) return false;
  IID parsed = {{0, 0, 0, 0}};
  for (size_t i = 0; i < kBytes; ++i) {
    int high = DigitValue(text[2 * i]);
    int low = DigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // Each pair is ORed into a zeroed IID, and *iid is written only after all 32 digits have
    // passed.
    parsed.m_Words[i / 4] |= static_cast<uint32_t>(high * 16 + low) << (8 * (i % 4));
  }
  *iid = parsed;
  return true;
}
