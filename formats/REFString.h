// CREFString: a borrowed view of wide text with text operations, and the
// cached factories of the most used host components.
#pragma once

#include "Collections.h"
#include "StringsAndVariants.h"

class CREFString : public tagREFString {
 public:
  CREFString() { m_Length = 0, m_Text = nullptr; }
  CREFString(LONG length, const wchar_t* text) { m_Length = length, m_Text = text; }
  CREFString(const tagREFString& text) { m_Length = text.m_Length, m_Text = text.m_Text; }
  // Points into the string's buffer without a reference: the caller keeps
  // the string alive while this is used. A null string gives an empty view.
  explicit CREFString(IString* text);
  virtual ~CREFString() {}

  // Compares this text with other, ignoring case (towlower). With prefix
  // non-zero, other must be a prefix of this text. 0 when both lengths are
  // equal, 1 when one is a prefix of the other, E_FAIL otherwise or when a
  // side is empty.
  LONG CompareI(tagREFString other, SHORT prefix) const;

  // New host objects with one reference each, or null. The descriptor of
  // each component is looked up once and kept for the life of the module.
  static IString* CreateString();           // "CreatableString"
  static IVariant* CreateVariant();         // "Variant"
  static ISuperCollection* CreateCollection();  // "SuperCollection"
};

#if defined(__arm__)
static_assert(sizeof(CREFString) == 12, "table pointer, then the two words of the view");
#endif
