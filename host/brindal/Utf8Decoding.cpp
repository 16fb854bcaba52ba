// Strict UTF-8 decoding with replacement characters.
#include "Utf8Decoding.h"

#include <stdint.h>

namespace {

const uint32_t kReplacementCharacter = 0xFFFD;

// The number of continuation bytes a lead byte announces, and the smallest
// code such a sequence may carry (anything below is an overlong form); -1
// for a byte that cannot start a sequence.
int ContinuationBytes(uint32_t lead, uint32_t* smallest) {
  if (lead < 0x80) {
    *smallest = 0;
    return 0;
  }
  if (lead >= 0xC0 && lead < 0xE0) {
    *smallest = 0x80;
    return 1;
  }
  if (lead >= 0xE0 && lead < 0xF0) {
    *smallest = 0x800;
    return 2;
  }
  if (lead >= 0xF0 && lead < 0xF8) {
    *smallest = 0x10000;
    return 3;
  }
  return -1;
}

// The code of the sequence starting at bytes[at], or -1 when it is not
// well-formed. *length receives the number of bytes it takes.
int64_t DecodeAt(const std::string& bytes, size_t at, size_t* length) {
  uint32_t lead = static_cast<unsigned char>(bytes[at]);
  uint32_t smallest = 0;
  int extra = ContinuationBytes(lead, &smallest);
  if (extra < 0 || bytes.size() - at <= static_cast<size_t>(extra)) return -1;
  uint32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
  for (int k = 1; k <= extra; ++k) {
    uint32_t next = static_cast<unsigned char>(bytes[at + static_cast<size_t>(k)]);
    if ((next & 0xC0) != 0x80) return -1;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  *length = static_cast<size_t>(extra) + 1;
  return code;
}

}  // namespace

std::wstring WideFromUtf8(const std::string& bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  size_t at = 0;
  while (at < bytes.size()) {
    size_t length = 1;
    int64_t code = DecodeAt(bytes, at, &length);
    if (code < 0) {
      text.push_back(static_cast<wchar_t>(kReplacementCharacter));
      ++at;
      continue;
    }
    text.push_back(static_cast<wchar_t>(code));
    at += length;
  }
  return text;
}
