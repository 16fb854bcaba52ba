// XMLGetTAGGED: one element out of XML text, as views into that text.
#include <gtest/gtest.h>

#include <string>

#include "TextOf.h"
#include "ValueConversion.h"

namespace {

// A zero or negative length gives an empty string without reading m_Text, which is how an unset
// view is shown.
std::wstring ViewText(const tagREFString& view) {
  return view.m_Length > 0 ? std::wstring(view.m_Text, view.m_Text + view.m_Length) : std::wstring();
}

// One row per call: input text, name to find, expected status, then the three views expected
// afterwards.
struct ElementCase {
  const wchar_t* text;
  const wchar_t* tag;
  LONG result;
  const wchar_t* attributes;
  const wchar_t* content;
  const wchar_t* left;  // the text after the element, when consumed
};

// Row 2 finds Year inside another element and leaves the rest of the parent. Row 3 skips a
// different element before it. Rows 5 to 7 show the name in the tag argument ends at a space, '>'
// or CR, so attributes always come from the text, never from the tag.
TEST(XMLElementTest, ExtractsTheFirstElementOfTheName) {
  const ElementCase cases[] = {
      {L"<Year>2024</Year>", L"Year", S_OK, L"", L"2024", L""},
      {L"<D><Year>2024</Year><Month>5</Month></D>", L"Year", S_OK, L"", L"2024", L"<Month>5</Month></D>"},
      {L"<Month>5</Month><Year>2024</Year>", L"Year", S_OK, L"", L"2024", L""},
      {L"<Item id=\"3\" kind=\"x\">v</Item>tail", L"Item", S_OK, L" id=\"3\" kind=\"x\"", L"v", L"tail"},
      {L"<Item id=\"3\">v</Item>", L"Item id=\"9\"", S_OK, L" id=\"3\"", L"v", L""},  // name ends at " "
      {L"<Item>v</Item>", L"Item>", S_OK, L"", L"v", L""},                             // name ends at ">"
      {L"<Item>v</Item>", L"Item\r\n", S_OK, L"", L"v", L""},                          // name ends at CR
      {L"<Day><x>1</x></Day>!", L"Day", S_OK, L"", L"<x>1</x>", L"!"},
      {L"<Day>\r\n  7\r\n</Day>", L"Day", S_OK, L"", L"\r\n  7\r\n", L""},
      {L"<Second>1.5</Second>", L"Second", S_OK, L"", L"1.5", L""},
  };
  for (const ElementCase& c : cases) {
    // The row index appears in any failure message.
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    std::wstring source = c.text;
    std::wstring tagText = c.tag;
    // A view of length and pointer into source, so the checks below can compare addresses against
    // source.
    CREFString text(static_cast<LONG>(source.size()), source.data());
    CREFString tag(static_cast<LONG>(tagText.size()), tagText.data());
    CREFString attributes, content;
    // The last argument 1 consumes: on success text is moved to just after the element's close
    // tag.
    ASSERT_EQ(XMLGetTAGGED(text, tag, attributes, content, 1), c.result);
    EXPECT_EQ(ViewText(attributes), c.attributes);
    EXPECT_EQ(ViewText(content), c.content);
    EXPECT_EQ(ViewText(text), c.left);
    // Views into the same text, no copies.
    EXPECT_GE(content.m_Text, source.data());
    EXPECT_LE(content.m_Text + content.m_Length, source.data() + source.size());
  }
}

// For "<Item a=\"1\"/>" the slash is not part of the attributes and content is empty. A
// self-closing element must not borrow the content of a later sibling with the same name, and for
// a processing instruction the closing '?' is dropped likewise.
TEST(XMLElementTest, SelfClosingAndProcessingInstructionsDropTheirMarks) {
  const ElementCase cases[] = {
      {L"<Item a=\"1\"/>rest", L"Item", S_OK, L" a=\"1\"", L"", L"rest"},
      {L"<Item/><Item>5</Item>", L"Item", S_OK, L"", L"", L"<Item>5</Item>"},  // no content of a later sibling
      {L"<?xml version=\"1.0\"?><r/>", L"?xml", S_OK, L" version=\"1.0\"", L"", L"<r/>"},
  };
  for (const ElementCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    std::wstring source = c.text;
    CREFString text(static_cast<LONG>(source.size()), source.data());
    CREFString tag(RefOf(c.tag));
    CREFString attributes, content;
    ASSERT_EQ(XMLGetTAGGED(text, tag, attributes, content, 1), c.result);
    EXPECT_EQ(ViewText(attributes), c.attributes);
    EXPECT_EQ(ViewText(content), c.content);
    EXPECT_EQ(ViewText(text), c.left);
  }
}

// When no matching close tag follows, content is empty and consuming stops right after the open
// tag, so "2024" is left. With no '>' at all, the attributes run to the end and nothing is left.
TEST(XMLElementTest, AMissingCloseTagGivesEmptyContentEndingAfterTheOpenTag) {
  const ElementCase cases[] = {
      {L"<Year>2024", L"Year", S_OK, L"", L"", L"2024"},
      {L"<Year>2024</Month>", L"Year", S_OK, L"", L"", L"2024</Month>"},
      {L"<Year>2024</Yea", L"Year", S_OK, L"", L"", L"2024</Yea"},
      {L"<Year a=\"1\"", L"Year", S_OK, L" a=\"1\"", L"", L""},  // no ">" at all
  };
  for (const ElementCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    std::wstring source = c.text;
    CREFString text(static_cast<LONG>(source.size()), source.data());
    CREFString tag(RefOf(c.tag));
    CREFString attributes, content;
    ASSERT_EQ(XMLGetTAGGED(text, tag, attributes, content, 1), c.result);
    EXPECT_EQ(ViewText(attributes), c.attributes);
    EXPECT_EQ(ViewText(content), c.content);
    EXPECT_EQ(ViewText(text), c.left);
  }
}

// A '<' that starts a failed match does not end the search; it resumes and finds the later
// element. "YearEnd" is rejected because its name does not end where "Year" does.
TEST(XMLElementTest, SearchGoesOnAfterAPartialMatch) {
  const ElementCase cases[] = {
      {L"<<Year>5</Year>", L"Year", S_OK, L"", L"5", L""},
      {L"<Ye<Year>6</Year>", L"Year", S_OK, L"", L"6", L""},
      {L"<Yea</Year><Year>7</Year>", L"Year", S_OK, L"", L"7", L""},
      // An element whose name only begins with the name is another element.
      {L"<YearEnd>1</YearEnd><Year>2</Year>", L"Year", S_OK, L"", L"2", L""},
  };
  for (const ElementCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    std::wstring source = c.text;
    CREFString text(static_cast<LONG>(source.size()), source.data());
    CREFString tag(RefOf(c.tag));
    CREFString attributes, content;
    ASSERT_EQ(XMLGetTAGGED(text, tag, attributes, content, 1), c.result);
    EXPECT_EQ(ViewText(content), c.content);
    EXPECT_EQ(ViewText(text), c.left);
  }
}

// With consume 0, Minute is found first and Hour after it, so every search starts from the
// beginning of text, and text keeps its pointer and length.
TEST(XMLElementTest, WithoutConsumeTheTextStays) {
  std::wstring source = L"<Hour>13</Hour><Minute>5</Minute>";
  CREFString text(static_cast<LONG>(source.size()), source.data());
  CREFString hour(RefOf(L"Hour")), minute(RefOf(L"Minute"));
  CREFString attributes, content;
  ASSERT_EQ(XMLGetTAGGED(text, minute, attributes, content, 0), S_OK);
  EXPECT_EQ(ViewText(content), L"5");
  ASSERT_EQ(XMLGetTAGGED(text, hour, attributes, content, 0), S_OK);
  EXPECT_EQ(ViewText(content), L"13");
  EXPECT_EQ(text.m_Text, source.data());
  EXPECT_EQ(text.m_Length, static_cast<LONG>(source.size()));
}

// Each consuming call resumes after the previous element, and the space between siblings is passed
// over while searching. The loop ends on the first E_FAIL, when nothing is left.
TEST(XMLElementTest, ConsumingWalksThroughSiblings) {
  std::wstring source = L"<v>1</v><v>2</v> <v k=\"x\">3</v>";
  CREFString text(static_cast<LONG>(source.size()), source.data());
  CREFString tag(RefOf(L"v"));
  CREFString attributes, content;
  std::wstring seen;
  while (XMLGetTAGGED(text, tag, attributes, content, 1) == S_OK) seen += ViewText(content);
  EXPECT_EQ(seen, L"123");
  EXPECT_EQ(ViewText(text), L"");
}

// An empty name and a name made only of '>' both leave nothing to search for and fail. On E_FAIL
// text is left exactly as given, even when consuming.
TEST(XMLElementTest, FailsWhenTheElementIsAbsent) {
  const struct {
    const wchar_t* text;
    const wchar_t* tag;
  } cases[] = {
      {L"<Month>1</Month>", L"Year"},
      {L"Year 2024", L"Year"},
      {L"<Year>2024</Year>", L""},  // no name to look for
      {L"<Year>2024</Year>", L">"},
      {L"", L"Year"},
  };
  for (const auto& c : cases) {
    std::wstring source = c.text;
    CREFString text(static_cast<LONG>(source.size()), source.data());
    CREFString tag(RefOf(c.tag));
    CREFString attributes, content;
    EXPECT_EQ(XMLGetTAGGED(text, tag, attributes, content, 1), E_FAIL) << source.size();
    EXPECT_EQ(text.m_Text, source.data());
    EXPECT_EQ(text.m_Length, static_cast<LONG>(source.size()));
  }
}

}  // namespace
