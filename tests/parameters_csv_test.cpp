// CSV export of the parameter collection, against a call-logging CSV
// stream: the record's text, each Write call with its size, names, and the
// compact skip of transient results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PersistenceFixture.h"

namespace {

typedef std::vector<std::wstring> Lines;

class CSVTest : public PersistenceTest {
 protected:
  // Creates a fresh logging CSV stream and saves the collection into it through the ICSVStream
  // slot, expecting S_OK. Detaching hands the stream's reference to the returned pointer so the
  // local smart pointer does not release it on return.
  SmartPtrAttach<LoggingCSVStream> Save(LONG mode) {
    SmartPtrAttach<LoggingCSVStream> csv(LoggingCSVStream::Create());
    EXPECT_EQ(Params()->Params_SaveCSV(static_cast<ICSVStream*>(csv.Get()), mode), S_OK);
    return SmartPtrAttach<LoggingCSVStream>(csv.Detach());
  }
  // Adds an integer "a" = 1, a real "b" = 2.5 and a text "c" = "abc". Only "a" receives
  // firstFlags, so the skip cases can mark the first parameter alone and check whether a leading
  // comma is left behind.
  void AddThree(LONG firstFlags = 0) {
    AddNumber(L"a", 1, nullptr, firstFlags);
    AddReal(L"b", 2.5);
    AddText(L"c", L"abc");
  }
};

TEST_F(CSVTest, ValuesAreSeparatedByCommasOneWritePerPiece) {
  AddThree();
  SmartPtrAttach<LoggingCSVStream> csv(Save(0));
  EXPECT_EQ(csv->Text(), L"1,2.5,abc");
  // Each piece is one Write whose size is twice its characters (the log
  // would show any other size).
  EXPECT_EQ(csv->Log(), (Lines{L"\"1\"", L"\",\"", L"\"2.5\"", L"\",\"", L"\"abc\""}));
}

// With names, each field is written as three pieces: name, "=" and value.
TEST_F(CSVTest, WithNamesEachFieldIsNameEqualsValue) {
  AddThree();
  SmartPtrAttach<LoggingCSVStream> csv(Save(PERSIST_WITHNAMES));
  EXPECT_EQ(csv->Text(), L"a=1,b=2.5,c=abc");
  // Eleven writes: three names, three "=" signs, three values and the two commas between the
  // fields.
  EXPECT_EQ(csv->Log().size(), 11u);
}

// One skip case. The text in what only describes the case; the generated test names come from the
// index.
struct SkipCase {
  const char* what;
  LONG firstFlags;
  LONG mode;
  const wchar_t* record;
};

class CSVSkipTest : public CSVTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(CSVSkipTest, WritesThisRecord) {
  const SkipCase& c = GetParam();
  AddThree(c.firstFlags);
  SmartPtrAttach<LoggingCSVStream> csv(Save(c.mode));
  EXPECT_EQ(csv->Text(), c.record);
}

// The name generator yields "case0", "case1" and so on from each case's position in the list.
INSTANTIATE_TEST_SUITE_P(
    Modes, CSVSkipTest,
    ::testing::Values(SkipCase{"transient first, compact: no leading comma", PARAMFLAG_TRANSIENT, PERSIST_COMPACT,
                               L"2.5,abc"},
                      SkipCase{"transient first, with names", PARAMFLAG_TRANSIENT,
                               PERSIST_COMPACT | PERSIST_WITHNAMES, L"b=2.5,c=abc"},
                      SkipCase{"transient without compact is written", PARAMFLAG_TRANSIENT, 0, L"1,2.5,abc"},
                      SkipCase{"NOSAVE is no reason to skip", PARAMFLAG_NOSAVE, PERSIST_COMPACT, L"1,2.5,abc"}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(CSVTest, OnlyTransientParametersInCompactModeWriteNothing) {
  // Both flag words include the 0x40000 bit. Whatever their low bits hold, neither parameter
  // appears in compact mode.
  AddNumber(L"x", 1, nullptr, 0x40003);
  AddNumber(L"y", 2, nullptr, 0x4040000);
  SmartPtrAttach<LoggingCSVStream> csv(Save(PERSIST_COMPACT));
  // No separator is written either, because nothing comes before or after the skipped fields.
  EXPECT_TRUE(csv->Log().empty());
}

TEST_F(CSVTest, AnEmptyCollectionWritesNothing) {
  SmartPtrAttach<LoggingCSVStream> csv(Save(PERSIST_WITHNAMES));
  EXPECT_TRUE(csv->Log().empty());
}

TEST_F(CSVTest, TextHoldingACommaIsWrittenUnchanged) {
  // The comma inside the text is neither quoted nor escaped, so two parameters yield three
  // comma-separated pieces.
  AddText(L"a", L"x,y");
  AddNumber(L"b", -3);
  SmartPtrAttach<LoggingCSVStream> csv(Save(0));
  EXPECT_EQ(csv->Text(), L"x,y,-3");
}

TEST_F(CSVTest, MissingNamesAndEmptyValuesLeaveTheirPlaceEmpty) {
  AddNumber(L"a", 1);
  AddText(L"", L"");
  AddNumber(L"c", 3);
  // Clears the first parameter's name. Together with the empty name and empty text of the second
  // parameter, each leaves only the "=" in its place.
  ASSERT_EQ(Params()->Rename(0, nullptr), S_OK);
  SmartPtrAttach<LoggingCSVStream> csv(Save(PERSIST_WITHNAMES));
  EXPECT_EQ(csv->Text(), L"=1,=,c=3");
}

// The object appears as its name "DblVector". The bound parameter appears as the binding's value
// 77, not the stored 1.
TEST_F(CSVTest, ObjectsAreWrittenByNameAndBoundParametersByTheirBoundValue) {
  SmartPtrAttach<CTestPersistObject> vector(new CTestPersistObject(L"DblVector"));
  SmartPtrAttach<IVariant> bound(NewNumber(77));
  SmartPtrAttach<CTestBinding> binding(new CTestBinding(true, bound));
  AddObject(L"v", vector->Face());
  AddNumber(L"b", 1, binding->Face());
  SmartPtrAttach<LoggingCSVStream> csv(Save(0));
  EXPECT_EQ(csv->Text(), L"DblVector,77");
}

TEST_F(CSVTest, NothingIsWrittenToAStreamThatIsNotForCSV) {
  AddThree();
  SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
  // Both the IXMLStream slot and a null stream return S_OK, and the XML stream's log records no
  // call.
  EXPECT_EQ(Params()->Params_SaveCSV(static_cast<IXMLStream*>(xml.Get()), 0), S_OK);
  EXPECT_EQ(Params()->Params_SaveCSV(nullptr, 0), S_OK);
  EXPECT_TRUE(xml->Log().empty());
}

}  // namespace
