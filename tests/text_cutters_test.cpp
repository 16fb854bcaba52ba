// CREFString line and word cutters, searches, the stream constructor and
// the case-insensitive compare on views that are not terminated. Every view
// handed out must point into the text it came from.
#include <gtest/gtest.h>

#include <string>

#include "CObject.h"
#include "REFString.h"
#include "Streams.h"
#include "TextOf.h"

namespace {

// Copies the viewed characters into an owned string. A length of zero or less gives an empty
// string without reading m_Text, so a view left with a null pointer after a failed cut still
// compares equal to L"".
std::wstring ViewText(const tagREFString& view) {
  return view.m_Length > 0 ? std::wstring(view.m_Text, view.m_Text + view.m_Length) : std::wstring();
}

// True when view lies within text (an empty view may sit at its end).
bool PointsInto(const tagREFString& view, const std::wstring& text) {
  const wchar_t* begin = text.data();
  const wchar_t* end = begin + text.size();
  // The check is on addresses, not characters, so a cut that copied its text would fail it even
  // when the characters match. For "abc", an empty view at data() + 3 passes because 3 + 0 <= 3.
  return view.m_Text >= begin && view.m_Text + view.m_Length <= end;
}

// The view borrows text's buffer without copying, so text must outlive it; in the table loops each
// view points into the case's own c.text.
CREFString ViewOf(const std::wstring& text) { return CREFString(static_cast<LONG>(text.size()), text.data()); }

// ---- GetLine ---------------------------------------------------------------

struct GetLineCase {
  // One GetLine call: the source text, the advance flag, the separator and whether to drop it,
  // then the expected status, the cut line (out) and what the view holds afterwards (left).
  std::wstring text;
  bool advance;
  wchar_t separator;
  bool dropSeparator;
  LONG result;
  std::wstring out;
  std::wstring left;
};

// With advance the view moves past the line: S_OK while text follows, S_FALSE once nothing is left
// (also when the separator was the last character). Without advance the view stays put, and a line
// not followed by more text gives E_FAIL, even "abc;", with out holding the whole text.
TEST(TextCuttersTest, GetLineTakesUpToTheSeparator) {
  const GetLineCase cases[] = {
      {L"a;b;c", true, L';', false, S_OK, L"a;", L"b;c"},
      {L"a;b;c", true, L';', true, S_OK, L"a", L"b;c"},
      {L"abc", true, L';', true, S_FALSE, L"abc", L""},   // nothing left
      {L"abc;", true, L';', true, S_FALSE, L"abc", L""},
      {L";x", true, L';', true, S_OK, L"", L"x"},
      {L"a;b", false, L';', false, S_OK, L"a;", L"a;b"},  // text follows the line
      {L"abc", false, L';', false, E_FAIL, L"abc", L"abc"},
      {L"abc;", false, L';', false, E_FAIL, L"abc;", L"abc;"},
  };
  for (const GetLineCase& c : cases) {
    CREFString text = ViewOf(c.text);
    CREFString out;
    // The wide text is not streamed; its length is enough to tell which case failed.
    EXPECT_EQ(text.GetLine(&out, c.advance, c.separator, c.dropSeparator), c.result) << c.text.size();
    EXPECT_EQ(ViewText(out), c.out);
    EXPECT_EQ(ViewText(text), c.left);
    // Both the line and the rest must lie inside the source buffer, so a cut only narrows views
    // and never copies.
    EXPECT_TRUE(PointsInto(out, c.text));
    EXPECT_TRUE(PointsInto(text, c.text));
  }
}

TEST(TextCuttersTest, GetLineWalksThroughAllLines) {
  std::wstring source = L"one|two||three";
  CREFString text = ViewOf(source);
  CREFString line;
  std::wstring seen;
  LONG result;
  // S_OK means more text follows, and the last line comes with S_FALSE, so the do-while records
  // that line too: "one|two||three" gives [one] S_OK, [two] S_OK, [] S_OK (between the two bars),
  // [three] S_FALSE.
  do {
    result = text.GetLine(&line, true, L'|', true);
    seen += L"[" + ViewText(line) + L"]";
  } while (result == S_OK);
  EXPECT_EQ(result, S_FALSE);
  EXPECT_EQ(seen, L"[one][two][][three]");
  // Once the view is empty every further call fails; a null out pointer fails as well.
  EXPECT_EQ(text.GetLine(&line, true, L'|', true), E_FAIL);  // empty now
  EXPECT_EQ(text.GetLine(nullptr, true, L'|', true), E_FAIL);
}

// ---- GetLineCRLF -----------------------------------------------------------

struct CRLFCase {
  // One GetLineCRLF call: withoutLineEnd leaves the line end out of out; advance moves the view
  // past the line.
  std::wstring text;
  bool withoutLineEnd;
  bool advance;
  LONG result;
  std::wstring out;
  std::wstring left;
};

// A CR LF or LF CR pair is one line end, but two equal characters are two, so the second stays in
// left. Without advance the view is unchanged and a last line with no line end gives S_OK, unlike
// GetLine's E_FAIL.
TEST(TextCuttersTest, GetLineCRLFTreatsCRLFAndLFCRAsOneLineEnd) {
  const CRLFCase cases[] = {
      {L"one\r\ntwo", true, true, S_OK, L"one", L"two"},
      {L"one\r\ntwo", false, true, S_OK, L"one\r\n", L"two"},
      {L"one\n\rtwo", true, true, S_OK, L"one", L"two"},
      {L"one\ntwo", true, true, S_OK, L"one", L"two"},
      {L"one\rtwo", false, true, S_OK, L"one\r", L"two"},
      {L"one\n\ntwo", true, true, S_OK, L"one", L"\ntwo"},  // two line ends
      {L"one\r\rtwo", true, true, S_OK, L"one", L"\rtwo"},
      {L"one", true, true, S_FALSE, L"one", L""},
      {L"one\r\n", true, true, S_FALSE, L"one", L""},
      {L"\r\n", false, true, S_FALSE, L"\r\n", L""},
      {L"one\ntwo", false, false, S_OK, L"one\n", L"one\ntwo"},
      {L"last", false, false, S_OK, L"last", L"last"},
  };
  for (const CRLFCase& c : cases) {
    CREFString text = ViewOf(c.text);
    CREFString out;
    EXPECT_EQ(text.GetLineCRLF(&out, c.withoutLineEnd, c.advance), c.result) << c.text.size();
    EXPECT_EQ(ViewText(out), c.out);
    EXPECT_EQ(ViewText(text), c.left);
    EXPECT_TRUE(PointsInto(out, c.text));
  }
  CREFString empty;
  // A default view is empty; with a null out pointer the call fails.
  EXPECT_EQ(empty.GetLineCRLF(nullptr, true, true), E_FAIL);
}

// ---- GetReverseLine, GetLineRight, Crop ------------------------------------

struct FromRightCase {
  // One cut from the right: move means advance for GetReverseLine and cut for GetLineRight;
  // wholeIfNone is passed only to GetLineRight.
  std::wstring text;
  wchar_t separator;
  bool move;     // advance or cut
  bool dropSeparator;
  bool wholeIfNone;
  LONG result;
  std::wstring out;
  std::wstring left;
};

// out is the text before the last separator. With move the view keeps the part from that separator
// on, without the separator when dropSeparator is set. No separator, or an empty text, gives
// E_FAIL and leaves the view untouched.
TEST(TextCuttersTest, GetReverseLineTakesTheTextBeforeTheLastSeparator) {
  const FromRightCase cases[] = {
      {L"a/b/c", L'/', true, false, false, S_OK, L"a/b", L"/c"},
      {L"a/b/c", L'/', true, true, false, S_OK, L"a/b", L"c"},
      {L"a/b/c", L'/', false, true, false, S_OK, L"a/b", L"a/b/c"},
      {L"/x", L'/', true, true, false, S_OK, L"", L"x"},
      {L"x/", L'/', true, true, false, S_OK, L"x", L""},
      {L"abc", L'/', true, true, false, E_FAIL, L"", L"abc"},
      {L"", L'/', true, true, false, E_FAIL, L"", L""},
  };
  for (const FromRightCase& c : cases) {
    CREFString text = ViewOf(c.text);
    CREFString out;
    // dropSeparator changes only the remaining view: for "a/b/c" out is "a/b" either way, and the
    // view becomes "c" when dropping and "/c" when not.
    EXPECT_EQ(text.GetReverseLine(&out, c.separator, c.move, c.dropSeparator), c.result) << c.text.size();
    EXPECT_EQ(ViewText(out), c.out);
    EXPECT_EQ(ViewText(text), c.left);
    EXPECT_TRUE(PointsInto(text, c.text));
  }
}

// out is the tail from the last separator, without it when dropSeparator is set. With cut the view
// shrinks to the head, keeping the separator when it is not dropped ("dir/sub/"). wholeIfNone
// turns "no separator" into taking the whole text; an empty text fails even then.
TEST(TextCuttersTest, GetLineRightTakesTheTailFromTheLastSeparator) {
  const FromRightCase cases[] = {
      {L"dir/sub/file", L'/', false, false, false, S_OK, L"/file", L"dir/sub/file"},
      {L"dir/sub/file", L'/', false, true, false, S_OK, L"file", L"dir/sub/file"},
      {L"dir/sub/file", L'/', true, true, false, S_OK, L"file", L"dir/sub"},
      {L"dir/sub/file", L'/', true, false, false, S_OK, L"/file", L"dir/sub/"},
      {L"dir/", L'/', true, true, false, S_OK, L"", L"dir"},
      {L"file", L'/', true, true, true, S_OK, L"file", L""},    // whole text taken
      {L"file", L'/', false, true, true, S_OK, L"file", L"file"},
      {L"file", L'/', true, true, false, E_FAIL, L"", L"file"},
      {L"", L'/', true, true, true, E_FAIL, L"", L""},
  };
  for (const FromRightCase& c : cases) {
    CREFString text = ViewOf(c.text);
    CREFString out;
    EXPECT_EQ(text.GetLineRight(&out, c.separator, c.move, c.dropSeparator, c.wholeIfNone), c.result)
        << c.text.size() << " cut " << c.move << " drop " << c.dropSeparator;
    EXPECT_EQ(ViewText(out), c.out);
    EXPECT_EQ(ViewText(text), c.left);
    // On failure out stays empty and need not point into the source, so the address check is made
    // only on success.
    if (c.result >= 0) {
      EXPECT_TRUE(PointsInto(out, c.text));
    }
  }
}

// Crop acts here like GetLineRight with cut and no whole-text fallback: each call takes the tail
// after the last separator and shortens the view.
TEST(TextCuttersTest, CropHasNoWholeTextFallback) {
  std::wstring path = L"dir/file.ext";
  CREFString text = ViewOf(path);
  CREFString extension;
  // "dir/file.ext" split at the last '.' gives "ext", and the view becomes "dir/file"; the next
  // cut at '/' gives "file" and leaves "dir".
  EXPECT_EQ(text.Crop(&extension, L'.', true, true), S_OK);
  EXPECT_EQ(ViewText(extension), L"ext");
  EXPECT_EQ(ViewText(text), L"dir/file");
  CREFString name;
  EXPECT_EQ(text.Crop(&name, L'/', true, true), S_OK);
  EXPECT_EQ(ViewText(name), L"file");
  EXPECT_EQ(ViewText(text), L"dir");
  // "dir" has no '/', so the cut fails and the view keeps "dir".
  EXPECT_EQ(text.Crop(&name, L'/', true, true), E_FAIL);
  EXPECT_EQ(ViewText(text), L"dir");
}

// ---- GetWord, GetFirstWord -------------------------------------------------

struct GetWordCase {
  // One GetWord call. The result is the position of the first delimiter plus one, so 0 means none
  // was found and the whole text was taken: "key=value" gives 4 for the '=' at index 3.
  std::wstring text;
  bool advance;
  const wchar_t* delimiters;
  LONG result;
  std::wstring out;
  std::wstring left;
};

// With advance the view moves up to the delimiter, which stays in left. An empty delimiter set
// finds nothing and takes the whole text; only an empty text fails.
TEST(TextCuttersTest, GetWordStopsAtTheFirstDelimiter) {
  const GetWordCase cases[] = {
      {L"key=value", true, L"=;", 4, L"key", L"=value"},
      {L"key;x=1", true, L"=;", 4, L"key", L";x=1"},
      {L"=x", true, L"=", 1, L"", L"=x"},
      {L"plain", true, L"=", 0, L"plain", L""},
      {L"plain", false, L"=", 0, L"plain", L"plain"},
      {L"a b", false, L" ", 2, L"a", L"a b"},
      {L"abc", true, L"", 0, L"abc", L""},
      {L"", true, L"=", E_FAIL, L"", L""},
  };
  for (const GetWordCase& c : cases) {
    CREFString text = ViewOf(c.text);
    CREFString out;
    // RefOf makes the delimiter set from a terminated literal; L"" gives a set of length 0.
    EXPECT_EQ(text.GetWord(&out, c.advance, RefOf(c.delimiters)), c.result) << c.text.size();
    EXPECT_EQ(ViewText(out), c.out);
    EXPECT_EQ(ViewText(text), c.left);
  }
}

// One GetFirstWord call with advance: the expected status, token and remaining view.
struct FirstWordCase {
  std::wstring text;
  LONG result;
  std::wstring out;
  std::wstring left;
};

// In the table a quoted token comes without its quotes, and the closing quote is consumed; an
// unclosed quote takes the rest. A number may have a leading minus, a fraction and an exponent
// only when it is signed; "3." stops before the point. A name is letters, digits and underscores.
// Any other character is a token of its own, and a leading blank fails.
TEST(TextCuttersTest, GetFirstWordTakesOneToken) {
  const FirstWordCase cases[] = {
      {L"\"quoted text\" rest", S_OK, L"quoted text", L" rest"},
      {L"\"\"x", S_OK, L"", L"x"},
      {L"\"open", S_OK, L"open", L""},
      {L"-12.5e+3x", S_OK, L"-12.5e+3", L"x"},
      {L"42abc", S_OK, L"42", L"abc"},
      {L"1.5e3", S_OK, L"1.5", L"e3"},
      {L"3.", S_OK, L"3", L"."},
      {L"0.25 m", S_OK, L"0.25", L" m"},
      {L"-x", S_OK, L"-", L"x"},
      {L"(a)", S_OK, L"(", L"a)"},
      {L"snake_case+1", S_OK, L"snake_case", L"+1"},
      {L"_x y", S_OK, L"_x", L" y"},
      {L"Axis1=5", S_OK, L"Axis1", L"=5"},
      {L" lead", E_FAIL, L"", L" lead"},
      {L"", E_FAIL, L"", L""},
  };
  for (const FirstWordCase& c : cases) {
    CREFString text = ViewOf(c.text);
    CREFString out;
    EXPECT_EQ(text.GetFirstWord(&out, true), c.result) << c.text.size();
    EXPECT_EQ(ViewText(out), c.out);
    EXPECT_EQ(ViewText(text), c.left);
  }
  std::wstring word = L"word rest";
  CREFString text = ViewOf(word);
  CREFString out;
  // Without advance the token is cut but the view keeps the whole text.
  EXPECT_EQ(text.GetFirstWord(&out, false), S_OK);
  EXPECT_EQ(ViewText(out), L"word");
  EXPECT_EQ(ViewText(text), word);
}

// The source has no blanks, because a blank in front of a token makes GetFirstWord fail; the loop
// ends on the failure at the empty view, which the length check confirms.
TEST(TextCuttersTest, GetFirstWordTokenisesAnExpression) {
  std::wstring source = L"Speed*2.5-\"a b\"";
  CREFString text = ViewOf(source);
  CREFString token;
  std::wstring seen;
  while (text.GetFirstWord(&token, true) == S_OK) seen += L"[" + ViewText(token) + L"]";
  EXPECT_EQ(seen, L"[Speed][*][2.5][-][a b]");
  EXPECT_EQ(text.m_Length, 0);
}

// ---- Split -----------------------------------------------------------------

struct SplitCase {
  // One Split call: stopAtControl nonzero makes control characters split points too, but only when
  // the delimiter set is not empty.
  std::wstring text;
  const wchar_t* delimiters;
  LONG stopAtControl;
  LONG result;
  std::wstring head;
  std::wstring tail;
};

// Split cuts into head and tail and leaves the source view unchanged; the tail starts with the
// delimiter. With no split point the result is E_FAIL, the head is the whole text and the tail is
// empty.
TEST(TextCuttersTest, SplitCutsBeforeTheFirstDelimiter) {
  const SplitCase cases[] = {
      {L"name=value", L"=", 0, S_OK, L"name", L"=value"},
      {L"a,b;c", L";,", 0, S_OK, L"a", L",b;c"},
      {L"abc", L"=", 0, E_FAIL, L"abc", L""},
      {L"ab\tc", L"=", 1, S_OK, L"ab", L"\tc"},
      {L"ab\tc", L"=", 0, E_FAIL, L"ab\tc", L""},
      {L"ab\tc", L"", 1, E_FAIL, L"ab\tc", L""},  // no delimiters: nothing stops
      {std::wstring(L"a") + static_cast<wchar_t>(0xFFFFFFF0u) + L"=", L"=", 1, S_OK,
       std::wstring(L"a") + static_cast<wchar_t>(0xFFFFFFF0u), L"="},  // not a control character
      {L"", L"=", 1, E_FAIL, L"", L""},
  };
  for (const SplitCase& c : cases) {
    CREFString text = ViewOf(c.text);
    CREFString head, tail;
    EXPECT_EQ(text.Split(&head, &tail, RefOf(c.delimiters), c.stopAtControl), c.result) << c.text.size();
    EXPECT_EQ(ViewText(head), c.head);
    EXPECT_EQ(ViewText(tail), c.tail);
    EXPECT_EQ(ViewText(text), c.text);
  }
}

// ---- Contains, ContainsChar ------------------------------------------------

struct SearchCase {
  // The expected result is the zero-based index of the match, or E_FAIL.
  const wchar_t* text;
  const wchar_t* sought;
  LONG result;
};

// Contains gives the first occurrence. For "aaab" and "aab" the attempt at 0 fails at 'b', and the
// match at 1 is still found. An empty sought text never matches.
TEST(TextSearchTest, ContainsReportsTheFirstOccurrence) {
  const SearchCase cases[] = {
      {L"hello world", L"world", 6},
      {L"aaab", L"aab", 1},          // the match starts inside a partial one
      {L"abababc", L"ababc", 2},
      {L"abcabc", L"abc", 0},
      {L"xyz", L"z", 2},
      {L"abc", L"abc", 0},
      {L"abc", L"abcd", E_FAIL},
      {L"abc", L"x", E_FAIL},
      {L"abc", L"", E_FAIL},
      {L"", L"a", E_FAIL},
  };
  for (const SearchCase& c : cases)
    EXPECT_EQ(CREFString(RefOf(c.text)).Contains(RefOf(c.sought)), c.result) << c.text << " / " << c.sought;
}

// Only the viewed characters are searched: over three characters "cd" is not found even though the
// buffer goes on, and over four it is found at 2.
TEST(TextSearchTest, ContainsLooksOnlyWithinTheView) {
  const wchar_t text[] = L"abcdef";
  EXPECT_EQ(CREFString(3, text).Contains(RefOf(L"cd")), E_FAIL);
  EXPECT_EQ(CREFString(4, text).Contains(RefOf(L"cd")), 2);
}

// ContainsChar gives the index of the first character of the text that is in the set: in
// "path/to\x" the '/' at 4 comes before the backslash at 7.
TEST(TextSearchTest, ContainsCharFindsTheFirstCharacterOfTheSet) {
  const SearchCase cases[] = {
      {L"path/to\\x", L"\\/", 4},
      {L"abc", L"cba", 0},
      {L"abc", L"xyz", E_FAIL},
      {L"", L"a", E_FAIL},
      {L"abc", L"", E_FAIL},
  };
  for (const SearchCase& c : cases)
    EXPECT_EQ(CREFString(RefOf(c.text)).ContainsChar(RefOf(c.sought)), c.result) << c.text << " / " << c.sought;
}

// ---- CompareI on views -----------------------------------------------------

TEST(REFStringCompareITest, ComparesOnlyTheViewedCharacters) {
  // The buffer goes on past the view, so any match on "Extra" would mean the compare read past
  // m_Length.
  const wchar_t buffer[] = L"PathExtra";
  CREFString path(4, buffer);  // "Path", not terminated there
  // As the calls expect, the result is S_OK for equal text ignoring case, S_FALSE when the other
  // text is a shorter prefix, and E_FAIL when it runs past the view.
  EXPECT_EQ(path.CompareI(RefOf(L"PATH"), 0), S_OK);
  EXPECT_EQ(path.CompareI(RefOf(L"PATHEXTRA"), 1), E_FAIL);
  EXPECT_EQ(path.CompareI(RefOf(L"pa"), 1), S_FALSE);
  // The other side is a view too: only its two characters "pa" count.
  EXPECT_EQ(path.CompareI({2, L"paXX"}, 0), S_FALSE);
  // A character whose low byte is "a" is not "a" (nor "A").
  const wchar_t high[] = {static_cast<wchar_t>(0xFFFFFF41u), L'b'};
  EXPECT_EQ(CREFString(2, high).CompareI(RefOf(L"ab"), 0), E_FAIL);
}

// ---- CREFString from a stream ----------------------------------------------

// A data stream whose text can be read through IString, as the host's XML
// element streams are.
class TextStream final : public CObject<TextStream>, public IDataStream, public IString {
 public:
  // Both interfaces are in the map, so only the override below can refuse IString.
  static const InterfaceMapEntry<TextStream>* InterfaceMap() {
    static const InterfaceMapEntry<TextStream> map[] = {INTERFACE_ENTRY(TextStream, IDataStream),
                                                        INTERFACE_ENTRY(TextStream, IString), INTERFACE_MAP_END};
    return map;
  }
  explicit TextStream(bool answersString) : m_AnswersString(answersString) {}

