// XMLGetTAGGED: one element out of XML text, as views into that text.
#include <wctype.h>

#include "ValueConversion.h"

namespace {

bool EndsElementName(wchar_t character) {
  return character == L'>' || character == L' ' || character == L'\r';
}

// Characters that may follow an element's name in its open tag.
bool FollowsElementName(wchar_t character) {
  return character == L'>' || character == L'/' || iswspace(static_cast<wint_t>(static_cast<uint32_t>(character)));
}

bool MatchesAt(const tagREFString& text, LONG at, const tagREFString& pattern) {
  if (at < 0 || pattern.m_Length > text.m_Length - at) return false;
  for (LONG k = 0; k < pattern.m_Length; ++k) {
    if (text.m_Text[at + k] != pattern.m_Text[k]) return false;
  }
  return true;
}

// Start of the first "<name" in text whose name ends there
// (at ">", "/", white space or the end of the text), or -1.
LONG FindOpenTag(const tagREFString& text, const tagREFString& name) {
  for (LONG at = 0; at < text.m_Length; ++at) {
    if (text.m_Text[at] != L'<' || !MatchesAt(text, at + 1, name)) continue;
    LONG after = at + 1 + name.m_Length;
    if (after == text.m_Length || FollowsElementName(text.m_Text[after])) return at;
  }
  return -1;
}

// Start of the first "</name>" in text from `from` on, or -1.
LONG FindCloseTag(const tagREFString& text, LONG from, const tagREFString& name) {
  LONG closeLength = name.m_Length + 3;
  for (LONG at = from; at <= text.m_Length - closeLength; ++at) {
    if (text.m_Text[at] == L'<' && text.m_Text[at + 1] == L'/' && MatchesAt(text, at + 2, name) &&
        text.m_Text[at + 2 + name.m_Length] == L'>')
      return at;
  }
  return -1;
}

void DropTrailing(tagREFString& view, wchar_t character) {
  if (view.m_Length > 0 && view.m_Text[view.m_Length - 1] == character) --view.m_Length;
}

}  // namespace

LONG XMLGetTAGGED(CREFString& text, CREFString& tag, CREFString& attributes, CREFString& content,
                  SHORT consume) {
  // Work on copies: the out views may be the same objects as the inputs.
  const tagREFString source = {text.m_Text ? text.m_Length : 0, text.m_Text};
  tagREFString name = {0, tag.m_Text};
  while (name.m_Length < tag.m_Length && !EndsElementName(tag.m_Text[name.m_Length])) ++name.m_Length;

  content = source;
  LONG open = name.m_Length > 0 && source.m_Length > 0 ? FindOpenTag(source, name) : -1;
  if (open < 0) return E_FAIL;

  // Attributes: from after the name up to the first ">" (or the end).
  LONG attributesStart = open + 1 + name.m_Length;
  LONG greater = attributesStart;
  while (greater < source.m_Length && source.m_Text[greater] != L'>') ++greater;
  tagREFString foundAttributes = {greater - attributesStart, source.m_Text + attributesStart};
  DropTrailing(foundAttributes, L'>');
  DropTrailing(foundAttributes, L'?');
  bool selfClosing = foundAttributes.m_Length > 0 && foundAttributes.m_Text[foundAttributes.m_Length - 1] == L'/';
  DropTrailing(foundAttributes, L'/');

  // Content: up to the close tag. A self-closing element, or one whose
  // close tag never comes, is empty and ends after its ">".
  LONG contentStart = greater < source.m_Length ? greater + 1 : source.m_Length;
  LONG close = (selfClosing || greater >= source.m_Length) ? -1 : FindCloseTag(source, contentStart, name);
  tagREFString foundContent = {0, source.m_Text + contentStart};
  LONG end = contentStart;
  if (close >= 0) {
    foundContent.m_Length = close - contentStart;
    end = close + name.m_Length + 3;
  }

  attributes = foundAttributes;
  content = foundContent;
  if (consume) {
    text.m_Text = source.m_Text + end;
    text.m_Length = source.m_Length - end;
  }
  return S_OK;
}
