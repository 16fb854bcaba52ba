// Small conversions between host strings and std::wstring for tests.
#pragma once

#include <string>

#include "StringsAndVariants.h"

inline tagREFString RefOf(const wchar_t* text) { return {static_cast<LONG>(wcslen(text)), text}; }

// The text of a host string; "<null>" for a null pointer.
inline std::wstring TextOf(IString* text) {
  if (!text) return L"<null>";
  const wchar_t* characters = nullptr;
  LONG length = 0;
  if (text->GetText(&characters, &length) < 0) return L"<error>";
  return std::wstring(characters, characters + length);
}

// Releases a host string after reading it.
inline std::wstring TakeText(IString* text) {
  std::wstring result = TextOf(text);
  if (text) text->Release();
  return result;
}