  // When m_AnswersString is false an IString query is refused before the map is consulted, so one
  // class can stand for both kinds of stream.
  LONG QueryInterface(const IID& iid, void** out) override {
    if (!m_AnswersString && iid == IID_IString) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return InternalQueryInterface(iid, out);
  }
  LONG AddRef() override { return InternalAddRef(); }
  LONG Release() override { return InternalRelease(); }

  // The stream members the tests never call report E_NOTIMPL.
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void*, LONG, LONG) override { return E_NOTIMPL; }

  // Hands out a pointer into m_Text; it stays valid while m_Text is unchanged.
  LONG GetText(const wchar_t** text, LONG* length) override {
    *text = m_Text.data();
    *length = static_cast<LONG>(m_Text.size());
    return S_OK;
  }
  LONG SetText(tagREFString text) override {
    m_Text.assign(text.m_Text, text.m_Text + text.m_Length);
    return S_OK;
  }
  LONG Append(tagREFString text) override {
    m_Text.append(text.m_Text, text.m_Text + text.m_Length);
    return S_OK;
  }

  // The default text has 17 characters, which is the length the borrowing test expects.
  std::wstring m_Text = L"<Year>2024</Year>";

 private:
  bool m_AnswersString;
};

TEST(REFStringFromStreamTest, BorrowsTheTextOfAStreamThatAnswersIString) {
  TextStream* stream = new TextStream(true);
  // The constructor gets IString from the stream, takes its text pointer and length, and releases
  // the interface again. The view borrows m_Text, so the stream must outlive it.
  CREFString view(static_cast<IDataStream*>(stream));
  EXPECT_EQ(view.m_Text, stream->m_Text.data());
  EXPECT_EQ(view.m_Length, 17);
  // A count of 1 shows the constructor took no lasting reference; the test's own one is released
  // next.
  EXPECT_EQ(stream->ReferenceCount(), 1);  // the interface was released again
  stream->Release();
}

TEST(REFStringFromStreamTest, IsEmptyForAnyOtherStream) {
  TextStream* stream = new TextStream(false);
  CREFString view(static_cast<IDataStream*>(stream));
  EXPECT_EQ(view.m_Text, nullptr);
  EXPECT_EQ(view.m_Length, 0);
  EXPECT_EQ(stream->ReferenceCount(), 1);
  stream->Release();

  // A null stream gives the same empty view as a stream without IString.
  CREFString none(static_cast<IDataStream*>(nullptr));
  EXPECT_EQ(none.m_Text, nullptr);
  EXPECT_EQ(none.m_Length, 0);
}

}  // namespace
