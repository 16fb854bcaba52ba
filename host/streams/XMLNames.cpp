// Escapes of XML names and text.
#include "XMLNames.h"

#include "StreamText.h"

namespace {

bool InRange(uint32_t c, uint32_t low, uint32_t high) { return c >= low && c <= high; }

// XML 1.0 (fifth edition) NameStartChar, without ":" (namespace prefixes).
bool IsNameStart(uint32_t c) {
  return InRange(c, 'A', 'Z') || InRange(c, 'a', 'z') || c == '_' || InRange(c, 0xC0, 0xD6) ||
         InRange(c, 0xD8, 0xF6) || InRange(c, 0xF8, 0x2FF) || InRange(c, 0x370, 0x37D) ||
         InRange(c, 0x37F, 0x1FFF) || InRange(c, 0x200C, 0x200D) || InRange(c, 0x2070, 0x218F) ||
         InRange(c, 0x2C00, 0x2FEF) || InRange(c, 0x3001, 0xD7FF) || InRange(c, 0xF900, 0xFDCF) ||
         InRange(c, 0xFDF0, 0xFFFD) || InRange(c, 0x10000, 0xEFFFF);
}

// NameChar: NameStartChar plus the characters allowed only after the first place; Escape applies
// this test at positions above 0.
bool IsNameCharacter(uint32_t c) {
  return IsNameStart(c) || c == '-' || c == '.' || InRange(c, '0', '9') || c == 0xB7 ||
         InRange(c, 0x300, 0x36F) || InRange(c, 0x203F, 0x2040);
}

// XML 1.0 Char.
bool IsTextCharacter(uint32_t c) {
  // Leaves out the C0 controls other than tab, line feed and carriage return, the surrogates
  // D800–DFFF, and FFFE and FFFF, so a wchar_t holding a lone surrogate needs an escape.
  return c == 0x9 || c == 0xA || c == 0xD || InRange(c, 0x20, 0xD7FF) || InRange(c, 0xE000, 0xFFFD) ||
         InRange(c, 0x10000, 0x10FFFF);
}

// Writes "_x", then four upper-case hex digits (eight when code is above FFFF), then "_": for 0x28
// the shifts 12, 8, 4 and 0 give "0028", so the result is "_x0028_"; 0x10000 gives "_x00010000_".
void AppendEscape(uint32_t code, std::wstring* out) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  int digits = code > 0xFFFF ? 8 : 4;
  out->append(L"_x");
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out->push_back(kHex[(code >> shift) & 0xF]);
  out->push_back(L'_');
}

template <class Keep>
std::wstring Escape(const std::wstring& text, Keep keep) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    bool underscoreBeforeX = c == '_' && i + 1 < text.size() && text[i + 1] == L'x';
    if (underscoreBeforeX || !keep(c, i)) {
      AppendEscape(c, &out);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Returns -1 for anything that is not a hex digit, which lets EscapeAt refuse the candidate. Both
// letter cases are read, although AppendEscape writes only upper case.
int HexValue(wchar_t c) {
  uint32_t code = static_cast<uint32_t>(c);
  if (code >= '0' && code <= '9') return static_cast<int>(code - '0');
  if (code >= 'A' && code <= 'F') return static_cast<int>(code - 'A' + 10);
  if (code >= 'a' && code <= 'f') return static_cast<int>(code - 'a' + 10);
  return -1;
}

// The escape "_x" + digits hex digits + "_" at text[i], or false.
bool EscapeAt(const std::wstring& text, size_t i, size_t digits, uint32_t* code) {
  // An escape takes digits + 3 characters ("_", "x", the digits, "_"). The size is checked first,
  // which keeps text[i + 2 + digits] in range.
  if (i + digits + 3 > text.size() || text[i] != L'_' || text[i + 1] != L'x' || text[i + 2 + digits] != L'_') {
    return false;
  }
  uint32_t value = 0;
  for (size_t k = 0; k < digits; ++k) {
    int digit = HexValue(text[i + 2 + k]);
    if (digit < 0) return false;
    // With at most eight digits, the value fits in 32 bits.
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  *code = value;
  return true;
}

}  // namespace

namespace {

// ASCII letters, digits, "-", "." and "_": characters that stand in an XML
// name as they are (digits, "-" and "." not first).
bool IsPlainNameCharacter(wchar_t c, size_t position) {
  uint32_t code = static_cast<uint32_t>(c);
  if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || code == '_') return true;
  return position > 0 && ((code >= '0' && code <= '9') || code == '-' || code == '.');
}

}  // namespace

