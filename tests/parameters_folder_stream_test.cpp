// Folder-stream persistence of the parameter collection, against call-logging
// folder streams: the exact entries written (value or folder entries, their
// "Value"/"Unknown"/"Flags"/"Descriptor" children, the flag bytes), the
// compact rules, "Item<n>" names, update and add modes on loading, and the
// portable forms of file paths against a real "Registry".
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FailingHost.h"
#include "PersistenceFixture.h"
#include "ScopedEnvironment.h"

namespace {

typedef std::vector<std::wstring> Lines;

// Adds save and load helpers around the collection and a filter that keeps only the write calls of
// a log.
class FolderStreamTest : public PersistenceTest {
 protected:
  // Saves the collection into a new logging folder through the interface slot.
  SmartPtrAttach<LoggingFolderStream> Save(LONG mode) {
    SmartPtrAttach<LoggingFolderStream> folder(LoggingFolderStream::Create());
    EXPECT_EQ(Params()->Params_SaveFolderStream(static_cast<IFolderStream*>(folder.Get()), mode), S_OK);
    return SmartPtrAttach<LoggingFolderStream>(folder.Detach());
  }
  // Returns the load status unchecked, so each test compares it itself.
  LONG Load(LoggingFolderStream* folder, LONG mode) {
    return Params()->Params_LoadFolderStream(static_cast<IFolderStream*>(folder), mode);
  }
  // Only the write calls of a log.
  static Lines Writes(const CallLog& log) {
    // rfind with position 0 acts as a starts-with test. Read calls are dropped, so a log can be
    // compared against what a save wrote.
    Lines writes;
    for (const std::wstring& line : log) {
      if (line.rfind(L"Write", 0) == 0 || line.rfind(L"CreateFolder", 0) == 0) writes.push_back(line);
    }
    return writes;
  }
};

// --- Saving: the form of each entry -----------------------------------------

TEST_F(FolderStreamTest, PlainParametersAreValueEntriesAndComeBackByName) {
  // Parameters without flags or descriptor become one WriteValue each, tagged i:, d: or s: by
  // variant type.
  AddNumber(L"Speed", 5);
  AddReal(L"Gain", 2.5);
  AddText(L"Label", L"abc");
  SmartPtrAttach<LoggingFolderStream> folder(Save(0));
  EXPECT_EQ(folder->Log(), (Lines{L"WriteValue Speed = i:5", L"WriteValue Gain = d:2.5", L"WriteValue Label = s:abc"}));

  SmartPtrAttach<IVariant> zero(NewNumber(0));
  // Sets every value to 0 so the load below must restore them. Clearing the log keeps only the
  // load's calls.
  for (LONG i = 0; i < 3; ++i) ASSERT_EQ(Params()->put_Item(i, zero), S_OK);
  folder->ClearLog();
  EXPECT_EQ(Load(folder, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"i:5");
  EXPECT_EQ(ValueAt(1), L"d:2.5");
  EXPECT_EQ(ValueAt(2), L"s:abc");
  EXPECT_EQ(Count(), 3);
  // Update mode reads each entry by the parameter's own name, in the collection's order, and adds
  // nothing.
  EXPECT_EQ(folder->Log(), (Lines{L"ReadValue Speed", L"ReadValue Gain", L"ReadValue Label"}));
}

TEST_F(FolderStreamTest, FlaggedParameterIsAFolderWithValueThenFourFlagBytes) {
  AddText(L"Path", L"abc", nullptr, 0x10);
  // The cast is needed because 0x80402010 exceeds LONG's range. The flags are written low byte
  // first, so 0x80402010 appears as "10 20 40 80".
  AddNumber(L"Big", 1, nullptr, static_cast<LONG>(0x80402010u));
  SmartPtrAttach<LoggingFolderStream> folder(Save(0));
  EXPECT_EQ(folder->Log(), (Lines{L"CreateFolder Path", L"WriteValue Path/Value = s:abc",
                                  L"WriteBytes Path/Flags = 10 00 00 00", L"CreateFolder Big",
                                  L"WriteValue Big/Value = i:1", L"WriteBytes Big/Flags = 10 20 40 80"}));
}

// Picks which value a case stores. CollectionItself puts the collection into itself.
enum class ValueKind { Number, Text, Object, CollectionItself };
// Picks the descriptor for a case. In the expected logs a persisting descriptor shows its name
// ("Settings"), while the choice list and the bindings show "?".
enum class DescriptorKind { None, ChoiceList, Binding, BindingToObject, Persisting, CollectionItself };

struct EntryCase {
  const char* what;
  LONG flags;
  ValueKind value;
  DescriptorKind descriptor;
  LONG mode;
  Lines expected;
};

class FolderEntryFormTest : public FolderStreamTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(FolderEntryFormTest, WritesExactlyTheseEntries) {
  const EntryCase& c = GetParam();
  // Every descriptor candidate is built on each run, and the switch below selects one of them.
  SmartPtrAttach<CTestPersistObject> valueObject(new CTestPersistObject(L"Vector", 4));
  SmartPtrAttach<CTestPersistObject> persisting(new CTestPersistObject(L"Settings", 8));
  SmartPtrAttach<IString> choices(ISCreate(L"Fast|Slow|Off"));
  SmartPtrAttach<IVariant> boundNumber(NewNumber(33));
  SmartPtrAttach<CTestBinding> binding(new CTestBinding(true, boundNumber));
  // This binding is bound to the same object used as an object value, so an object value and its
  // binding can be tested together.
  SmartPtrAttach<CTestBinding> objectBinding(new CTestBinding(true, valueObject->Face()));

  IUnknown* descriptor = nullptr;
  switch (c.descriptor) {
    case DescriptorKind::None: break;
    case DescriptorKind::ChoiceList: descriptor = choices.Get(); break;
    case DescriptorKind::Binding: descriptor = binding->Face(); break;
    case DescriptorKind::BindingToObject: descriptor = objectBinding->Face(); break;
    case DescriptorKind::Persisting: descriptor = persisting->Face(); break;
    // Making the collection its own descriptor gives it a reference to itself. The RemoveAll at
    // the end of the test undoes this.
    case DescriptorKind::CollectionItself: descriptor = static_cast<IParameters*>(m_Parameters); break;
  }
  switch (c.value) {
    case ValueKind::Number: AddNumber(L"P", 2, descriptor, c.flags); break;
    case ValueKind::Text: AddText(L"P", L"t", descriptor, c.flags); break;
    case ValueKind::Object: AddObject(L"P", valueObject->Face(), descriptor, c.flags); break;
    case ValueKind::CollectionItself: AddObject(L"P", static_cast<IParameters*>(m_Parameters), descriptor, c.flags); break;
  }
  // The log must match exactly, entry order included: folder first, then Value or Unknown, then
  // Flags, then Descriptor.
  SmartPtrAttach<LoggingFolderStream> folder(Save(c.mode));
  EXPECT_EQ(folder->Log(), c.expected);

  // Saving never changes the collection.
  EXPECT_EQ(FlagsAt(0), c.flags);
  // IdentityOf(nullptr) is compared when a case has no descriptor.
  EXPECT_EQ(DescriptorAt(0), IdentityOf(descriptor));
  // Breaks the reference the collection may hold to itself.
  m_Parameters->RemoveAll();
}

const LONG kCompact = PERSIST_COMPACT;

// The case texts call the lowest hex digit the kind, 0x40000 transient and 0x04000000 NOSAVE.
// Flags go out low byte first, so 0x40000 is written as "00 00 04 00". In compact mode, kinds 3
// and 5, whole flags 9 and a choice list yield one plain WriteValue. Transient kinds 0 and 7
// without a descriptor, and every NOSAVE case except kind 3, are skipped. A bound parameter writes
// the bound value (33) and keeps its Descriptor entry.
INSTANTIATE_TEST_SUITE_P(
    Forms, FolderEntryFormTest,
    ::testing::Values(
        EntryCase{"compact kind 3 number: plain value, flags not stored", 0x13, ValueKind::Number,
                  DescriptorKind::None, kCompact, {L"WriteValue P = i:2"}},
        EntryCase{"NOSAVE without compact: never written", 0x04040003, ValueKind::Number, DescriptorKind::None, 0, {}},
        EntryCase{"NOSAVE kind 3 compact: plain value", 0x04040003, ValueKind::Number, DescriptorKind::None,
                  kCompact, {L"WriteValue P = i:2"}},
        EntryCase{"NOSAVE transient kind 0 compact: skipped", 0x04040000, ValueKind::Number,
                  DescriptorKind::None, kCompact, {}},
        EntryCase{"NOSAVE kind 7 compact: skipped", 0x04040027, ValueKind::Number, DescriptorKind::None, kCompact, {}},
        EntryCase{"NOSAVE with a descriptor compact: skipped", 0x04000010, ValueKind::Number,
                  DescriptorKind::Persisting, kCompact, {}},
        EntryCase{"transient kind 0 compact, no descriptor: skipped", 0x40000, ValueKind::Number,
                  DescriptorKind::None, kCompact, {}},
        EntryCase{"transient kind 7 compact, no descriptor: skipped", 0x40007, ValueKind::Text,
                  DescriptorKind::None, kCompact, {}},
        EntryCase{"transient kind 0 compact with a descriptor: saved with its flags",
                  0x40000,
                  ValueKind::Number,
                  DescriptorKind::Persisting,
                  kCompact,
                  {L"CreateFolder P", L"WriteValue P/Value = i:2", L"WriteBytes P/Flags = 00 00 04 00",
                   L"WriteObject P/Descriptor Settings"}},
        EntryCase{"transient kind 5 compact: plain value", 0x40005, ValueKind::Number, DescriptorKind::None,
                  kCompact, {L"WriteValue P = i:2"}},
        EntryCase{"transient kind 3 compact with a descriptor: folder without flags",
                  0x40003,
                  ValueKind::Number,
                  DescriptorKind::Persisting,
                  kCompact,
                  {L"CreateFolder P", L"WriteValue P/Value = i:2", L"WriteObject P/Descriptor Settings"}},
        EntryCase{"transient without compact: saved with flags",
                  0x40000,
                  ValueKind::Number,
                  DescriptorKind::None,
                  0,
                  {L"CreateFolder P", L"WriteValue P/Value = i:2", L"WriteBytes P/Flags = 00 00 04 00"}},
        EntryCase{"whole flags 9 compact: plain value", 9, ValueKind::Number, DescriptorKind::None, kCompact,
                  {L"WriteValue P = i:2"}},
        EntryCase{"whole flags 9 without compact: flags stored",
                  9,
                  ValueKind::Number,
                  DescriptorKind::None,
                  0,
                  {L"CreateFolder P", L"WriteValue P/Value = i:2", L"WriteBytes P/Flags = 09 00 00 00"}},
        EntryCase{"choice list compact: only the chosen position", 0x43, ValueKind::Number,
                  DescriptorKind::ChoiceList, kCompact, {L"WriteValue P = i:2"}},
        EntryCase{"choice list without compact: flags and list",
                  0x43,
                  ValueKind::Number,
                  DescriptorKind::ChoiceList,
                  0,
                  {L"CreateFolder P", L"WriteValue P/Value = i:2", L"WriteBytes P/Flags = 43 00 00 00",
                   L"WriteObject P/Descriptor ?"}},
        EntryCase{"bound choice of kind 0 compact: flags and binding kept",
                  0x40,
                  ValueKind::Number,
                  DescriptorKind::Binding,
                  kCompact,
                  {L"CreateFolder P", L"WriteValue P/Value = i:33", L"WriteBytes P/Flags = 40 00 00 00",
                   L"WriteObject P/Descriptor ?"}},
        EntryCase{"bound choice of kind 3 compact: binding kept, kind clears the flags",
                  0x43,
                  ValueKind::Number,
                  DescriptorKind::Binding,
                  kCompact,
                  {L"CreateFolder P", L"WriteValue P/Value = i:33", L"WriteObject P/Descriptor ?"}},
        EntryCase{"descriptor, flags 0: folder without flags",
                  0,
                  ValueKind::Text,
                  DescriptorKind::Persisting,
                  0,
                  {L"CreateFolder P", L"WriteValue P/Value = s:t", L"WriteObject P/Descriptor Settings"}},
        EntryCase{"plain object value: folder with Unknown",
                  0,
                  ValueKind::Object,
                  DescriptorKind::None,
                  0,
                  {L"CreateFolder P", L"WriteObject P/Unknown Vector"}},
        EntryCase{"bound object value: binding and flags, no Unknown",
                  0x10,
                  ValueKind::Object,
                  DescriptorKind::BindingToObject,
                  0,
                  {L"CreateFolder P", L"WriteBytes P/Flags = 10 00 00 00", L"WriteObject P/Descriptor ?"}},
        EntryCase{"the collection as descriptor is not stored",
                  0x10,
                  ValueKind::Number,
                  DescriptorKind::CollectionItself,
                  0,
                  {L"CreateFolder P", L"WriteValue P/Value = i:2", L"WriteBytes P/Flags = 10 00 00 00"}},
        EntryCase{"the collection as value is not stored", 0, ValueKind::CollectionItself, DescriptorKind::None, 0,
                  {L"CreateFolder P"}}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(FolderStreamTest, ParametersWithoutANameAreStoredUnderTheirPosition) {
  // The second parameter has an empty name and the third is renamed to null below. Entries are
  // named "Item" plus the position counted from 1, so positions 1 and 2 become Item2 and Item3.
  AddNumber(L"First", 1);
  AddNumber(L"", 2);
  AddNumber(L"Third", 3, nullptr, 0x10);
  // Clearing the third name while it carries flags 0x10 shows that a nameless parameter stored as
  // a folder also takes the Item name.
  ASSERT_EQ(Params()->Rename(2, nullptr), S_OK);
  SmartPtrAttach<LoggingFolderStream> folder(Save(0));
  EXPECT_EQ(folder->Log(), (Lines{L"WriteValue First = i:1", L"WriteValue Item2 = i:2", L"CreateFolder Item3",
                                  L"WriteValue Item3/Value = i:3", L"WriteBytes Item3/Flags = 10 00 00 00"}));

  // Update mode looks each parameter up by its own name: the empty name does
  // not find Item2, the nameless parameter is passed over.
  SmartPtrAttach<IVariant> zero(NewNumber(0));
  // Zeroed values show which entries the update load found. Only "First" is restored to 1.
  for (LONG i = 0; i < 3; ++i) ASSERT_EQ(Params()->put_Item(i, zero), S_OK);
  EXPECT_EQ(Load(folder, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"i:1");
  EXPECT_EQ(ValueAt(1), L"i:0");
  EXPECT_EQ(ValueAt(2), L"i:0");

  // Add mode: the entries come back as parameters named Item2 and Item3.
  EXPECT_EQ(Load(folder, PERSIST_REPLACEALL), S_OK);
  EXPECT_EQ(Names(), (Lines{L"First", L"Item2", L"Item3"}));
  EXPECT_EQ(ValueAt(1), L"i:2");
  EXPECT_EQ(FlagsAt(2), 0x10);
}

TEST_F(FolderStreamTest, NothingIsWrittenOrReadWithoutAFolderStream) {
  AddNumber(L"A", 1);
  SmartPtrAttach<LoggingXMLStream> xml(LoggingXMLStream::Create());
  // A null stream and an XML stream both return S_OK for save and load, and the XML stream's log
  // stays empty.
  EXPECT_EQ(Params()->Params_SaveFolderStream(nullptr, 0), S_OK);
  EXPECT_EQ(Params()->Params_SaveFolderStream(static_cast<IXMLStream*>(xml.Get()), 0), S_OK);
  EXPECT_EQ(Params()->Params_LoadFolderStream(nullptr, PERSIST_REPLACEALL), S_OK);
  EXPECT_EQ(Params()->Params_LoadFolderStream(static_cast<IXMLStream*>(xml.Get()), PERSIST_REPLACEALL), S_OK);
  EXPECT_TRUE(xml->Log().empty());
  EXPECT_EQ(Count(), 1) << "REPLACEALL must not clear the collection when there is nothing to read";
}

TEST_F(FolderStreamTest, AnEmptyCollectionWritesNothing) {
  SmartPtrAttach<LoggingFolderStream> folder(Save(PERSIST_COMPACT));
  EXPECT_TRUE(folder->Log().empty());
}

// --- Loading in update mode --------------------------------------------------

TEST_F(FolderStreamTest, UpdateModeChangesValuesAndDescriptorsOnly) {
  SmartPtrAttach<CTestPersistObject> oldDescriptor(new CTestPersistObject(L"Old"));
  SmartPtrAttach<CTestPersistObject> newDescriptor(new CTestPersistObject(L"New"));
  SmartPtrAttach<CTestPersistObject> stored(new CTestPersistObject(L"Stored"));
  // The six parameters and the hand-built folder below cover each entry form: a plain value of
  // another type, a folder with Value, Flags and Descriptor, a Value-only folder, an empty folder,
  // a folder with Unknown, and no entry at all.
  AddNumber(L"Plain", 1, nullptr, 0x13);
  AddNumber(L"Flagged", 2, oldDescriptor->Face(), 0x10);
  AddNumber(L"Kept", 3, oldDescriptor->Face(), 0x20);
  AddNumber(L"Empty", 4);
  AddNumber(L"Object", 5);
  AddNumber(L"Missing", 6, nullptr, 0x3);

  SmartPtrAttach<LoggingFolderStream> folder(LoggingFolderStream::Create());
  // "Plain" was an integer. Update mode takes the stored variant as it is, so it becomes text.
  folder->PutValue(L"Plain", LoggedValue::Text(L"one"));
  LoggingFolderStream* flagged = folder->AddFolder(L"Flagged");
  flagged->PutValue(L"Value", LoggedValue::Real(2.5));
  flagged->PutBytes(L"Flags", {0x77, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE});  // longer than a flags word
  flagged->PutObject(L"Descriptor", newDescriptor->Face());
  // "Kept" has no Descriptor entry, so its old descriptor must survive the load.
  folder->AddFolder(L"Kept")->PutValue(L"Value", LoggedValue::Integer(30));
  folder->AddFolder(L"Empty");
  // A number parameter whose folder holds Unknown receives the stored object as its value.
  folder->AddFolder(L"Object")->PutObject(L"Unknown", stored->Face());
  // An entry matching no parameter is ignored. Update mode only looks up existing names, so the
  // count stays 6.
  folder->PutValue(L"Unrelated", LoggedValue::Integer(99));

  EXPECT_EQ(Load(folder, 0), S_OK);
  EXPECT_EQ(Count(), 6) << "update mode adds nothing";
  EXPECT_EQ(ValueAt(0), L"s:one");
  EXPECT_EQ(ValueAt(1), L"d:2.5");
  EXPECT_EQ(ValueAt(2), L"i:30");
  EXPECT_EQ(ValueAt(3), L"empty") << "a folder without Value or Unknown leaves an empty variant";
  EXPECT_EQ(ValueAt(4), L"o:Stored");
  EXPECT_EQ(ValueAt(5), L"i:6") << "a parameter without an entry keeps its value";
  // The stored flags are read but never applied.
  EXPECT_EQ(FlagsAt(0), 0x13);
  EXPECT_EQ(FlagsAt(1), 0x10);
  EXPECT_EQ(FlagsAt(5), 0x3);
  // The Descriptor entry replaces the old descriptor, while "Kept", without one, keeps "Old".
  EXPECT_EQ(DescriptorAt(1), IdentityOf(newDescriptor->Face()));
  EXPECT_EQ(DescriptorAt(2), IdentityOf(oldDescriptor->Face())) << "no Descriptor entry: the descriptor stays";
  // The flags are asked for as exactly 4 bytes.
  const CallLog& log = folder->Log();
  EXPECT_NE(std::find(log.begin(), log.end(), L"ReadBytes Flagged/Flags size 4"), log.end());
  // Counts the ReadBytes calls that did not ask for exactly 4 bytes. Even with the 8-byte entry,
  // none may exist.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::wstring& line) {
              return line.rfind(L"ReadBytes", 0) == 0 && line.find(L"size 4") == std::wstring::npos;
            }),
            0);
  m_Parameters->RemoveAll();
}

// A stream call that fails (with another status than the E_FAIL of an entry
// that is not there) fails the save or the load, whichever call it is; what
// the stream holds of the collection may then be partial, but it is never
// reported as saved or loaded.
TEST_F(FolderStreamTest, AFailingStreamCallFailsTheSaveAndTheLoadWhereverItComes) {
  SmartPtrAttach<CTestPersistObject> descriptor(new CTestPersistObject(L"Descriptor"));
  SmartPtrAttach<CTestPersistObject> stored(new CTestPersistObject(L"Stored"));
  // These four parameters give the save a plain value, a flagged folder with descriptor, an object
  // folder and a flags-only folder, so failures are injected across each form.
  AddNumber(L"Plain", 1);
  AddReal(L"Flagged", 2.5, descriptor->Face(), 0x10);
  AddObject(L"Object", stored->Face());
  AddNumber(L"Missing", 6, nullptr, 0x3);

  long saveCalls = 0;
  // Each pass arms the failure one call later. Once a pass finishes with no failure fired, every
  // earlier call has had its turn. The loop then ends and records the total number of stream
  // calls.
  for (long k = 1;; ++k) {
    SmartPtrAttach<LoggingFolderStream> folder(LoggingFolderStream::Create());
    SmartPtrAttach<IFolderStream> failing(failing_host::NewFailingFolderStream(folder.Get()));
    failing_host::Arm(k);
    LONG status = Params()->Params_SaveFolderStream(failing.Get(), 0);
    failing_host::Disarm();
    if (!failing_host::Fired()) {
      EXPECT_EQ(status, S_OK);
      saveCalls = failing_host::Calls();
      break;
    }
    // Every injected failure must give a negative status. The failed operation is printed to show
    // which call it was.
    EXPECT_LT(status, 0) << "save, k=" << k << " (" << failing_host::FailedOperation() << ")";
  }
  // The lower bound keeps the test from passing when the save made only a few stream calls.
  EXPECT_GE(saveCalls, 8);

  SmartPtrAttach<LoggingFolderStream> saved(Save(0));
  // An entry the folder does not hold is no failure: "Missing" keeps its value.
  m_Parameters->RemoveAll();
  AddNumber(L"Plain", 0);
  AddReal(L"Flagged", 0.0, nullptr, 0x10);
  AddNumber(L"Object", 0);
  AddNumber(L"NotStored", 7);
  long loadCalls = 0;
  for (long k = 1;; ++k) {
    // Each pass wraps the same saved folder afresh, so each load starts from the complete save.
    SmartPtrAttach<IFolderStream> failing(failing_host::NewFailingFolderStream(saved.Get()));
    failing_host::Arm(k);
    LONG status = Params()->Params_LoadFolderStream(failing.Get(), 0);
    failing_host::Disarm();
    if (!failing_host::Fired()) {
      EXPECT_EQ(status, S_OK);
      loadCalls = failing_host::Calls();
      break;
    }
    EXPECT_LT(status, 0) << "load, k=" << k << " (" << failing_host::FailedOperation() << ")";
  }
  EXPECT_GE(loadCalls, 8);
  // These values come from the last, undisturbed pass. The object entry turns the number 0 into
  // the stored object, and "NotStored" keeps its 7.
  EXPECT_EQ(ValueAt(0), L"i:1");
  EXPECT_EQ(ValueAt(1), L"d:2.5");
  EXPECT_EQ(ValueAt(2), L"o:Stored");
  EXPECT_EQ(ValueAt(3), L"i:7");
  m_Parameters->RemoveAll();
}

TEST_F(FolderStreamTest, UpdateModeReadsAValueEntryUnderTheNameTheFolderMatched) {
  AddNumber(L"WAIT", 0);
  SmartPtrAttach<LoggingFolderStream> folder(LoggingFolderStream::Create());
  // The folder's index now matches "WAIT" to the entry "Wait". The value 7 arrives only if the
  // read goes to the name the folder matched rather than to "WAIT".
  folder->SetIndexIgnoresCase(true);
  folder->PutValue(L"Wait", LoggedValue::Integer(7));
  EXPECT_EQ(Load(folder, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"i:7");
}

TEST_F(FolderStreamTest, CompactChoiceRoundTripKeepsTheStepsListAndFlags) {
  SmartPtrAttach<IString> choices(ISCreate(L"Fast|Slow|Off"));
  AddNumber(L"RunMethod", 2, choices, 0x43);
  SmartPtrAttach<LoggingFolderStream> folder(Save(PERSIST_COMPACT));
  // Compact mode keeps only the chosen position, 2. Neither flags nor the list are written.
  EXPECT_EQ(Writes(folder->Log()), (Lines{L"WriteValue RunMethod = i:2"}));

  SmartPtrAttach<IVariant> zero(NewNumber(0));
  ASSERT_EQ(Params()->put_Item(0, zero), S_OK);
  // Only the value is read back. The flags 0x43 and the list come from the parameter as it was,
  // not from the stream.
  EXPECT_EQ(Load(folder, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"i:2");
  EXPECT_EQ(FlagsAt(0), 0x43);
  EXPECT_EQ(DescriptorAt(0), IdentityOf(choices.Get()));
}

TEST_F(FolderStreamTest, BoundObjectComesBackAsAnEmptyValueWithItsBinding) {
  SmartPtrAttach<CTestPersistObject> source(new CTestPersistObject(L"Source"));
  SmartPtrAttach<CTestBinding> binding(new CTestBinding(true, source->Face()));
  AddObject(L"Input", source->Face(), binding->Face(), 0x10);
  SmartPtrAttach<LoggingFolderStream> folder(Save(0));
  // The bound object's folder holds Flags and Descriptor but no Unknown, because the value comes
  // from the binding.
  LoggingFolderStream* entry = folder->SubFolder(L"Input");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->EntryNames(), (Lines{L"Flags", L"Descriptor"}));

  // A step built afresh: the same parameter, neither value nor binding yet.
  m_Parameters->RemoveAll();
  // The load must bring back the binding from the Descriptor entry. With no Value or Unknown
  // entry, the stored variant stays empty.
  AddNumber(L"Input", 0, nullptr, 0x10);
  EXPECT_EQ(Load(folder, 0), S_OK);
  EXPECT_EQ(DescriptorAt(0), IdentityOf(binding->Face()));
  // Without its binding the parameter shows the stored variant: empty.
  ASSERT_EQ(Params()->put_ItemDescriptor(0, nullptr), S_OK);
  EXPECT_EQ(ValueAt(0), L"empty");
}

// --- Loading in add mode -----------------------------------------------------

TEST_F(FolderStreamTest, ReplaceAllRebuildsTheCollectionInTheFoldersOrder) {
  SmartPtrAttach<CTestPersistObject> descriptor(new CTestPersistObject(L"Settings"));
  // A, B and C exist first. REPLACEALL drops A and rebuilds the collection from the folder's
  // entries in the folder's order.
  AddNumber(L"A", 1);
  AddNumber(L"B", 2, nullptr, 0x13);
  AddNumber(L"C", 3);

  SmartPtrAttach<LoggingFolderStream> folder(LoggingFolderStream::Create());
  folder->PutValue(L"C", LoggedValue::Integer(30));
  LoggingFolderStream* b = folder->AddFolder(L"B");
  b->PutValue(L"Value", LoggedValue::Real(0.5));
  // These bytes read low byte first as 0x40013, which add mode takes over as the flags.
  b->PutBytes(L"Flags", {0x13, 0x00, 0x04, 0x00});
  b->PutObject(L"Descriptor", descriptor->Face());
  folder->PutValue(L"New", LoggedValue::Text(L"n"));
  // Writing "C" again replaces the first entry where it stands, so C stays first with 31.
  folder->PutValue(L"C", LoggedValue::Integer(31));  // replaced in place

  EXPECT_EQ(Load(folder, PERSIST_REPLACEALL), S_OK);
  EXPECT_EQ(Names(), (Lines{L"C", L"B", L"New"}));
  EXPECT_EQ(ValueAt(0), L"i:31");
  // A plain value entry carries no flags or descriptor, so the rebuilt C has 0 and null.
  EXPECT_EQ(FlagsAt(0), 0);
  EXPECT_EQ(DescriptorAt(0), nullptr);
  EXPECT_EQ(ValueAt(1), L"d:0.5");
  EXPECT_EQ(FlagsAt(1), 0x40013) << "add mode takes the stored flags";
  EXPECT_EQ(DescriptorAt(1), IdentityOf(descriptor->Face()));
  EXPECT_EQ(ValueAt(2), L"s:n");
  m_Parameters->RemoveAll();
}

TEST_F(FolderStreamTest, AddEntriesKeepsTheExistingParametersAndDuplicates) {
  AddNumber(L"A", 1);
  SmartPtrAttach<LoggingFolderStream> folder(LoggingFolderStream::Create());
  folder->PutValue(L"A", LoggedValue::Integer(10));
  folder->PutValue(L"B", LoggedValue::Integer(20));
  // PERSIST_ADDENTRIES appends a parameter for each entry. The existing "A" keeps 1, and the
  // stored "A" is added as a second parameter with 10.
  EXPECT_EQ(Load(folder, PERSIST_ADDENTRIES), S_OK);
  EXPECT_EQ(Names(), (Lines{L"A", L"A", L"B"}));
  EXPECT_EQ(ValueAt(0), L"i:1");
  EXPECT_EQ(ValueAt(1), L"i:10");
  // Adding brackets each addition.
  EXPECT_EQ(Params()->IsCollectionLocked(), 0);
}

TEST_F(FolderStreamTest, SaveThenReplaceAllGivesBackTheSameCollection) {
  SmartPtrAttach<CTestPersistObject> descriptor(new CTestPersistObject(L"Settings"));
  SmartPtrAttach<CTestPersistObject> object(new CTestPersistObject(L"Vector"));
  // Number, flagged real, text with a persisting descriptor, and object value: one of each form,
  // so a save followed by REPLACEALL can be checked form by form.
  AddNumber(L"Count", 5000);
  AddReal(L"Gain", 2.5, nullptr, 0x15);
  AddText(L"Label", L"x", descriptor->Face(), 0x20);
  AddObject(L"Vector", object->Face());
  SmartPtrAttach<LoggingFolderStream> folder(Save(0));
  m_Parameters->RemoveAll();
  // "Stale" must vanish, which shows REPLACEALL clears the collection before adding.
  AddNumber(L"Stale", 0);
  EXPECT_EQ(Load(folder, PERSIST_REPLACEALL), S_OK);
  EXPECT_EQ(Names(), (Lines{L"Count", L"Gain", L"Label", L"Vector"}));
  EXPECT_EQ(ValueAt(0), L"i:5000");
  EXPECT_EQ(ValueAt(1), L"d:2.5");
  EXPECT_EQ(FlagsAt(1), 0x15);
  EXPECT_EQ(ValueAt(2), L"s:x");
  EXPECT_EQ(DescriptorAt(2), IdentityOf(descriptor->Face()));
  EXPECT_EQ(ValueAt(3), L"o:Vector");
  m_Parameters->RemoveAll();
}

// --- File paths ----------------------------------------------------------------

const char kRegistryVariable[] = "MOTIONSTEPS_REGISTRY";

// Builds the registry text with an install path and one named mapping, Data, pointing to
// /srv/data.
std::string Settings(const char* installPath) {
  return std::string("[Workspace]\nInstallPath=") + installPath + "\n[Mappings]\nData=/srv/data\n";
}

// One path case. In the cases, 0x6 marks a path value and 0x10 asks for relative handling.
struct PathCase {
  const char* what;
  LONG flags;
  const wchar_t* path;
  const wchar_t* stored;   // the "Value" written
  LONG storedFlags;        // the "Flags" written
  const wchar_t* updated;  // the value after loading in update mode with the install path /srv/new
  const wchar_t* added;    // the same after loading with PERSIST_REPLACEALL
};

class FilePathTest : public FolderStreamTest, public ::testing::WithParamInterface<PathCase> {
 protected:
  // Writes a registry with install path /opt/app and points the registry variable at it before
  // each case.
  void SetUp() override {
    FolderStreamTest::SetUp();
    m_Registry.reset(new TemporaryFile(Settings("/opt/app"), "registry.ini"));
    m_Variable.reset(new ScopedEnvironmentVariable(kRegistryVariable, m_Registry->Path().c_str()));
  }
  void TearDown() override {
    // Restores the variable before deleting the file it names, the reverse of SetUp.
    m_Variable.reset();
    m_Registry.reset();
    FolderStreamTest::TearDown();
  }
  std::unique_ptr<TemporaryFile> m_Registry;
  std::unique_ptr<ScopedEnvironmentVariable> m_Variable;
};

TEST_P(FilePathTest, StoresThePortableFormAndRestoresAnAbsolutePath) {
  const PathCase& c = GetParam();
  AddText(L"File", c.path, nullptr, c.flags);
  SmartPtrAttach<LoggingFolderStream> folder(Save(0));
  LoggingFolderStream* entry = folder->SubFolder(L"File");
  ASSERT_NE(entry, nullptr);
  const LoggingFolderStream::Entry* value = entry->Find(L"Value");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->value.Describe(), std::wstring(L"s:") + c.stored);
  EXPECT_EQ(entry->FlagsEntry(), c.storedFlags);
  EXPECT_EQ(ValueAt(0), std::wstring(L"s:") + c.path) << "saving does not change the parameter";
  EXPECT_EQ(FlagsAt(0), c.flags);

  // The installation moved.
  m_Registry->Write(Settings("/srv/new"));
  // An empty text ensures that the update load itself restores the value.
  SmartPtrAttach<IVariant> empty(NewTextVariant(L""));
  ASSERT_EQ(Params()->put_Item(0, empty), S_OK);
  EXPECT_EQ(Load(folder, 0), S_OK);
  EXPECT_EQ(ValueAt(0), std::wstring(L"s:") + c.updated);
  EXPECT_EQ(FlagsAt(0), c.flags);

  EXPECT_EQ(Load(folder, PERSIST_REPLACEALL), S_OK);
  EXPECT_EQ(ValueAt(0), std::wstring(L"s:") + c.added);
  // REPLACEALL takes the stored flags. The 0x100 bit added on saving therefore reaches the
  // parameter, while the update load keeps the original flags.
  EXPECT_EQ(FlagsAt(0), c.storedFlags);
}

// Example: /opt/app/cfg/a.txt with 0x16 is stored as "cfg/a.txt" with flags 0x116, the 0x100 bit
// marking it as relative. It is then restored under the new install path as /srv/new/cfg/a.txt.
// With 0x6 it is stored as "[InstallPath]/cfg/a.txt" and the flags stay unchanged. Prefixes match
// by whole folder names and letter case. A path under no known folder is kept unchanged, and
// backslashes become slashes only on loading, and only with relative handling.
INSTANTIATE_TEST_SUITE_P(
    Forms, FilePathTest,
    ::testing::Values(
        PathCase{"under the install path, relative handling asked for", 0x16, L"/opt/app/cfg/a.txt", L"cfg/a.txt",
                 0x116, L"/srv/new/cfg/a.txt", L"/srv/new/cfg/a.txt"},
        PathCase{"letter case counts: another folder, unchanged", 0x16, L"/OPT/App/cfg/a.txt", L"/OPT/App/cfg/a.txt",
                 0x16, L"/OPT/App/cfg/a.txt", L"/OPT/App/cfg/a.txt"},
        PathCase{"letter case counts when mapping too", 0x6, L"/opt/App/cfg/weld.prg", L"/opt/App/cfg/weld.prg", 0x6,
                 L"/opt/App/cfg/weld.prg", L"/opt/App/cfg/weld.prg"},
        PathCase{"a folder whose name only begins like the install folder's", 0x16, L"/opt/application/weld.prg",
                 L"/opt/application/weld.prg", 0x16, L"/opt/application/weld.prg", L"/opt/application/weld.prg"},
        PathCase{"the same without relative handling", 0x6, L"/opt/application/weld.prg",
                 L"/opt/application/weld.prg", 0x6, L"/opt/application/weld.prg", L"/opt/application/weld.prg"},
        PathCase{"the install folder itself: mapped, not an empty relative path", 0x16, L"/opt/app/",
                 L"[InstallPath]/", 0x116, L"/srv/new/", L"/srv/new/"},
        PathCase{"outside the install path with relative handling: unchanged", 0x16, L"/srv/data/img.png",
                 L"/srv/data/img.png", 0x16, L"/srv/data/img.png", L"/srv/data/img.png"},
        PathCase{"under the install path without relative handling: mapped", 0x6, L"/opt/app/cfg/a.txt",
                 L"[InstallPath]/cfg/a.txt", 0x6, L"/srv/new/cfg/a.txt", L"/srv/new/cfg/a.txt"},
        PathCase{"under a named mapping: mapped", 0x6, L"/srv/data/img.png", L"[Data]/img.png", 0x6,
                 L"/srv/data/img.png", L"/srv/data/img.png"},
        PathCase{"nothing applies: unchanged", 0x6, L"/usr/x", L"/usr/x", 0x6, L"/usr/x", L"/usr/x"},
        PathCase{"backslashes of a relative-handled path become slashes", 0x26, L"C:\\data\\x.txt",
                 L"C:\\data\\x.txt", 0x26, L"C:/data/x.txt", L"C:/data/x.txt"},
        PathCase{"backslashes stay without relative handling", 0x6, L"C:\\data\\x.txt", L"C:\\data\\x.txt", 0x6,
                 L"C:\\data\\x.txt", L"C:\\data\\x.txt"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(FolderStreamTest, FilePathsWithoutARegistryAreStoredUnchanged) {
  // Points the variable at a file that does not exist. Without a registry, every path is written
  // as given and the flags are not changed.
  ScopedEnvironmentVariable variable(kRegistryVariable, "/nonexistent/motionsteps-registry.ini");
  AddText(L"Relative", L"/opt/app/x", nullptr, 0x16);
  AddText(L"Mapped", L"/opt/app/y", nullptr, 0x6);
  // A number with the same flags 0x16 goes through the same save and load and is returned as the
  // integer 3.
  AddNumber(L"NumberOfKind6", 3, nullptr, 0x16);
  SmartPtrAttach<LoggingFolderStream> folder(Save(0));
  EXPECT_EQ(Writes(folder->Log()),
            (Lines{L"CreateFolder Relative", L"WriteValue Relative/Value = s:/opt/app/x",
                   L"WriteBytes Relative/Flags = 16 00 00 00", L"CreateFolder Mapped",
                   L"WriteValue Mapped/Value = s:/opt/app/y", L"WriteBytes Mapped/Flags = 06 00 00 00",
                   L"CreateFolder NumberOfKind6", L"WriteValue NumberOfKind6/Value = i:3",
                   L"WriteBytes NumberOfKind6/Flags = 16 00 00 00"}));
  EXPECT_EQ(Load(folder, 0), S_OK);
  EXPECT_EQ(ValueAt(0), L"s:/opt/app/x");
  EXPECT_EQ(ValueAt(2), L"i:3");
}

TEST_F(FolderStreamTest, AddModeRestoresPathsOfOtherKindsWithBitOneOrTwo) {
  TemporaryFile registry(Settings("/opt/app"), "registry.ini");
  ScopedEnvironmentVariable variable(kRegistryVariable, registry.Path().c_str());
  // "Kind6" sits at position 0, so "Kind3", added below, is position 1 for the update load.
  AddText(L"Kind6", L"/keep", nullptr, 0x6);
  SmartPtrAttach<LoggingFolderStream> folder(LoggingFolderStream::Create());
  LoggingFolderStream* kind3 = folder->AddFolder(L"Kind3");
  kind3->PutValue(L"Value", LoggedValue::Text(L"[Data]/a"));
  kind3->PutBytes(L"Flags", {0x03, 0, 0, 0});
  LoggingFolderStream* kind0 = folder->AddFolder(L"Kind0");
  kind0->PutValue(L"Value", LoggedValue::Text(L"[Data]/a"));
  // Flags 0x10 give kind 0. Even in add mode its "[Data]/a" stays as text.
  kind0->PutBytes(L"Flags", {0x10, 0, 0, 0});
  // In update mode only kind 6 is a path: Kind3 in an existing collection
  // keeps the mapped text.
  AddText(L"Kind3", L"", nullptr, 0x3);
  EXPECT_EQ(Load(folder, 0), S_OK);
  EXPECT_EQ(ValueAt(1), L"s:[Data]/a");

  // In add mode the stored kind 3 entry is a path, so "[Data]/a" expands to /srv/data/a. Kind6 has
  // no entry and is dropped.
  EXPECT_EQ(Load(folder, PERSIST_REPLACEALL), S_OK);
  EXPECT_EQ(Names(), (Lines{L"Kind3", L"Kind0"}));
  EXPECT_EQ(ValueAt(0), L"s:/srv/data/a");
  EXPECT_EQ(ValueAt(1), L"s:[Data]/a");
}

}  // namespace
