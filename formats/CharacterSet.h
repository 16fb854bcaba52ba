// A set of characters given as a text view.
#pragma once

#include "ComponentTypes.h"

inline bool IsOneOf(wchar_t character, const tagREFString& set) {
  for (LONG k = 0; k < set.m_Length; ++k) {
    if (set.m_Text[k] == character) return true;
  }
  return false;
}
