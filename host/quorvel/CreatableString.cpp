#include "CreatableString.h"

#include <functional>

#include "HostComponentRegistry.h"

HOST_COMPONENT(L"CreatableString", CCreatableString);

namespace {

LONG CheckText(const tagREFString& text) {
  if (text.m_Length < 0) return E_INVALIDARG;
  if (text.m_Length > 0 && !text.m_Text) return E_POINTER;
  return S_OK;
}

// True when text points into the characters of own.
bool PointsInto(const std::wstring& own, const wchar_t* text) {
  std::less_equal<const wchar_t*> notAfter;
  std::less<const wchar_t*> before;
  const wchar_t* begin = own.data();
  return notAfter(begin, text) && before(text, begin + own.size());
}

}  // namespace

const InterfaceMapEntry<CCreatableString>* CCreatableString::InterfaceMap() {
  static const InterfaceMapEntry<CCreatableString> kMap[] = {
      INTERFACE_ENTRY(CCreatableString, IString),
      INTERFACE_ENTRY(CCreatableString, ICreatableString),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CCreatableString::GetText(const wchar_t** text, LONG* length) {
  if (!text && !length) return E_POINTER;
  if (text) *text = m_Text.c_str();
  if (length) *length = static_cast<LONG>(m_Text.size());
  return S_OK;
}

LONG CCreatableString::SetText(tagREFString text) {
  LONG status = CheckText(text);
  if (status < 0) return status;
  try {
    // Built aside first: the text may be this string's own characters.
    std::wstring copy(text.m_Length > 0 ? text.m_Text : L"", static_cast<size_t>(text.m_Length));
    m_Text.swap(copy);
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

LONG CCreatableString::Append(tagREFString text) {
  LONG status = CheckText(text);
  if (status < 0) return status;
  if (text.m_Length == 0) return S_OK;
  try {
    if (PointsInto(m_Text, text.m_Text)) {
      // Appending the string to itself: the buffer may move while growing.
      std::wstring copy(text.m_Text, static_cast<size_t>(text.m_Length));
      m_Text.append(copy);
    } else {
      m_Text.append(text.m_Text, static_cast<size_t>(text.m_Length));
    }
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}
