// CCreatableString: the "CreatableString" component, the host string. It
// answers IString and ICreatableString through one sub-object.
//
// Threads: one string may be read (GetText) on several threads at once; a
// string that is being changed must not be read at the same time.
//
// A text of up to kInlineCharacters characters is kept inside the object, so
// that creating a string with a short text (a number, a name) allocates the
// object alone; a longer one is kept in a buffer of its own.
#pragma once

#include <stddef.h>

#include "CObject.h"
#include "StringsAndVariants.h"

class CCreatableString final : public CObject<CCreatableString>, public ICreatableString {
 public:
  COMPONENT_IUNKNOWN()

  CCreatableString() { m_Inline[0] = L'\0'; }
  ~CCreatableString();
  CCreatableString(const CCreatableString&) = delete;
  CCreatableString& operator=(const CCreatableString&) = delete;

  static const InterfaceMapEntry<CCreatableString>* InterfaceMap();

  // Slot 3. Never a null text, even when empty; valid until the string is
  // changed or released. Either output may be null when not wanted.
  LONG GetText(const wchar_t** text, LONG* length) override;
  // Slot 4. A copy of text, which may point into this string itself.
  LONG SetText(tagREFString text) override;
  // Slot 5. Appends a copy of text, which may point into this string itself.
  LONG Append(tagREFString text) override;

 private:
  static const size_t kInlineCharacters = 15;

  // Makes room for capacity characters (and the terminator), keeping the
  // first m_Length; false (and nothing changed) when out of memory.
  bool Reserve(size_t capacity);

  // The text, m_Length characters and a terminating null: m_Inline or a
  // buffer of m_Capacity + 1 characters allocated with new[].
  wchar_t* m_Data = m_Inline;
  size_t m_Length = 0;
  size_t m_Capacity = kInlineCharacters;
  wchar_t m_Inline[kInlineCharacters + 1];
};
