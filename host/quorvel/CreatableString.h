// CCreatableString: the "CreatableString" component, the host string. It
// answers IString and ICreatableString through one sub-object.
//
// Threads: one string may be read (GetText) on several threads at once; a
// string that is being changed must not be read at the same time.
#pragma once

#include <string>

#include "CObject.h"
#include "StringsAndVariants.h"

class CCreatableString final : public CObject<CCreatableString>, public ICreatableString {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CCreatableString>* InterfaceMap();

  // Slot 3. Never a null text, even when empty; valid until the string is
  // changed or released. Either output may be null when not wanted.
  LONG GetText(const wchar_t** text, LONG* length) override;
  // Slot 4. A copy of text, which may point into this string itself.
  LONG SetText(tagREFString text) override;
  // Slot 5. Appends a copy of text, which may point into this string itself.
  LONG Append(tagREFString text) override;

 private:
  std::wstring m_Text;
};
