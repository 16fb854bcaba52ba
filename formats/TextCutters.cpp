// CREFString line and word cutters. They hand out views into the text they
// are called on and move that view forward; no character is copied.
#include <wctype.h>

#include "CharacterSet.h"
#include "NumericText.h"
#include "REFString.h"

namespace {

const wchar_t kCarriageReturn = L'\r';
const wchar_t kLineFeed = L'\n';
const wchar_t kQuote = L'"';

void Put(CREFString* out, LONG length, const wchar_t* text) {
  if (!out) return;
  out->m_Length = length;
  out->m_Text = text;
}

bool IsLineEnd(wchar_t character) { return character == kCarriageReturn || character == kLineFeed; }

wint_t CodeOf(wchar_t character) { return static_cast<wint_t>(static_cast<uint32_t>(character)); }

bool IsPunctuation(wchar_t character) { return iswpunct(CodeOf(character)) != 0; }

bool IsWordCharacter(wchar_t character) {
  return !iswspace(CodeOf(character)) && (!IsPunctuation(character) || character == L'_');
}

LONG DigitsFrom(const wchar_t* text, LONG length, LONG i) {
  while (i < length && IsDecimalDigit(text[i])) ++i;
  return i;
}

// Length of the number that starts text: an optional "-", digits, then
// optionally "." with digits, then optionally "e" or "E" with a sign and
// digits. 0 when text does not start with a number.
LONG NumberLength(const wchar_t* text, LONG length) {
  LONG i = (length > 0 && text[0] == L'-') ? 1 : 0;
  LONG digits = i;
  i = DigitsFrom(text, length, i);
  if (i == digits) return 0;
  if (i + 1 < length && text[i] == L'.' && IsDecimalDigit(text[i + 1])) i = DigitsFrom(text, length, i + 1);
  if (i + 2 < length && (text[i] == L'e' || text[i] == L'E') && (text[i + 1] == L'+' || text[i + 1] == L'-') &&
      IsDecimalDigit(text[i + 2]))
    i = DigitsFrom(text, length, i + 2);
  return i;
}

// Index of the last separator in text, or -1.
LONG LastIndexOf(const wchar_t* text, LONG length, wchar_t separator) {
  LONG i = length - 1;
  while (i >= 0 && text[i] != separator) --i;
  return i;
}

}  // namespace

// Every cutter reads the view into locals first, so an out argument may be
// this very string; the view's own move is applied last.

LONG CREFString::GetLine(CREFString* out, bool advance, wchar_t separator, bool dropSeparator) {
  if (m_Length <= 0 || !m_Text) return E_FAIL;
  const wchar_t* start = m_Text;
  const LONG length = m_Length;
  LONG line = 0;
  while (line < length && start[line] != separator) ++line;
  const bool found = line < length;
  if (found) ++line;  // the separator belongs to the line
  Put(out, found && dropSeparator ? line - 1 : line, start);
  if (!advance) return line < length ? S_OK : E_FAIL;
  m_Text = start + line;
  m_Length = length - line;
  return m_Length > 0 ? S_OK : S_FALSE;
}

LONG CREFString::GetLineCRLF(CREFString* out, bool withoutLineEnd, bool advance) {
  if (m_Length <= 0 || !m_Text) return E_FAIL;
  const wchar_t* start = m_Text;
  const LONG length = m_Length;
  LONG line = 0;
  while (line < length && !IsLineEnd(start[line])) ++line;
  LONG lineEnd = 0;
  if (line < length) {
    lineEnd = 1;
    // CR LF and LF CR are one line end; CR CR and LF LF are two.
    if (line + 1 < length && IsLineEnd(start[line + 1]) && start[line + 1] != start[line]) lineEnd = 2;
  }
  Put(out, withoutLineEnd ? line : line + lineEnd, start);
  if (!advance) return S_OK;
  m_Text = start + line + lineEnd;
  m_Length = length - line - lineEnd;
  return m_Length > 0 ? S_OK : S_FALSE;
}

