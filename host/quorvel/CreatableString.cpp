#include "CreatableString.h"

#include <wchar.h>

#include <functional>
#include <new>

#include "HostComponentRegistry.h"

HOST_COMPONENT(L"CreatableString", CCreatableString);

namespace {

LONG CheckText(const tagREFString& text) {
  if (text.m_Length < 0) return E_INVALIDARG;
  if (text.m_Length > 0 && !text.m_Text) return E_POINTER;
  return S_OK;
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

CCreatableString::~CCreatableString() {
  if (m_Data != m_Inline) delete[] m_Data;
}

bool CCreatableString::Reserve(size_t capacity) {
  if (capacity <= m_Capacity) return true;
  if (capacity >= static_cast<size_t>(-1) / sizeof(wchar_t) - 1) return false;
  wchar_t* grown = new (std::nothrow) wchar_t[capacity + 1];
  if (!grown) return false;
  wmemcpy(grown, m_Data, m_Length + 1);
  if (m_Data != m_Inline) delete[] m_Data;
  m_Data = grown;
  m_Capacity = capacity;
  return true;
}

LONG CCreatableString::GetText(const wchar_t** text, LONG* length) {
  if (!text && !length) return E_POINTER;
  if (text) *text = m_Data;
  if (length) *length = static_cast<LONG>(m_Length);
  return S_OK;
}

LONG CCreatableString::SetText(tagREFString text) {
  LONG status = CheckText(text);
  if (status < 0) return status;
  size_t length = static_cast<size_t>(text.m_Length);
  if (length <= m_Capacity) {
    // The text may be this string's own characters: moved, not copied.
    if (length > 0) wmemmove(m_Data, text.m_Text, length);
  } else {
    // Longer than the buffer, so not inside it: the buffer can go first.
    wchar_t* grown = new (std::nothrow) wchar_t[length + 1];
    if (!grown) return E_FAIL;
    wmemcpy(grown, text.m_Text, length);
    if (m_Data != m_Inline) delete[] m_Data;
    m_Data = grown;
    m_Capacity = length;
  }
  m_Length = length;
  m_Data[length] = L'\0';
  return S_OK;
}

LONG CCreatableString::Append(tagREFString text) {
  LONG status = CheckText(text);
  if (status < 0) return status;
  if (text.m_Length == 0) return S_OK;
  size_t added = static_cast<size_t>(text.m_Length);
  size_t length = m_Length + added;
  if (length > m_Capacity) {
    // Appending the string to itself: the text is read from the old buffer,
    // which Reserve frees, so it is located again in the new one.
    std::less_equal<const wchar_t*> notAfter;
    std::less<const wchar_t*> before;
    bool own = notAfter(m_Data, text.m_Text) && before(text.m_Text, m_Data + m_Length);
    size_t offset = own ? static_cast<size_t>(text.m_Text - m_Data) : 0;
    size_t capacity = m_Capacity * 2 > length ? m_Capacity * 2 : length;
    if (!Reserve(capacity)) return E_FAIL;
    if (own) text.m_Text = m_Data + offset;
  }
  // Within the first m_Length characters when the text is the string's own,
  // so the copy does not overlap where it is written.
  wmemmove(m_Data + m_Length, text.m_Text, added);
  m_Length = length;
  m_Data[length] = L'\0';
  return S_OK;
}
