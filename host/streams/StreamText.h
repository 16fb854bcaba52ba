// Text conversions shared by the stream files: wide text to and from UTF-8,
// the text of host strings, and the name comparison of folder entries.
#pragma once

#include <string>

#include "ComponentTypes.h"

class IString;

// UTF-8 of wide text. Characters that are not Unicode scalar values
// (surrogates, values above U+10FFFF) become U+FFFD.
std::string Utf8FromWide(const wchar_t* text, size_t length);
std::string Utf8FromWide(const std::wstring& text);
// The same, appended to *out.
void AppendUtf8FromWide(const wchar_t* text, size_t length, std::string* out);

// Wide text of UTF-8. Every byte that does not start a well-formed sequence
// becomes one U+FFFD.
std::wstring WideFromUtf8(const char* text, size_t length);
std::wstring WideFromUtf8(const std::string& text);
// The same, appended to *out.
void AppendWideFromUtf8(const char* text, size_t length, std::wstring* out);

// A copy of the borrowed text; empty for a null or negative view.
std::wstring TextOfRef(tagREFString text);

// The characters of a host string. False for a null string or one that does
// not answer GetText.
bool ReadHostString(IString* string, std::wstring* text);
// The same without a copy: the characters as the string holds them, valid
// while it is neither changed nor released.
bool ViewHostString(IString* string, const wchar_t** text, size_t* length);

// True when both names have the same length and the same characters, with
// ASCII letters compared without regard to case (other characters exactly).
bool SameNameIgnoringAsciiCase(const std::wstring& a, const std::wstring& b);
bool SameNameIgnoringAsciiCase(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength);
// Turns ASCII capital letters into small ones, and nothing else: two names
// are the same to SameNameIgnoringAsciiCase exactly when they fold to the
// same text.
void FoldAsciiLetters(std::wstring* name);

// True for a Unicode scalar value (U+0000..U+10FFFF without surrogates).
// Through uint32_t: wchar_t is signed on x86_64 and unsigned on armhf.
inline bool IsScalarValue(wchar_t c) {
  uint32_t code = static_cast<uint32_t>(c);
  return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}
