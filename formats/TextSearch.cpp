// CREFString searches: a text within the view, a character of a set.
#include "REFString.h"

#include "CharacterSet.h"

LONG CREFString::Contains(tagREFString text) const {
  if (m_Length <= 0 || !m_Text || text.m_Length <= 0 || !text.m_Text || text.m_Length > m_Length)
    return E_FAIL;
  // Every start is tried in turn, so a partial match never hides a match
  // that begins inside it.
  for (LONG start = 0; start <= m_Length - text.m_Length; ++start) {
    LONG k = 0;
    while (k < text.m_Length && m_Text[start + k] == text.m_Text[k]) ++k;
    if (k == text.m_Length) return start;
  }
  return E_FAIL;
}

LONG CREFString::ContainsChar(tagREFString set) const {
  if (m_Length <= 0 || !m_Text || set.m_Length <= 0 || !set.m_Text) return E_FAIL;
  for (LONG i = 0; i < m_Length; ++i) {
    if (IsOneOf(m_Text[i], set)) return i;
  }
  return E_FAIL;
}
