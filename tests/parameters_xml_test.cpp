// XML persistence of the parameter collection (values as text) and of its
// object-valued parameters (objects that save themselves), against
// call-logging XML streams: element forms and texts, the compact rules,
// loading by name, REPLACEALL, and the XMLUnk element layout and its
// REUSEOBJECTS loading.
#include <gtest/gtest.h>
#include <float.h>

#include <string>
#include <vector>

#include "FailingHost.h"
#include "PersistenceFixture.h"

namespace {

// Tests for the parameter collection's XML save and load, run against LoggingXMLStream objects.
// These streams either record each call as a log line and a dump, or are built by hand with
// AddChild, RefuseOpening, HoldObject and an object factory. The XMLTest fixture wraps the four
// entry points. Its save helpers make a fresh stream and require S_OK. Its load helpers rewind the
// given stream first, so one saved stream can be read back any number of times. The failure tests
// wrap a stream in failing_host and fail its k-th call for growing k until a run meets no failure.
// CSelfSavingCollection checks that a collection holding itself as value and descriptor is written
// only once.
typedef std::vector<std::wstring> Lines;

// Fixture on top of PersistenceTest; the helpers use only Params() and hand the stream they made
// or got back to the test.
class XMLTest : public PersistenceTest {
 protected:
  // Saves with the given mode and returns the stream. EXPECT rather than ASSERT keeps the test
  // running on a bad status, so the returned stream can still be compared; Detach moves the held
  // reference into the returned wrapper.
  SmartPtrAttach<LoggingXMLStream> Save(LONG mode) {
    SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
    EXPECT_EQ(Params()->Params_SaveXML(static_cast<IXMLStream*>(xml.Get()), mode), S_OK);
    return SmartPtrAttach<LoggingXMLStream>(xml.Detach());
  }
  // Rewinds before reading, so a stream just saved or just built with AddChild is read from its
  // start; passes 12345 as the third argument and returns the load's status unchanged.
  LONG Load(LoggingXMLStream* xml, LONG mode) {
    xml->Rewind();
    return Params()->Params_LoadXML(static_cast<IXMLStream*>(xml), mode, 12345);
  }
  // Same shape as Save, for the XMLUnk form that only object-valued parameters write.
  SmartPtrAttach<LoggingXMLStream> SaveUnk(LONG mode) {
    SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
    EXPECT_EQ(Params()->Params_SaveXMLUnk(static_cast<IXMLStream*>(xml.Get()), mode), S_OK);
    return SmartPtrAttach<LoggingXMLStream>(xml.Detach());
  }
  // Same shape as Load for the XMLUnk form, which takes no third argument.
  LONG LoadUnk(LoggingXMLStream* xml, LONG mode) {
    xml->Rewind();
    return Params()->Params_LoadXMLUnk(static_cast<IXMLStream*>(xml), mode);
  }
};

// --- Params_SaveXML ---------------------------------------------------------

TEST_F(XMLTest, NumbersAreWrittenInTheSimpleFormAndComeBackTyped) {
  // Four parameters of three kinds; the last has a value whose short display text would not read
  // back exactly.
  AddReal(L"Gain", 2.50);
  AddNumber(L"Count", 5000);
  AddText(L"Label", L"a b");
  AddReal(L"Third", 1.0 / 3.0);
  SmartPtrAttach<LoggingXMLStream> xml(Save(0));
  // A third has no short text that reads back as the same double: it is
  // written with the digits it needs.
  EXPECT_EQ(xml->Log(), (Lines{L"Element Gain = 2.5", L"Element Count = 5000", L"Element Label = a b",
                               L"Element Third = 0.3333333333333333"}));

  // Each parameter is first set to integer 0, so the typed values seen below can only come from
  // the stream. For example, Gain becomes "d:2.5": a real, not the integer it held before the
  // load.
  SmartPtrAttach<IVariant> zero(NewNumber(0));
  for (LONG i = 0; i < 4; ++i) ASSERT_EQ(Params()->put_Item(i, zero), S_OK);
  EXPECT_EQ(Load(xml, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"d:2.5");
  EXPECT_EQ(ValueAt(1), L"i:5000");
  EXPECT_EQ(ValueAt(2), L"s:a b");
  EXPECT_EQ(ValueAt(3), L"d:0.333333");
  // ValueAt shows "0.333333", six digits, so the exact double is read through the variant. The
  // equality holds only if all sixteen written digits came back.
  IVariant* third = nullptr;
  ASSERT_GE(Params()->get_ItemVariant(3, &third), 0);
  SmartPtrAttach<IVariant> held(third);
  EXPECT_EQ(third->get_Double(), 1.0 / 3.0);
}

// Which descriptor the case's parameter gets: none, a plain string of choices, or an object that
// saves itself.
enum class Descriptor { None, ChoiceText, Persisting };

// One row of the element-form table: the parameter's flags and integer value, its descriptor, the
// save mode, and what must come out.
struct XMLCase {
  const char* what;
  // The parameter's whole flags word, also expected back unchanged after the save.
  LONG flags;
  LONG number;  // the value, an integer
  Descriptor descriptor;
  LONG mode;
  const wchar_t* dump;  // the element tree written
  int descriptorSaves;  // how often the descriptor saved itself
};

// Parameterized form of XMLTest, driven by the XMLCase rows below.
class XMLFormTest : public XMLTest, public ::testing::WithParamInterface<XMLCase> {};

// Both descriptor objects are made for every row, even when unused. So SaveCalls() of 0 also
// proves that an unused or dropped persisting descriptor was never asked to save.
TEST_P(XMLFormTest, WritesThisElement) {
  const XMLCase& c = GetParam();
  SmartPtrAttach<IString> choices(ISCreate(L"Fast|Slow"));
  SmartPtrAttach<CTestPersistObject> persisting(new CTestPersistObject(L"Choices", 3));
  // A string descriptor is passed as its IUnknown, so the save must tell it apart from an object
  // that can save itself.
  IUnknown* descriptor = c.descriptor == Descriptor::ChoiceText   ? static_cast<IUnknown*>(choices.Get())
                         : c.descriptor == Descriptor::Persisting ? persisting->Face()
                                                                  : nullptr;
  AddNumber(L"P", c.number, descriptor, c.flags);
  SmartPtrAttach<LoggingXMLStream> xml(Save(c.mode));
  EXPECT_EQ(xml->Dump(), c.dump);
  EXPECT_EQ(persisting->SaveCalls(), c.descriptorSaves);
  if (c.descriptorSaves) {
    // Only checked when the descriptor saved, since LastMode has nothing to report otherwise.
    EXPECT_EQ(persisting->LastMode(), c.mode) << "the descriptor saves with the same mode";
  }
  // This matters for the 0x08000010 row: the written Flags lose bit 0x08000000, but the stored
  // flags must keep it.
  EXPECT_EQ(FlagsAt(0), c.flags) << "saving does not change the parameter";
}

// Short name for the compact mode used by most rows.
const LONG kCompact = PERSIST_COMPACT;

// Rows are named case0, case1, … by index because their descriptions contain spaces, which gtest
// does not allow in test names. Worked values: 0x0000FF is written as "#FF0000" in compact colour
// rows but as 255 in full ones. Flags text is '#' plus at least six hex digits, so 0x43 gives
// "#000043" and 0x4040003 gives "#4040003". A full element holds Value, then Flags if written,
// then the descriptor's own element.
INSTANTIATE_TEST_SUITE_P(
    Forms, XMLFormTest,
    ::testing::Values(
        XMLCase{"transient kind 3 compact: simple", 0x4040003, 12, Descriptor::None, kCompact, L"P=12", 0},
        XMLCase{"transient kind 3 full: flags", 0x4040003, 12, Descriptor::None, 0, L"P{Value=12;Flags=#4040003}", 0},
        XMLCase{"choice with its list compact: simple", 0x43, 1, Descriptor::ChoiceText, kCompact, L"P=1", 0},
        XMLCase{"choice with its list full: flags, no object element", 0x43, 1, Descriptor::ChoiceText, 0,
                L"P{Value=1;Flags=#000043}", 0},
        XMLCase{"choice with a persisting list full: object element", 0x43, 1, Descriptor::Persisting,
                PERSIST_WITHNAMES, L"P{Value=1;Flags=#000043;Choices{Data=3}}", 1},
        XMLCase{"choice with a persisting list compact: dropped", 0x43, 1, Descriptor::Persisting, kCompact,
                L"P=1", 0},
        XMLCase{"colour compact: colour text", 0x23, 0x0000FF, Descriptor::None, kCompact, L"P=#FF0000", 0},
        XMLCase{"colour with a descriptor compact: flags dropped, object kept", 0x23, 0x0000FF,
                Descriptor::Persisting, kCompact, L"P{Value=255;Choices{Data=3}}", 1},
        XMLCase{"colour full: number and flags", 0x23, 0x0000FF, Descriptor::None, 0, L"P{Value=255;Flags=#000023}", 0},
        XMLCase{"Wait compact: simple", 0x13, 0, Descriptor::None, kCompact, L"P=0", 0},
        XMLCase{"whole flags 9 compact: simple", 9, 4, Descriptor::None, kCompact, L"P=4", 0},
        XMLCase{"whole flags 9 full", 9, 4, Descriptor::None, 0, L"P{Value=4;Flags=#000009}", 0},
        XMLCase{"bit 0x08000000 alone is never written", 0x08000000, 4, Descriptor::None, 0, L"P=4", 0},
        XMLCase{"bit 0x08000000 cleared from stored flags", 0x08000010, 4, Descriptor::None, 0,
                L"P{Value=4;Flags=#000010}", 0},
        XMLCase{"transient kind 0 compact without descriptor: flags kept", 0x40000, 4, Descriptor::None, kCompact,
                L"P{Value=4;Flags=#040000}", 0},
        XMLCase{"transient kind 0 compact with descriptor: object dropped", 0x40000, 4, Descriptor::Persisting,
                kCompact, L"P{Value=4;Flags=#040000}", 0},
        XMLCase{"transient file path compact: simple", 0x40006, 4, Descriptor::None, kCompact, L"P=4", 0},
        XMLCase{"kind 0 with subtype and a persisting descriptor compact", 0x10, 4, Descriptor::Persisting,
                kCompact, L"P{Value=4;Flags=#000010;Choices{Data=3}}", 1},
        XMLCase{"flags 0 with a persisting descriptor: full without flags", 0, 4, Descriptor::Persisting, 0,
                L"P{Value=4;Choices{Data=3}}", 1}),
    [](const ::testing::TestParamInfo<XMLCase>& info) { return "case" + std::to_string(info.index); });

// Checks the exact call order of one full element. Value comes before Flags, and the descriptor
// object is opened with BeginObject under its own component name, Choices, then closed before the
// parameter's End.
TEST_F(XMLTest, FullFormCallsComeInOrder) {
  SmartPtrAttach<CTestPersistObject> persisting(new CTestPersistObject(L"Choices", 3));
  AddNumber(L"RunMethod", 1, persisting->Face(), 0x43);
  SmartPtrAttach<LoggingXMLStream> xml(Save(0));
  EXPECT_EQ(xml->Log(), (Lines{L"Begin RunMethod", L"Element RunMethod/Value = 1", L"Element RunMethod/Flags = #000043",
                               L"BeginObject RunMethod/Choices", L"Element RunMethod/Choices/Data = 3",
                               L"End RunMethod/Choices", L"End RunMethod"}));
}

// A colour-flagged parameter holding text writes its text as is, with no colour conversion.
TEST_F(XMLTest, ColourOfAStringIsWrittenAsItsText) {
  AddText(L"Colour", L"red", nullptr, 0x23);
  SmartPtrAttach<LoggingXMLStream> xml(Save(PERSIST_COMPACT));
  EXPECT_EQ(xml->Dump(), L"Colour=red");
}

// Compact colour text "#FF0000" does not read as a number, so loading it turns the integer
// parameter into the string "s:#FF0000".
TEST_F(XMLTest, ColourTextLoadsBackAsText) {
  AddNumber(L"Colour", 0x0000FF, nullptr, 0x23);
  SmartPtrAttach<LoggingXMLStream> xml(Save(PERSIST_COMPACT));
  EXPECT_EQ(Load(xml, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"s:#FF0000");
}

// An object value is written as the name its object reports: "DblVector", "Test", or nothing for
// the binding made without a name. Loading only sees that text, so every parameter comes back as a
// string.
TEST_F(XMLTest, ObjectValuesAreWrittenAsTheirComponentNameAndComeBackAsText) {
  SmartPtrAttach<CTestPersistObject> vector(new CTestPersistObject(L"DblVector"));
  SmartPtrAttach<CTestPlainObject> plain(new CTestPlainObject);
  SmartPtrAttach<CTestBinding> nameless(new CTestBinding(false, nullptr));
  AddObject(L"Vector", vector->Face(), nullptr, 0x10);
  AddObject(L"Plain", plain->Face());
  AddObject(L"Nameless", nameless->Face());
  SmartPtrAttach<LoggingXMLStream> xml(Save(0));
  EXPECT_EQ(xml->Dump(), L"Vector{Value=DblVector;Flags=#000010};Plain=Test;Nameless=");
  EXPECT_EQ(Load(xml, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"s:DblVector");
  EXPECT_EQ(ValueAt(1), L"s:Test");
  EXPECT_EQ(ValueAt(2), L"s:");
}

// Nameless parameters, whether added with "" or renamed to null, are written as Item plus their
// index plus one: index 0 gives Item1, index 1 gives Item2.
TEST_F(XMLTest, ParametersWithoutANameGetAnElementName) {
  AddNumber(L"", 1);
  AddNumber(L"B", 2);
  ASSERT_EQ(Params()->Rename(1, nullptr), S_OK);
  SmartPtrAttach<LoggingXMLStream> xml(Save(0));
  EXPECT_EQ(xml->Dump(), L"Item1=1;Item2=2");
}

// A null stream or one that is not an XML stream makes every entry point return S_OK without any
// call. The empty folder log shows nothing was written, and a count of 1 shows that REPLACEALL did
// not clear the collection.
TEST_F(XMLTest, NothingHappensWithoutAnXMLStream) {
  AddNumber(L"A", 1);
  SmartPtrAttach<LoggingFolderStream> folder(LoggingFolderStream::Create());
  IDataStream* notXML = static_cast<IFolderStream*>(folder.Get());
  EXPECT_EQ(Params()->Params_SaveXML(nullptr, 0), S_OK);
  EXPECT_EQ(Params()->Params_SaveXML(notXML, 0), S_OK);
  EXPECT_EQ(Params()->Params_LoadXML(nullptr, PERSIST_REPLACEALL, 0), S_OK);
  EXPECT_EQ(Params()->Params_LoadXML(notXML, PERSIST_REPLACEALL, 0), S_OK);
  EXPECT_EQ(Params()->Params_SaveXMLUnk(notXML, 0), S_OK);
  EXPECT_EQ(Params()->Params_LoadXMLUnk(nullptr, PERSIST_REPLACEALL), S_OK);
  EXPECT_EQ(Params()->Params_LoadXMLUnk(notXML, PERSIST_REPLACEALL), S_OK);
  EXPECT_TRUE(folder->Log().empty());
  EXPECT_EQ(Count(), 1);
}

// --- Params_LoadXML -----------------------------------------------------------

// A stream call that fails (with another status than the E_FAIL that ends
// the elements) fails the save or the load, whichever call it is; what the
// stream holds may then be partial, but it is never reported as done.
TEST_F(XMLTest, AFailingStreamCallFailsTheSaveAndTheLoadWhereverItComes) {
  // The three parameters cover the simple form, a full form with flags, and a full form with a
  // persisting descriptor, so every kind of stream call is reached.
  SmartPtrAttach<CTestPersistObject> descriptor(new CTestPersistObject(L"Descriptor"));
  AddNumber(L"Plain", 1);
  AddReal(L"Flagged", 2.5, nullptr, 0x10);
  AddText(L"Described", L"text", descriptor->Face(), 0x10);

  long saveCalls = 0;
  // Starting at k = 1, each pass fails the k-th stream call. The first pass where nothing fired
  // made fewer than k calls; it must succeed, and its call count ends the loop.
  for (long k = 1;; ++k) {
    SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
    SmartPtrAttach<IXMLStream> failing(failing_host::NewFailingXMLStream(xml.Get()));
    failing_host::Arm(k);
    LONG status = Params()->Params_SaveXML(failing.Get(), 0);
    failing_host::Disarm();
    if (!failing_host::Fired()) {
      EXPECT_EQ(status, S_OK);
      saveCalls = failing_host::Calls();
      break;
    }
    EXPECT_LT(status, 0) << "save, k=" << k << " (" << failing_host::FailedOperation() << ")";
  }
  // At least six calls shows the loop went through the whole element sequence, not only its first
  // calls.
  EXPECT_GE(saveCalls, 6);

  // A clean save is the input for the load passes. The targets start at zero with no flags, so the
  // final checks show what the unfailed load restored.
  SmartPtrAttach<LoggingXMLStream> saved(Save(0));
  m_Parameters->RemoveAll();
  AddNumber(L"Plain", 0);
  AddReal(L"Flagged", 0.0);
  AddText(L"Described", L"");
  long loadCalls = 0;
  // Failed loads may leave some parameters updated; later passes overwrite them, so only the last,
  // unfailed pass is checked.
  for (long k = 1;; ++k) {
    saved->Rewind();
    SmartPtrAttach<IXMLStream> failing(failing_host::NewFailingXMLStream(saved.Get()));
    failing_host::Arm(k);
    LONG status = Params()->Params_LoadXML(failing.Get(), 0, 0);
    failing_host::Disarm();
    if (!failing_host::Fired()) {
      EXPECT_EQ(status, S_OK);
      loadCalls = failing_host::Calls();
      break;
    }
    EXPECT_LT(status, 0) << "load, k=" << k << " (" << failing_host::FailedOperation() << ")";
  }
  EXPECT_GE(loadCalls, 6);
  EXPECT_EQ(ValueAt(0), L"i:1");
  EXPECT_EQ(ValueAt(1), L"d:2.5");
  // Flags of 0x10 can only come from the Flags element of Flagged's full form.
  EXPECT_EQ(FlagsAt(1), 0x10);
  EXPECT_EQ(ValueAt(2), L"s:text");
  m_Parameters->RemoveAll();
}

// "Wait" finds the parameter named "WAIT". "Nobody" matches nothing and, without REPLACEALL, adds
// nothing, so the count stays 2 and Other keeps 5.
TEST_F(XMLTest, ElementsFindTheirParameterIgnoringCase) {
  AddNumber(L"WAIT", 0, nullptr, 0x13);
  AddNumber(L"Other", 5);
  SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
  xml->AddChild(L"Wait", L"7");
  xml->AddChild(L"Nobody", L"9");
  EXPECT_EQ(Load(xml, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"i:7");
  EXPECT_EQ(FlagsAt(0), 0x13);
  EXPECT_EQ(ValueAt(1), L"i:5");
  EXPECT_EQ(Count(), 2);
}

// An existing parameter keeps its kind if the text parses as that kind; otherwise the kind is
// taken from the text. For example, integer Gain with "2.5" becomes a real, and real Word with
// "abc" becomes a string.
TEST_F(XMLTest, AnUpdatedParameterKeepsItsKindWhenTheTextIsOfThatKind) {
  AddText(L"Program", L"");
  AddText(L"Price", L"");
  AddReal(L"Huge", 0.0);
  AddReal(L"Undefined", 0.0);
  AddReal(L"Giga", 0.0);
  AddNumber(L"Most", 0);
  AddNumber(L"Gain", 0);
  AddReal(L"Word", 0.0);
  AddText(L"Full", L"", nullptr, 0x10);
  SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
  xml->AddChild(L"Program", L"007");
  xml->AddChild(L"Price", L"12.50");
  xml->AddChild(L"Huge", L"1e+300");
  xml->AddChild(L"Undefined", L"nan");
  xml->AddChild(L"Giga", L"1000000000");
  xml->AddChild(L"Most", L"2147483647");
  xml->AddChild(L"Gain", L"2.5");  // not an integer: typed from the text
  xml->AddChild(L"Word", L"abc");  // not a real: typed from the text
  // A full-form element: its Value child's "0042" goes into a text parameter, so the leading zeros
  // are kept.
  xml->AddChild(L"Full")->AddChild(L"Value", L"0042");
  EXPECT_EQ(Load(xml, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"s:007");
  EXPECT_EQ(ValueAt(1), L"s:12.50");
  EXPECT_EQ(ValueAt(2), L"d:1e+300");
  EXPECT_EQ(ValueAt(3), L"d:nan");
  EXPECT_EQ(ValueAt(4), L"d:1e+09");
  EXPECT_EQ(ValueAt(5), L"i:2147483647");
  EXPECT_EQ(ValueAt(6), L"d:2.5");
  EXPECT_EQ(ValueAt(7), L"s:abc");
  EXPECT_EQ(ValueAt(8), L"s:0042");

  // New parameters are typed from their text alone.
  EXPECT_EQ(Load(xml, PERSIST_REPLACEALL), S_OK);
  // Freshly made parameters take the kind of their text: "007" becomes integer 7 and "12.50"
  // becomes a real. "1e+300" stays text when no real parameter is there to read it as a real.
  EXPECT_EQ(ValueAt(0), L"i:7");
  EXPECT_EQ(ValueAt(1), L"d:12.5");
  EXPECT_EQ(ValueAt(2), L"s:1e+300");
}

// The display text of reals keeps six digits, as "0.333333" above shows. Each value here needs
// more digits, or an exponent, to be written whole.
TEST_F(XMLTest, RealsThatTheirDisplayTextWouldCutAreWrittenWhole) {
  AddReal(L"Huge", 1e300);
  AddReal(L"Most", -DBL_MAX);
  AddReal(L"Least", DBL_MIN);
  AddReal(L"Nano", 1e-9);
  AddReal(L"Gain", 2.5);
  SmartPtrAttach<LoggingXMLStream> xml(Save(0));
  EXPECT_EQ(xml->Dump(), L"Huge=1e+300;Most=-1.7976931348623157e+308;Least=2.2250738585072014e-308;Nano=1e-09;Gain=2.5");
  // Every value is reset to 0.0 first, so the exact doubles checked below must come from the
  // stream.
  for (LONG i = 0; i < Count(); ++i) ASSERT_EQ(Params()->put_Item(i, NewReal(0.0)), S_OK);
  EXPECT_EQ(Load(xml, 0), S_OK);
  const double expected[] = {1e300, -DBL_MAX, DBL_MIN, 1e-9, 2.5};
  for (LONG i = 0; i < Count(); ++i) {
    IVariant* value = nullptr;
    ASSERT_GE(Params()->get_ItemVariant(i, &value), 0);
    SmartPtrAttach<IVariant> held(value);
    // The parameters were reals before the load, so none may turn into an integer, not even 2.5's
    // neighbours or 1e300 written without a decimal point.
    EXPECT_NE(value->IsNumber(), VARIANT_INTEGER);
    EXPECT_EQ(value->get_Double(), expected[i]) << "parameter " << i;
  }
}

// Child names match ignoring case ("VALUE", "flags"). P gets 2.5, hex flags 0x40013 and a Choices
// object from the factory. Q has no Value child, decimal Flags "17", and a child no object can be
// made from.
TEST_F(XMLTest, FullFormIsLoadedChildByChild) {
  SmartPtrAttach<CTestPersistObject> old(new CTestPersistObject(L"Old"));
  AddNumber(L"P", 0, old->Face(), 0x3);
  AddNumber(L"Q", 0, old->Face(), 0x3);
  SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
  // Called with a child's name; only "Choices" yields an object, here one holding data 11, and
  // every other name yields null.
  xml->SetObjectFactory([](const std::wstring& name, LoggingXMLStream*) -> IUnknown* {
    if (name != L"Choices") return nullptr;
    return static_cast<IDataPersist*>(new CTestPersistObject(L"Choices", 11));
  });
  LoggingXMLStream* p = xml->AddChild(L"P");
  p->AddChild(L"VALUE", L"2.5");
  p->AddChild(L"flags", L"#040013");
  p->AddChild(L"Choices")->AddChild(L"Data", L"11");
  LoggingXMLStream* q = xml->AddChild(L"Q");
  q->AddChild(L"Flags", L"17");
  q->AddChild(L"Unknown");  // no object can be made from it: the descriptor goes

  EXPECT_EQ(Load(xml, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"d:2.5");
  EXPECT_EQ(FlagsAt(0), 0x40013);
  IUnknown* descriptor = nullptr;
  ASSERT_EQ(Params()->get_ItemDescriptor(0, &descriptor), S_OK);
  SmartPtrAttach<IUnknown> held(descriptor);
  EXPECT_EQ(ObjectNameOf(descriptor), L"Choices");
  EXPECT_EQ(ValueAt(1), L"i:0") << "no Value child: the value stays";
  EXPECT_EQ(FlagsAt(1), 17) << "Flags without # is decimal";
  EXPECT_EQ(DescriptorAt(1), nullptr);
}

// When an element refuses to open, only that element is skipped: A keeps 1 while B becomes 20.
// With REPLACEALL the skipped element adds no parameter, so only B is left.
TEST_F(XMLTest, AnElementThatCannotBeOpenedIsPassedOver) {
  AddNumber(L"A", 1);
  AddNumber(L"B", 2);
  SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
  xml->AddChild(L"A", L"10");
  xml->AddChild(L"B", L"20");
  xml->RefuseOpening(L"A");
  EXPECT_EQ(Load(xml, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"i:1");
  EXPECT_EQ(ValueAt(1), L"i:20");
  EXPECT_EQ(Load(xml, PERSIST_REPLACEALL), S_OK);
  EXPECT_EQ(Names(), (Lines{L"B"}));
}

// REPLACEALL removes Old and adds one parameter per element, in stream order, with flags 0 and no
// descriptor. Leading spaces still read as integer 12. Ten digits stay text here, even though an
// existing integer parameter above accepted the ten-digit 2147483647.
TEST_F(XMLTest, ReplaceAllTypesEachValueFromItsText) {
  SmartPtrAttach<CTestPersistObject> descriptor(new CTestPersistObject);
  AddNumber(L"Old", 1, descriptor->Face(), 0x13);
  SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
  xml->AddChild(L"Count", L"  12");
  xml->AddChild(L"Gain", L"2.5");
  xml->AddChild(L"Serial", L"1234567890");
  xml->AddChild(L"Version", L"1.2.3");
  xml->AddChild(L"Empty", L"");
  LoggingXMLStream* full = xml->AddChild(L"Full", L"");
  full->AddChild(L"Value", L"3");
  EXPECT_EQ(Load(xml, PERSIST_REPLACEALL), S_OK);
  EXPECT_EQ(Names(), (Lines{L"Count", L"Gain", L"Serial", L"Version", L"Empty", L"Full"}));
  EXPECT_EQ(ValueAt(0), L"i:12");
  EXPECT_EQ(ValueAt(1), L"d:2.5");
  EXPECT_EQ(ValueAt(2), L"s:1234567890") << "ten digits stay text";
  EXPECT_EQ(ValueAt(3), L"s:1.2.3");
  EXPECT_EQ(ValueAt(4), L"s:");
  EXPECT_EQ(ValueAt(5), L"s:") << "children of an element are not looked at";
  for (LONG i = 0; i < Count(); ++i) {
    EXPECT_EQ(FlagsAt(i), 0);
    EXPECT_EQ(DescriptorAt(i), nullptr);
  }
}

// A compact save read back with REPLACEALL into an emptied collection keeps names, order and typed
// values.
TEST_F(XMLTest, SaveAndReplaceAllKeepsNamesOrderAndValues) {
  AddNumber(L"Wait", 0, nullptr, 0x13);
  AddReal(L"Gain", 0.125);
  AddText(L"Label", L"x y");
  SmartPtrAttach<LoggingXMLStream> xml(Save(PERSIST_COMPACT));
  m_Parameters->RemoveAll();
  EXPECT_EQ(Load(xml, PERSIST_REPLACEALL), S_OK);
  EXPECT_EQ(Names(), (Lines{L"Wait", L"Gain", L"Label"}));
  EXPECT_EQ(ValueAt(0), L"i:0");
  EXPECT_EQ(ValueAt(1), L"d:0.125");
  EXPECT_EQ(ValueAt(2), L"s:x y");
}

// --- Params_SaveXMLUnk ----------------------------------------------------------

TEST_F(XMLTest, UnkWritesNothingForNumbersAndStrings) {
  // Only object values that save themselves produce XMLUnk elements. Numbers, even with flags,
  // strings and non-persisting objects write nothing at all.
  AddNumber(L"A", 1, nullptr, 0x10);
  AddText(L"B", L"b");
  SmartPtrAttach<CTestPlainObject> plain(new CTestPlainObject);
  AddObject(L"C", plain->Face());  // an object that does not save itself
  SmartPtrAttach<LoggingXMLStream> xml(SaveUnk(0));
  EXPECT_TRUE(xml->Log().empty());
}

// Layout: Begin name, Flags, the value object under its component name, then an ItemDescriptor
// element wrapping the descriptor object, then End. The skipped Number still counts for naming, so
// the nameless third parameter is written as Item3.
TEST_F(XMLTest, UnkWritesFlagsObjectAndDescriptorInOrder) {
  SmartPtrAttach<CTestPersistObject> vector(new CTestPersistObject(L"DblVector", 5));
  SmartPtrAttach<CTestPersistObject> settings(new CTestPersistObject(L"MotionSettings", 6));
  AddNumber(L"Number", 1);
  AddObject(L"Positions", vector->Face(), settings->Face(), 0x10);
  AddObject(L"", vector->Face());
  SmartPtrAttach<LoggingXMLStream> xml(SaveUnk(0x00800000));
  EXPECT_EQ(xml->Log(),
            (Lines{L"Begin Positions", L"Element Positions/Flags = #000010", L"BeginObject Positions/DblVector",
                   L"Element Positions/DblVector/Data = 5", L"End Positions/DblVector",
                   L"Begin Positions/ItemDescriptor", L"BeginObject Positions/ItemDescriptor/MotionSettings",
                   L"Element Positions/ItemDescriptor/MotionSettings/Data = 6",
                   L"End Positions/ItemDescriptor/MotionSettings", L"End Positions/ItemDescriptor", L"End Positions",
                   L"Begin Item3", L"BeginObject Item3/DblVector", L"Element Item3/DblVector/Data = 5",
                   L"End Item3/DblVector", L"End Item3"}));
  // The save mode 0x00800000 reaches both objects unchanged.
  EXPECT_EQ(vector->LastMode(), 0x00800000);
  EXPECT_EQ(settings->LastMode(), 0x00800000);
}

// --- Params_LoadXMLUnk ----------------------------------------------------------

TEST_F(XMLTest, UnkRoundTripRestoresObjectsFlagsAndDescriptors) {
  // The update turns the integer Positions into the saved vector object itself (same identity),
  // and sets its flags and descriptor. The second load uses REPLACEALL into an empty collection
  // and adds Positions again.
  SmartPtrAttach<CTestPersistObject> vector(new CTestPersistObject(L"DblVector", 5));
  SmartPtrAttach<CTestPersistObject> settings(new CTestPersistObject(L"MotionSettings", 6));
  AddObject(L"Positions", vector->Face(), settings->Face(), 0x10);
  SmartPtrAttach<LoggingXMLStream> xml(SaveUnk(0));
  m_Parameters->RemoveAll();
  AddNumber(L"Positions", 0, nullptr, 0x3);
  EXPECT_EQ(LoadUnk(xml, 0), S_OK);
  IUnknown* value = nullptr;
  ASSERT_EQ(Params()->get_Item(0, &value), S_OK);
  SmartPtrAttach<IUnknown> held(value);
  EXPECT_EQ(IdentityOf(value), IdentityOf(vector->Face()));
  EXPECT_EQ(FlagsAt(0), 0x10);
  EXPECT_EQ(DescriptorAt(0), IdentityOf(settings->Face()));

  m_Parameters->RemoveAll();
  EXPECT_EQ(LoadUnk(xml, PERSIST_REPLACEALL), S_OK);
  EXPECT_EQ(Names(), (Lines{L"Positions"}));
  EXPECT_EQ(ValueAt(0), L"o:DblVector");
  EXPECT_EQ(FlagsAt(0), 0x10);
  EXPECT_EQ(DescriptorAt(0), IdentityOf(settings->Face()));
}

// A stream call that fails (with another status than the E_FAIL that says
// nothing is there) fails the load, in every mode, wherever it comes; a
// load that meets none gives what the stream holds.
TEST_F(XMLTest, AFailingStreamCallFailsTheUnkLoadWhereverItComes) {
  // Each pass rebuilds the collection with fresh held objects holding 0, so a partial earlier load
  // cannot help the next one. The check for k below 1000 stops the loop if a run never gets
  // through without a fired failure.
  SmartPtrAttach<CTestPersistObject> vector(new CTestPersistObject(L"DblVector", 5));
  SmartPtrAttach<CTestPersistObject> settings(new CTestPersistObject(L"MotionSettings", 6));
  SmartPtrAttach<CTestPersistObject> other(new CTestPersistObject(L"DblVector", 7));
  AddObject(L"Positions", vector->Face(), settings->Face(), 0x10);
  AddObject(L"Speeds", other->Face(), nullptr, 0);
  SmartPtrAttach<LoggingXMLStream> saved(SaveUnk(0));
  struct Case {
    const char* what;
    LONG mode;
  };
  for (const Case& c : {Case{"update", 0}, Case{"replace all", PERSIST_REPLACEALL},
                        Case{"reuse objects", PERSIST_REUSEOBJECTS}}) {
    long calls = 0;
    for (long k = 1;; ++k) {
      m_Parameters->RemoveAll();
      SmartPtrAttach<CTestPersistObject> heldPositions(new CTestPersistObject(L"DblVector", 0));
      SmartPtrAttach<CTestPersistObject> heldSpeeds(new CTestPersistObject(L"DblVector", 0));
      AddObject(L"Positions", heldPositions->Face());
      AddObject(L"Speeds", heldSpeeds->Face());
      saved->Rewind();
      SmartPtrAttach<IXMLStream> failing(failing_host::NewFailingXMLStream(saved.Get()));
      failing_host::Arm(k);
      LONG status = Params()->Params_LoadXMLUnk(failing.Get(), c.mode);
      failing_host::Disarm();
      std::string where = std::string(c.what) + ", k=" + std::to_string(k) + " (" + failing_host::FailedOperation() + ")";
      if (!failing_host::Fired()) {
        EXPECT_EQ(status, S_OK) << where;
        EXPECT_EQ(Names(), (Lines{L"Positions", L"Speeds"})) << where;
        EXPECT_EQ(FlagsAt(0), 0x10) << where;
        EXPECT_EQ(DescriptorAt(0), IdentityOf(settings->Face())) << where;
        // Only REUSEOBJECTS loads into the held objects, so only that mode shows the saved data 5
        // and 7 inside them.
        if (c.mode == PERSIST_REUSEOBJECTS) {
          EXPECT_EQ(heldPositions->Data(), 5) << where;
          EXPECT_EQ(heldSpeeds->Data(), 7) << where;
        }
        calls = failing_host::Calls();
        break;
      }
      EXPECT_LT(status, 0) << where << ": a load that met a failing stream call reported success";
      ASSERT_LT(k, 1000) << c.what;
    }
    // At least six calls per mode shows both elements were walked through.
    EXPECT_GE(calls, 6) << c.what;
  }
  m_Parameters->RemoveAll();
}

// The loaded element has only an object child, held by the stream through HoldObject. The value
// becomes that object, and the old flags 0x13 and the old descriptor are cleared, not kept.
TEST_F(XMLTest, UnkElementWithoutFlagsOrDescriptorResetsThem) {
  SmartPtrAttach<CTestPersistObject> old(new CTestPersistObject(L"Old"));
  SmartPtrAttach<CTestPersistObject> stored(new CTestPersistObject(L"DblVector"));
  AddNumber(L"P", 0, old->Face(), 0x13);
  SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
  xml->AddChild(L"P")->AddChild(L"DblVector")->HoldObject(stored->Face());
  EXPECT_EQ(LoadUnk(xml, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"o:DblVector");
  EXPECT_EQ(FlagsAt(0), 0);
  EXPECT_EQ(DescriptorAt(0), nullptr);
}

// The nameless parameter is saved as Item1. On load, Item1 does not match an empty name, so
// nothing changes: the flags check shows the old 0x10, not a reload. Once a parameter really named
// Item1 exists at index 1, that parameter takes the element.
TEST_F(XMLTest, UnkNamelessParameterComesBackOnlyUnderItemName) {
  SmartPtrAttach<CTestPersistObject> vector(new CTestPersistObject(L"DblVector", 5));
  AddObject(L"", vector->Face(), nullptr, 0x10);
  SmartPtrAttach<LoggingXMLStream> xml(SaveUnk(0));
  EXPECT_EQ(xml->Dump(), L"Item1{Flags=#000010;DblVector{Data=5}}");
  EXPECT_EQ(LoadUnk(xml, 0), S_OK);
  EXPECT_EQ(FlagsAt(0), 0x10) << "the empty name is not Item1: nothing is updated";
  AddNumber(L"Item1", 0);
  EXPECT_EQ(LoadUnk(xml, 0), S_OK);
  EXPECT_EQ(ValueAt(1), L"o:DblVector");
  EXPECT_EQ(FlagsAt(1), 0x10);
}

// Reuse compares component names ignoring case, over the shorter name's length. "dblvector" and
// "DblVec" both match DblVector, so held loads twice and ends with 43, the later value. "Other"
// and "DblVector" differ in their first five letters, so other is left alone and stays the value.
TEST_F(XMLTest, UnkReuseLoadsOnlyIntoAnObjectOfTheSameComponent) {
  SmartPtrAttach<CTestPersistObject> held(new CTestPersistObject(L"DblVector", 1));
  SmartPtrAttach<CTestPersistObject> other(new CTestPersistObject(L"Other", 1));
  AddObject(L"Same", held->Face());
  AddObject(L"Prefix", held->Face());
  AddObject(L"Different", other->Face());
  SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
  xml->AddChild(L"Same")->AddChild(L"dblvector")->AddChild(L"Data", L"42");
  xml->AddChild(L"Prefix")->AddChild(L"DblVec")->AddChild(L"Data", L"43");
  xml->AddChild(L"Different")->AddChild(L"DblVector")->AddChild(L"Data", L"44");

  EXPECT_EQ(LoadUnk(xml, PERSIST_REUSEOBJECTS), S_OK);
  EXPECT_EQ(held->LoadCalls(), 2) << "the name agrees ignoring case, over the shorter of the two";
  EXPECT_EQ(held->Data(), 43);
  EXPECT_EQ(held->LastMode(), 0) << "objects load with mode 0";
  EXPECT_EQ(other->LoadCalls(), 0);
  EXPECT_EQ(other->Data(), 1);
  IUnknown* value = nullptr;
  ASSERT_EQ(Params()->get_Item(2, &value), S_OK);
  SmartPtrAttach<IUnknown> kept(value);
  EXPECT_EQ(IdentityOf(value), IdentityOf(other->Face())) << "the held object is put back";
}

// Even when an element refuses to open, its parameter is reset: the value becomes empty, flags 0
// and descriptor null. In mode 0 this happens for both P and Q.
TEST_F(XMLTest, UnkElementThatCannotBeOpenedStillResetsItsParameter) {
  SmartPtrAttach<CTestPersistObject> descriptor(new CTestPersistObject(L"D"));
  SmartPtrAttach<CTestPersistObject> held(new CTestPersistObject(L"DblVector"));
  AddNumber(L"P", 5, descriptor->Face(), 0x10);
  AddObject(L"Q", held->Face(), descriptor->Face(), 0x10);
  SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
  xml->AddChild(L"P");
  xml->AddChild(L"Q");
  xml->RefuseOpening(L"P");
  xml->RefuseOpening(L"Q");
  EXPECT_EQ(LoadUnk(xml, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"empty");
  EXPECT_EQ(FlagsAt(0), 0);
  EXPECT_EQ(DescriptorAt(0), nullptr);
  EXPECT_EQ(ValueAt(1), L"empty");

  m_Parameters->RemoveAll();
  AddObject(L"Q", held->Face(), descriptor->Face(), 0x10);
  // With REUSEOBJECTS the held object goes back as the value, but flags and descriptor are still
  // reset.
  EXPECT_EQ(LoadUnk(xml, PERSIST_REUSEOBJECTS), S_OK);
  EXPECT_EQ(ValueAt(0), L"o:DblVector") << "with REUSEOBJECTS the held object is put back";
  EXPECT_EQ(FlagsAt(0), 0);
  EXPECT_EQ(DescriptorAt(0), nullptr);
}

// REPLACEALL drops Old and NoObject, which has flags but no object. Vector is added with its
// object and with "#000020" read as hex 0x20.
TEST_F(XMLTest, UnkReplaceAllAddsOnlyElementsThatYieldAnObject) {
  SmartPtrAttach<CTestPersistObject> stored(new CTestPersistObject(L"DblVector"));
  AddNumber(L"Old", 1);
  SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
  xml->AddChild(L"NoObject")->AddChild(L"Flags", L"#10");
  LoggingXMLStream* withObject = xml->AddChild(L"Vector");
  withObject->AddChild(L"Flags", L"#000020");
  withObject->AddChild(L"DblVector")->HoldObject(stored->Face());
  EXPECT_EQ(LoadUnk(xml, PERSIST_REPLACEALL), S_OK);
  EXPECT_EQ(Names(), (Lines{L"Vector"}));
  EXPECT_EQ(FlagsAt(0), 0x20);
  EXPECT_EQ(ValueAt(0), L"o:DblVector");
}

// A collection that saves itself as XMLUnk elements: its own value or
// descriptor pointing back at it must not make it save itself forever.
class CSelfSavingCollection final : public CObject<CSelfSavingCollection>,
                                    public IParametersImpl<CSelfSavingCollection, IParameters>,
                                    public IDataPersist {
 public:
  // Supplies IUnknown for the class through the library's macro.
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CSelfSavingCollection>* InterfaceMap() {
    // Both interfaces are listed so the collection can be stored as an object value that saves
    // itself through IDataPersist.
    static const InterfaceMapEntry<CSelfSavingCollection> kMap[] = {
        INTERFACE_ENTRY(CSelfSavingCollection, IParameters),
        INTERFACE_ENTRY(CSelfSavingCollection, IDataPersist),
        INTERFACE_MAP_END,
    };
    return kMap;
  }
  // Writes both forms into the same stream. The first call's status is ignored, and the XMLUnk
  // call's status is what Save returns.
  LONG Save(IDataStream* stream, LONG mode) override {
    Params_SaveXML(stream, mode);
    return Params_SaveXMLUnk(stream, mode);
  }
  // Loading is never used by the test and reports E_NOTIMPL.
  LONG Load(IDataStream*, LONG) override { return E_NOTIMPL; }
};

// The collection holds itself as both value and descriptor, with flags 0x10. The expected dump has
// an empty Value, the flags, and no object element, so the save does not enter itself again.
TEST_F(XMLTest, ACollectionThatHoldsItselfIsNotSavedInsideItself) {
  SmartPtrAttach<CSelfSavingCollection> collection(new CSelfSavingCollection);
  SmartPtrAttach<IString> name(ISCreate(L"Self"));
  SmartPtrAttach<IVariant> self(NewObjectVariant(static_cast<IDataPersist*>(collection.Get())));
  ASSERT_EQ(collection->Add(name, self, static_cast<IDataPersist*>(collection.Get()), 0x10), S_OK);
  SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
  EXPECT_EQ(collection->Save(static_cast<IXMLStream*>(xml.Get()), 0), S_OK);
  EXPECT_EQ(xml->Dump(), L"Self{Value=;Flags=#000010}");
  // Without this, the collection keeps a reference to itself through its own parameter and is
  // never freed.
  collection->RemoveAll();  // the cycle through the parameter
}

}  // namespace