LONG CREFString::GetReverseLine(CREFString* out, wchar_t separator, bool advance, bool skipSeparator) {
  if (m_Length <= 0 || !m_Text) return E_FAIL;
  const wchar_t* start = m_Text;
  const LONG length = m_Length;
  const LONG last = LastIndexOf(start, length, separator);
  if (last < 0) return E_FAIL;
  Put(out, last, start);
  if (advance) {
    const LONG tail = skipSeparator ? last + 1 : last;
    m_Text = start + tail;
    m_Length = length - tail;
  }
  return S_OK;
}

LONG CREFString::GetLineRight(CREFString* out, wchar_t separator, bool cut, bool dropSeparator, bool wholeIfNone) {
  if (m_Length <= 0 || !m_Text) return E_FAIL;
  const wchar_t* start = m_Text;
  const LONG length = m_Length;
  const LONG last = LastIndexOf(start, length, separator);
  if (last < 0) {
    if (!wholeIfNone) return E_FAIL;
    Put(out, length, start);
    if (cut) m_Length = 0;  // all of the text was taken
    return S_OK;
  }
  const LONG tail = dropSeparator ? last + 1 : last;
  Put(out, length - tail, start + tail);
  if (cut) {
    m_Text = start;
    m_Length = dropSeparator ? last : last + 1;
  }
  return S_OK;
}

LONG CREFString::Crop(CREFString* out, wchar_t separator, bool cut, bool dropSeparator) {
  return GetLineRight(out, separator, cut, dropSeparator, false);
}

LONG CREFString::GetWord(CREFString* out, bool advance, tagREFString delimiters) {
  if (m_Length <= 0 || !m_Text) return E_FAIL;
  const wchar_t* start = m_Text;
  const LONG length = m_Length;
  LONG word = 0;
  while (word < length && !IsOneOf(start[word], delimiters)) ++word;
  Put(out, word, start);
  if (advance) {
    m_Text = start + word;
    m_Length = length - word;
  }
  return word < length ? word + 1 : 0;
}

LONG CREFString::GetFirstWord(CREFString* out, bool advance) {
  if (m_Length <= 0 || !m_Text) return E_FAIL;
  const wchar_t* start = m_Text;
  const LONG length = m_Length;
  const wchar_t* word = start;
  LONG wordLength = 0;
  LONG taken = 0;
  if (start[0] == kQuote) {
    // Quoted text: out without the quotes; the closing quote is taken too.
    // An unclosed quote runs to the end of the text.
    LONG close = 1;
    while (close < length && start[close] != kQuote) ++close;
    word = start + 1;
    wordLength = close - 1;
    taken = close < length ? close + 1 : length;
  } else if (LONG number = NumberLength(start, length)) {
    wordLength = taken = number;
  } else if (IsPunctuation(start[0]) && start[0] != L'_') {
    wordLength = taken = 1;
  } else {
    while (taken < length && IsWordCharacter(start[taken])) ++taken;
    wordLength = taken;
  }
  if (taken == 0) return E_FAIL;  // white space at the start
  Put(out, wordLength, word);
  if (advance) {
    m_Text = start + taken;
    m_Length = length - taken;
  }
  return S_OK;
}

LONG CREFString::Split(CREFString* head, CREFString* tail, CREFString delimiters, LONG stopAtControl) const {
  const wchar_t* start = m_Text;
  const LONG length = (m_Length > 0 && m_Text) ? m_Length : 0;
  LONG at = length;
  if (delimiters.m_Length > 0 && delimiters.m_Text) {
    for (at = 0; at < length; ++at) {
      if (IsOneOf(start[at], delimiters)) break;
      if (stopAtControl && static_cast<uint32_t>(start[at]) < 32u) break;
    }
  }
  Put(head, at, start);
  Put(tail, length - at, length ? start + at : start);
  return at < length ? S_OK : E_FAIL;
}
