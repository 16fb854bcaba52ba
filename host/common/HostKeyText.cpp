// Key text of collection look-ups.
#include "HostKeyText.h"

#include <wctype.h>

#include "InterfaceIds.h"
#include "StringsAndVariants.h"

namespace {

// Copies exactly length characters; a failed GetText, a negative length, a null buffer with
// characters, or an exception while copying gives false.
bool StringText(IString* string, std::wstring* text) {
  const wchar_t* characters = nullptr;
  LONG length = 0;
  if (string->GetText(&characters, &length) < 0 || length < 0) return false;
  if (length > 0 && !characters) return false;
  try {
    text->assign(characters ? characters : L"", static_cast<size_t>(length));
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

bool HostKeyText(IUnknown* key, std::wstring* text) {
  if (!key || !text) return false;
  IString* string = nullptr;
  // A key exposing IString is read directly; only otherwise is it asked for a variant.
  if (key->QueryInterface(IID_IString, reinterpret_cast<void**>(&string)) >= 0 && string) {
    bool read = StringText(string, text);
    string->Release();
    return read;
  }
  IVariant* variant = nullptr;
  if (key->QueryInterface(IID_IVariant, reinterpret_cast<void**>(&variant)) < 0 || !variant) return false;
  bool read = false;
  // A variant holding no string gives false, and the string it hands out is released after the
  // copy.
  if (variant->IsString()) {
    IString* held = nullptr;
    if (variant->get_String(&held) >= 0 && held) {
      read = StringText(held, text);
      held->Release();
    }
  }
  variant->Release();
  return read;
}

// Lowercasing follows the current C locale, so non-ASCII letters match only as far as towlower
// maps them.
bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Through wint_t: wchar_t is signed on x86_64 and unsigned on armhf.
    if (towlower(static_cast<wint_t>(a[i])) != towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}
