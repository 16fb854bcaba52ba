// CREFString: a borrowed view of wide text with text operations, and the
// cached factories of the most used host components.
#pragma once

#include "Collections.h"
#include "StringsAndVariants.h"

class IDataStream;

class CREFString : public tagREFString {
 public:
  CREFString() { m_Length = 0, m_Text = nullptr; }
  CREFString(LONG length, const wchar_t* text) { m_Length = length, m_Text = text; }
  CREFString(const tagREFString& text) { m_Length = text.m_Length, m_Text = text.m_Text; }
  // Points into the string's buffer without a reference: the caller keeps
  // the string alive while this is used. A null string gives an empty view.
  explicit CREFString(IString* text);
  // The text of a stream that answers IString, borrowed from the stream
  // (which keeps it alive); an empty view for any other stream or null.
  explicit CREFString(IDataStream* stream);
  virtual ~CREFString() {}

  // Compares this text with other, ignoring case (towlower). With prefix
  // non-zero, other must be a prefix of this text. 0 when both lengths are
  // equal, 1 when one is a prefix of the other, E_FAIL otherwise or when a
  // side is empty.
  LONG CompareI(tagREFString other, SHORT prefix) const;

  // Line and word cutters. Each out argument (ignored when null) receives a
  // view into this text; advancing or cutting moves this view, never the
  // characters. E_FAIL where nothing can be taken.

  // The text up to and including the first separator (all of it when there
  // is none); dropSeparator leaves a trailing separator out of out.
  // Advancing: 0, or 1 when nothing is left. Not advancing: 0 when text
  // follows the line, else E_FAIL. Empty text: E_FAIL.
  LONG GetLine(CREFString* out, bool advance, wchar_t separator, bool dropSeparator);
  // The text up to the first CR or LF; CR LF and LF CR are one line end.
  // withoutLineEnd leaves the line end out of out. Results as GetLine when
  // advancing, else 0; empty text: E_FAIL.
  LONG GetLineCRLF(CREFString* out, bool withoutLineEnd, bool advance);
  // The text before the last separator; advancing keeps the tail from the
  // separator on (after it with skipSeparator). E_FAIL when empty or when
  // there is no separator.
  LONG GetReverseLine(CREFString* out, wchar_t separator, bool advance, bool skipSeparator);
  // The tail from the last separator (after it with dropSeparator); cut
  // leaves the head in this view (without the separator with
  // dropSeparator). No separator: the whole text with wholeIfNone (a cut
  // then leaves nothing), else E_FAIL. Empty text: E_FAIL.
  LONG GetLineRight(CREFString* out, wchar_t separator, bool cut, bool dropSeparator, bool wholeIfNone);
  // GetLineRight without the whole-text fallback.
  LONG Crop(CREFString* out, wchar_t separator, bool cut, bool dropSeparator);
  // The text before the first of the delimiter characters; advancing stops
  // at that character. Its index plus 1, 0 when there is none (out is then
  // all of the text), E_FAIL for empty text.
  LONG GetWord(CREFString* out, bool advance, tagREFString delimiters);
  // One token at the very start: a double-quoted text (out without the
  // quotes), a number, a single punctuation character, or a run of
  // characters that are neither white space nor punctuation other than "_".
  // E_FAIL when empty or when no token starts the text.
  LONG GetFirstWord(CREFString* out, bool advance);
  // head: the text before the first delimiter character (or, with
  // stopAtControl non-zero, the first character below 32); tail: from that
  // character on. Not found (always so with no delimiters): E_FAIL, head all
  // of the text and tail empty.
  LONG Split(CREFString* head, CREFString* tail, CREFString delimiters, LONG stopAtControl) const;
  // Index of the first occurrence of text; E_FAIL when absent or when either
  // side is empty.
  LONG Contains(tagREFString text) const;
  // Index of the first character that is one of set; E_FAIL when none or
  // when either side is empty.
  LONG ContainsChar(tagREFString set) const;

  // New host objects with one reference each, or null. The descriptor of
  // each component is looked up once and kept for the life of the module.
  static IString* CreateString();           // "CreatableString"
  static IVariant* CreateVariant();         // "Variant"
  static ISuperCollection* CreateCollection();  // "SuperCollection"
};

#if defined(__arm__)
static_assert(sizeof(CREFString) == 12, "table pointer, then the two words of the view");
#endif
