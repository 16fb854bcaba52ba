// CREFString construction from a host string or a stream, and its
// case-insensitive compare.
#include "REFString.h"

#include <wctype.h>

#include "InterfaceIds.h"
#include "Streams.h"

CREFString::CREFString(IString* text) {
  m_Length = 0;
  m_Text = nullptr;
  if (!text) return;
  const wchar_t* characters = nullptr;
  LONG length = 0;
  // Only a successful GetText replaces the empty view, and its pointer and length are taken as
  // returned, even null or zero.
  if (text->GetText(&characters, &length) >= 0) {
    m_Length = length;
    m_Text = characters;
  }
}

CREFString::CREFString(IDataStream* stream) {
  m_Length = 0;
  m_Text = nullptr;
  if (!stream) return;
  IString* text = nullptr;
  // A failed query or a null answer leaves the empty view set above, so there is no reference to
  // release.
  if (stream->QueryInterface(IID_IString, reinterpret_cast<void**>(&text)) < 0 || !text) return;
  const wchar_t* characters = nullptr;
  LONG length = 0;
  if (text->GetText(&characters, &length) >= 0 && characters && length > 0) {
    m_Length = length;
    m_Text = characters;
  }
  // The stream keeps its text alive; the view borrows it.
  text->Release();
}

LONG CREFString::CompareI(tagREFString other, SHORT prefix) const {
  LONG count;
  if (prefix != 0) {
    // When a prefix is asked for, an other text longer than this one cannot be its prefix.
    if (m_Length < other.m_Length) return E_FAIL;
    count = other.m_Length;
  } else {
    count = m_Length < other.m_Length ? m_Length : other.m_Length;
  }
  // An empty other gives a count of 0, so an empty text on either side fails.
  if (count <= 0 || m_Length <= 0) return E_FAIL;
  for (LONG i = 0; i < count; ++i) {
    if (towlower(static_cast<wint_t>(m_Text[i])) != towlower(static_cast<wint_t>(other.m_Text[i])))
      return E_FAIL;
  }
  // Example: "Hello" against "he" with prefix compares two characters, finds them equal and
  // returns S_FALSE because the lengths differ.
  return m_Length == other.m_Length ? S_OK : S_FALSE;
}