std::string EncodeXMLName(const std::wstring& name) {
  std::string element;
  EncodeXMLNameInto(name.data(), name.size(), &element);
  return element;
}

// The fast path runs only for at most 128 characters and stops at the first one that needs
// escaping. A longer name leaves i at 0 and so always takes the escaping path. An empty name gives
// i == length == 0 and element becomes "".
void EncodeXMLNameInto(const wchar_t* name, size_t length, std::string* element) {
  // Most names are short, plain ASCII without "_x": they are their own
  // element name, byte for byte.
  char plain[128];
  size_t i = 0;
  if (length <= sizeof plain) {
    for (; i < length; ++i) {
      wchar_t c = name[i];
      if (!IsPlainNameCharacter(c, i) || (c == L'_' && i + 1 < length && name[i + 1] == L'x')) break;
      plain[i] = static_cast<char>(c);
    }
  }
  if (i == length) {
    element->assign(plain, length);
    return;
  }
  // Cleared because AppendUtf8FromWide appends.
  element->clear();
  // NameStartChar is required at position 0 and NameChar after it, so "3D" becomes "_x0033_D"
  // while "D3" stays as it is.
  std::wstring escaped = Escape(std::wstring(name, length), [](uint32_t c, size_t position) {
    return position == 0 ? IsNameStart(c) : IsNameCharacter(c);
  });
  AppendUtf8FromWide(escaped.data(), escaped.size(), element);
}

std::wstring DecodeXMLName(const std::string& element) { return UnescapeText(WideFromUtf8(element)); }

// Copies bytes straight into the resized name until it meets a non-ASCII byte (UTF-8 to decode) or
// a "_" (a possible escape).
void DecodeXMLNameInto(const char* element, size_t length, std::wstring* name) {
  // Most names are ASCII without "_": each byte is its character.
  name->resize(length);
  wchar_t* to = &(*name)[0];
  size_t i = 0;
  for (; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(element[i]);
    if (byte >= 0x80 || byte == '_') break;
    to[i] = static_cast<wchar_t>(byte);
  }
  if (i == length) return;
  // Falls back to decoding the whole element from UTF-8, dropping the partial copy.
  name->clear();
  AppendWideFromUtf8(element, length, name);
  if (name->find(L'_') == std::wstring::npos) return;  // no escape in it
  std::wstring decoded = UnescapeText(*name);
  name->swap(decoded);
}

bool NeedsTextEscapes(const std::wstring& text) { return NeedsTextEscapes(text.data(), text.size()); }

bool NeedsTextEscapes(const wchar_t* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (!IsTextCharacter(static_cast<uint32_t>(text[i]))) return true;
  }
  return false;
}

std::wstring EscapeText(const std::wstring& text) {
  return Escape(text, [](uint32_t c, size_t) { return IsTextCharacter(c); });
}

// Tries a four-digit escape before an eight-digit one. "_x0028_" becomes "(" and i moves on by 7
// (2 + 4 + 1). "_x00010000_" fails the four-digit test, because position 6 is "0" and not "_",
// then matches the eight-digit one and moves on by 11. Text such as "_xZZ_" is copied one
// character at a time, unchanged.
std::wstring UnescapeText(const std::wstring& text) {
  if (text.find(L'_') == std::wstring::npos) return text;  // no escape in it
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint32_t code = 0;
    if (EscapeAt(text, i, 4, &code)) {
      out.push_back(static_cast<wchar_t>(code));
      i += 7;
    } else if (EscapeAt(text, i, 8, &code)) {
      out.push_back(static_cast<wchar_t>(code));
      i += 11;
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}
