// UTF-8 and wide text.
#include "StreamText.h"

#include "StringsAndVariants.h"

namespace {

// U+FFFD, the Unicode replacement character, is written for every character that either conversion
// cannot carry.
const uint32_t kReplacement = 0xFFFD;

// Length of the well-formed UTF-8 sequence at text[i], and its code point;
// 0 when the bytes there are not one.
size_t DecodeOne(const unsigned char* text, size_t length, size_t i, uint32_t* code) {
  unsigned lead = text[i];
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  size_t extra;
  uint32_t value;
  uint32_t minimum;
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 only values
  // beyond U+10FFFF; these, and stray continuation bytes 0x80..0xBF, return 0 at once.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // The sequence needs extra bytes after i: with length 5, i 3 and extra 2, only one byte follows,
  // so the cut-off sequence is refused.
  if (length - i <= extra) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    unsigned next = text[i + k];
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms (E0 80 80 decodes to 0, below the minimum 0x800), values above U+10FFFF and
  // UTF-16 surrogates are all refused.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return extra + 1;
}

}  // namespace

void AppendUtf8FromWide(const wchar_t* text, size_t length, std::string* out) {
  if (!text || length == 0) return;
  // Encoded through a buffer on the stack and appended a block at a time.
  char block[512];
  // Flushing once filled passes 508 leaves room for four more bytes, the longest encoding, before
  // each character is written.
  const size_t kRoom = sizeof block - 4;  // a whole character always fits
  size_t filled = 0;
  // Reserves one byte per wide character, the size of all-ASCII text; longer encodings grow the
  // string as blocks are appended.
  if (out->capacity() < out->size() + length) out->reserve(out->size() + length);
  for (size_t i = 0; i < length; ++i) {
    if (filled > kRoom) {
      out->append(block, filled);
      filled = 0;
    }
    // A surrogate, or a value above 0x10FFFF where wchar_t is 32 bits wide, is encoded as U+FFFD
    // (EF BF BD).
    uint32_t code = IsScalarValue(text[i]) ? static_cast<uint32_t>(text[i]) : kReplacement;
    if (code < 0x80) {
      block[filled++] = static_cast<char>(code);
    } else if (code < 0x800) {
      block[filled++] = static_cast<char>(0xC0 | (code >> 6));
      block[filled++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      block[filled++] = static_cast<char>(0xE0 | (code >> 12));
      block[filled++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      block[filled++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // Example: U+1F600 gives F0, then 0x1F600 >> 12 & 0x3F = 0x1F as 9F, then 0x18 as 98, then
      // 0x00 as 80.
      block[filled++] = static_cast<char>(0xF0 | (code >> 18));
      block[filled++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      block[filled++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      block[filled++] = static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  out->append(block, filled);
}

std::string Utf8FromWide(const wchar_t* text, size_t length) {
  std::string out;
  AppendUtf8FromWide(text, length, &out);
  return out;
}

std::string Utf8FromWide(const std::wstring& text) { return Utf8FromWide(text.data(), text.size()); }

void AppendWideFromUtf8(const char* text, size_t length, std::wstring* out) {
  if (!text || length == 0) return;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  // Decoded through a buffer on the stack and appended a block at a time:
  // no per-character growth of the string, and no filling of it first.
  const size_t kBlock = 256;
  wchar_t block[kBlock];
  size_t filled = 0;
  size_t i = 0;
  // UTF-8 never gives more characters than it has bytes, so reserving length more characters
  // covers all the output.
  if (out->capacity() < out->size() + length) out->reserve(out->size() + length);
  while (i < length) {
    if (filled == kBlock) {
      out->append(block, filled);
      filled = 0;
    }
    if (bytes[i] < 0x80) {
      block[filled++] = static_cast<wchar_t>(bytes[i++]);
      continue;
    }
    uint32_t code = 0;
    size_t used = DecodeOne(bytes, length, i, &code);
    // A bad byte yields one U+FFFD and decoding resumes at the very next byte: the bytes C3 41
    // give U+FFFD then 'A'.
    if (used == 0) {
      block[filled++] = static_cast<wchar_t>(kReplacement);
      ++i;
    } else {
      // Each decoded code point, including one above U+FFFF, becomes a single wchar_t; no
      // surrogate pairs are made.
      block[filled++] = static_cast<wchar_t>(code);
      i += used;
    }
  }
  out->append(block, filled);
}

std::wstring WideFromUtf8(const char* text, size_t length) {
  std::wstring out;
  AppendWideFromUtf8(text, length, &out);
  return out;
}

std::wstring WideFromUtf8(const std::string& text) { return WideFromUtf8(text.data(), text.size()); }

std::wstring TextOfRef(tagREFString text) {
  // A zero or negative length gives empty text without reading m_Text.
  if (text.m_Length <= 0 || !text.m_Text) return std::wstring();
  return std::wstring(text.m_Text, static_cast<size_t>(text.m_Length));
}

bool ViewHostString(IString* string, const wchar_t** text, size_t* length) {
  if (!string || !text || !length) return false;
  const wchar_t* characters = nullptr;
  LONG count = 0;
  if (string->GetText(&characters, &count) < 0 || count < 0) return false;
  // A zero count with a null pointer is an empty text, handed out as L"" so callers never see
  // null.
  if (count > 0 && !characters) return false;
  *text = characters ? characters : L"";
  *length = static_cast<size_t>(count);
  return true;
}

bool ReadHostString(IString* string, std::wstring* text) {
  if (!string || !text) return false;
  const wchar_t* characters = nullptr;
  LONG length = 0;
  if (string->GetText(&characters, &length) < 0 || length < 0) return false;
  if (length > 0 && !characters) return false;
  text->assign(characters ? characters : L"", static_cast<size_t>(length));
  return true;
}

namespace {
uint32_t FoldAsciiLetter(wchar_t c) {
  uint32_t x = static_cast<uint32_t>(c);
  // Only 'A'..'Z' are folded; accented capitals and other scripts compare exactly.
  return (x >= 'A' && x <= 'Z') ? x + ('a' - 'A') : x;
}
}  // namespace

bool SameNameIgnoringAsciiCase(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength) {
  if (aLength != bLength) return false;
  // Two empty names are equal; returning here also keeps aLength - 1 from wrapping around below.
  if (aLength == 0) return true;
  // Sibling names mostly differ at their ends ("step1", "step2", ...): the
  // last character first, then the rest, folding only where they differ.
  const size_t last = aLength - 1;
  // For 'Step1' and 'step1' the last characters match; then 'S' and 's' differ raw but fold alike,
  // so the names match.
  if (a[last] != b[last] && FoldAsciiLetter(a[last]) != FoldAsciiLetter(b[last])) return false;
  for (size_t i = 0; i < last; ++i) {
    if (a[i] != b[i] && FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i])) return false;
  }
  return true;
}

bool SameNameIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
  return SameNameIgnoringAsciiCase(a.data(), a.size(), b.data(), b.size());
}

void FoldAsciiLetters(std::wstring* name) {
  // Each character folds on its own to one character, so folded names keep their length and
  // compare with plain equality.
  for (wchar_t& c : *name) c = static_cast<wchar_t>(FoldAsciiLetter(c));
}
