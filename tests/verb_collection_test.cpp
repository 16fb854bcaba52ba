// The verb collection: the module's IVerbCollectionImpl (through a small
// component class of the test) and the host's "UIVerbCollection" component
// (created through the host collection) behave alike. Also the host's
// "UIVerb".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HostComponents.h"
#include "HostFixture.h"
#include "SmartPtr.h"
#include "TextOf.h"
#include "VerbCollectionImpl.h"

namespace {

// The module template in a component class of its own, with the module's
// verb factory.
class CModuleVerbCollection final : public CObject<CModuleVerbCollection>,
                                    public IVerbCollectionImpl<CModuleVerbCollection> {
 public:
  // The interface map lists only IUIVerbCollection, so this class can be queried for that
  // interface alone; the verb storage and every collection method come from IVerbCollectionImpl.
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CModuleVerbCollection>* InterfaceMap() {
    // Function-local static, so the same map array is returned on every call and never rebuilt.
    static const InterfaceMapEntry<CModuleVerbCollection> kMap[] = {
        INTERFACE_ENTRY(CModuleVerbCollection, IUIVerbCollection),
        INTERFACE_MAP_END,
    };
    return kMap;
  }
};

// The template where no "UIVerb" can be created.
class CVerblessCollection final : public CObject<CVerblessCollection>,
                                  public IVerbCollectionImpl<CVerblessCollection> {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CVerblessCollection>* InterfaceMap() {
    // Identical to the module collection's map; the only difference between the two classes is
    // CreateVerbObject below.
    static const InterfaceMapEntry<CVerblessCollection> kMap[] = {
        INTERFACE_ENTRY(CVerblessCollection, IUIVerbCollection),
        INTERFACE_MAP_END,
    };
    return kMap;
  }
  // Returning null here is the case WithoutAVerbComponentInsertVerbFailsAndAddsNothing relies on:
  // InsertVerb must fail and leave the collection empty.
  static IUIVerb* CreateVerbObject() { return nullptr; }
};

// A verb of the test that counts its live instances. Its property query can
// be made to fail while still writing its action number, so that a caller
// that ignores the status is caught.
class CTestVerb final : public CObject<CTestVerb>, public IUIVerb {
 public:
  // Queried only for IUIVerb, which is the interface the collections store and hand back.
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CTestVerb>* InterfaceMap() {
    static const InterfaceMapEntry<CTestVerb> kMap[] = {
        INTERFACE_ENTRY(CTestVerb, IUIVerb),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  // Returns the object without the caller getting a separate AddRef; the tests wrap it at once in
  // SmartPtrAttach so the test owns that reference. A null name gives a verb whose get_Name
  // succeeds with a null string, the same shape as a separator.
  static CTestVerb* Make(const wchar_t* name, LONG action, bool propertyFails = false) {
    CTestVerb* verb = new CTestVerb();
    verb->m_Name = name ? name : L"";
    verb->m_HasName = name != nullptr;
    verb->m_Action = action;
    verb->m_PropertyFails = propertyFails;
    return verb;
  }

  // The constructor and destructor keep sLive equal to the number of live test verbs, which
  // TearDown checks is back to zero.
  CTestVerb() { ++sLive; }
  ~CTestVerb() { --sLive; }

  LONG Init(IString*, IUnknown*, LONG, LONG) override { return E_NOTIMPL; }
  LONG get_Name(IString** name) override {
    if (!name) return E_POINTER;
    *name = m_HasName ? ISCreate(m_Name.c_str()) : nullptr;
    return S_OK;
  }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  // The which argument is ignored, so every property reads as the action number.
  LONG get_Property(LONG which, LONG* value) override {
    if (!value) return E_POINTER;
    *value = m_Action;
    return m_PropertyFails ? E_FAIL : S_OK;
  }

  static int sLive;

 private:
  std::wstring m_Name;
  bool m_HasName = false;
  LONG m_Action = 0;
  bool m_PropertyFails = false;
};
// Out-of-class definition of the static counter; it is shared by every test in the file and never
// reset, so a leak in one test carries into later TearDown checks.
int CTestVerb::sLive = 0;

// The current reference count of any object.
LONG RefCount(IUnknown* object) {
  // AddRef then Release leaves the count unchanged and returns the count after the Release, which
  // is the count from before the call. A freshly attached object therefore reads 1.
  object->AddRef();
  return object->Release();
}

// One parameter of the VerbCollection suite: a label used as the test name suffix and a factory
// that builds the collection, possibly from the host collection.
struct Implementation {
  const char* label;
  std::function<IUIVerbCollection*(IComponentCollection*)> create;
};

// The host argument is unused; the module collection is built directly with no outer object. A
// failed creation is reported but not fatal, and SetUp then stops on the null result.
IUIVerbCollection* CreateModuleCollection(IComponentCollection*) {
  void* collection = nullptr;
  EXPECT_EQ(CModuleVerbCollection::_CreateInstance(nullptr, &IID_IUIVerbCollection, &collection), S_OK);
  return static_cast<IUIVerbCollection*>(collection);
}

IUIVerbCollection* CreateHostCollection(IComponentCollection* host) {
  void* collection = nullptr;
  // The status of CreateComponent is not checked here; if it fails the pointer stays null and
  // SetUp's ASSERT_NE ends the test.
  host->CreateComponent(RefOf(L"UIVerbCollection"), &IID_IUIVerbCollection, &collection);
  return static_cast<IUIVerbCollection*>(collection);
}

class VerbCollection : public HostFixture, public ::testing::WithParamInterface<Implementation> {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // If the fixture's own setup failed fatally, m_Collection may not be usable, so the test stops
    // before creating the collection.
    ASSERT_FALSE(HasFatalFailure());
    m_Verbs = GetParam().create(m_Collection);
    ASSERT_NE(m_Verbs, nullptr);
  }
  void TearDown() override {
    if (m_Verbs) {
      // Release returning zero proves no verb or other object still holds a reference to the
      // collection. A test that has already released the collection sets m_Verbs to null so this
      // is skipped.
      EXPECT_EQ(m_Verbs->Release(), 0) << "nobody else holds the collection";
    }
    m_Verbs = nullptr;
    // Runs after the collection is gone, so every CTestVerb still alive here was held by neither
    // the test nor the collection and was never freed.
    EXPECT_EQ(CTestVerb::sLive, 0) << "every verb handed to the collection came back";
    HostFixture::TearDown();
  }

  // Appends a named verb (null: separator) through InsertVerb.
  LONG Insert(LONG position, const wchar_t* name, LONG action, LONG* index = nullptr) {
    // SmartPtrAttach drops the new string once InsertVerb returns, so a collection that keeps the
    // name must hold its own reference to it.
    SmartPtrAttach<IString> text(name ? ISCreate(name) : nullptr);
    return m_Verbs->InsertVerb(position, text, nullptr, 0, action, index);
  }

  // "Run" 8, "Edit" 3, separator 2.
  void AddCommonVerbs() {
    // ASSERT inside a helper only leaves this helper; the calling test still continues after a
    // failure here.
    ASSERT_EQ(Insert(-1, L"Run", 8), S_OK);
    ASSERT_EQ(Insert(-1, L"Edit", 3), S_OK);
    ASSERT_EQ(Insert(-1, nullptr, 2), S_OK);
  }

  LONG Count() {
    // Starts at -1 so that a failed get_VerbCount, which also records a test failure, cannot pass
    // for an empty collection.
    LONG count = -1;
    EXPECT_EQ(m_Verbs->get_VerbCount(&count), S_OK);
    return count;
  }

  // "name:action" of every verb, in order; "-" for a separator.
  std::vector<std::wstring> Listing() {
    std::vector<std::wstring> listing;
    // Count is re-read on every pass, so the loop follows the collection's current size.
    for (LONG i = 0; i < Count(); ++i) {
      IUIVerb* verb = nullptr;
      EXPECT_EQ(m_Verbs->get_Verb(i, &verb), S_OK);
      // A null verb is recorded as "<null>" rather than dereferenced, so the mismatch shows in the
      // compared listing.
      if (!verb) {
        listing.push_back(L"<null>");
        continue;
      }
      IString* name = nullptr;
      // Any non-negative status is accepted, since get_Name may report success with a code other
      // than S_OK.
      EXPECT_GE(verb->get_Name(&name), 0);
      LONG action = -1;
      EXPECT_EQ(verb->get_Property(VERBPROPERTY_ACTION, &action), S_OK);
      // A null name, as a separator has, is shown as "-". For example, AddCommonVerbs gives
      // {"Run:8", "Edit:3", "-:2"}.
      listing.push_back((name ? TakeText(name) : std::wstring(L"-")) + L":" + std::to_wstring(action));
      verb->Release();
    }
    return listing;
  }

  IUIVerbCollection* m_Verbs = nullptr;
};

using Names = std::vector<std::wstring>;

TEST_P(VerbCollection, InsertVerbPlacesTheNewVerbAndReportsWhere) {
  // -7 is a sentinel that no valid index can equal, so it shows whether the out parameter was
  // written.
  LONG index = -7;
  ASSERT_EQ(Insert(-1, L"A", 1, &index), S_OK);
  EXPECT_EQ(index, 0) << "the first verb of an empty collection";
  ASSERT_EQ(Insert(-1, L"B", 2), S_OK);
  ASSERT_EQ(Insert(-1, L"C", 3), S_OK);

  index = -7;
  ASSERT_EQ(Insert(0, L"D", 4, &index), S_OK);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Listing(), (Names{L"D:4", L"A:1", L"B:2", L"C:3"}));

  // Inserting at 2 into D,A,B,C shifts B and C right and reports index 2.
  ASSERT_EQ(Insert(2, L"E", 5, &index), S_OK);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(Listing(), (Names{L"D:4", L"A:1", L"E:5", L"B:2", L"C:3"}));

  // After removing index 0 (D), the list is A,E,B,C, so removing index 1 takes out E.
  ASSERT_EQ(m_Verbs->RemoveVerb(0), S_OK);
  ASSERT_EQ(m_Verbs->RemoveVerb(1), S_OK);
  EXPECT_EQ(Listing(), (Names{L"A:1", L"B:2", L"C:3"}));
  // With three verbs, position 7 is past the end and is placed as if appended, so the reported
  // index is 3.
  ASSERT_EQ(Insert(7, L"F", 6, &index), S_OK);
  EXPECT_EQ(index, 3) << "a position past the end leaves the verb last";
  ASSERT_EQ(Insert(7, L"G", 7), S_OK);
  EXPECT_EQ(Listing(), (Names{L"A:1", L"B:2", L"C:3", L"F:6", L"G:7"}));
}

TEST_P(VerbCollection, InsertVerbHandsNameObjectAndValueToTheVerb) {
  SmartPtrAttach<IString> name(ISCreate(L"Train"));
  SmartPtrAttach<IString> object(ISCreate(L"context"));
  const LONG nameCount = RefCount(name);
  const LONG objectCount = RefCount(object);
  // The arguments are name, object, value (42) and action (101). The test below reads property 1
  // as the value and VERBPROPERTY_ACTION as the action.
  ASSERT_EQ(m_Verbs->InsertVerb(-1, name, object, 42, 101, nullptr), S_OK);

  IUIVerb* verb = nullptr;
  ASSERT_EQ(m_Verbs->get_Verb(0, &verb), S_OK);
  LONG value = 0;
  EXPECT_EQ(verb->get_Property(1, &value), S_OK);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(verb->get_Property(VERBPROPERTY_ACTION, &value), S_OK);
  EXPECT_EQ(value, 101);
  IString* back = nullptr;
  EXPECT_EQ(verb->get_Name(&back), S_OK);
  EXPECT_EQ(TakeText(back), L"Train");
  verb->Release();

  // Clearing must release the verb and with it the name and object, so both counts return to their
  // values from before InsertVerb.
  ASSERT_EQ(m_Verbs->VerbCollectionClear(), S_OK);
  EXPECT_EQ(RefCount(name), nameCount) << "the verb let go of its name";
  EXPECT_EQ(RefCount(object), objectCount) << "the verb let go of its object";
}

TEST_P(VerbCollection, RemoveVerbCountsNegativeIndexesFromTheEnd) {
  AddCommonVerbs();
  struct Case {
    LONG index;
    LONG status;
  };
  // With three verbs, -4 is one step before the start and 3 one past the end, so both are refused
  // just like -100.
  for (const Case& c : {Case{-4, E_FAIL}, Case{3, E_FAIL}, Case{-100, E_FAIL}}) {
    EXPECT_EQ(m_Verbs->RemoveVerb(c.index), c.status) << c.index;
  }
  EXPECT_EQ(Listing(), (Names{L"Run:8", L"Edit:3", L"-:2"})) << "refused removals change nothing";

  // -1 names the last verb (the separator). Then, with two verbs left, -2 names index 0, which is
  // "Run".
  EXPECT_EQ(m_Verbs->RemoveVerb(-1), S_OK);
  EXPECT_EQ(Listing(), (Names{L"Run:8", L"Edit:3"}));
  EXPECT_EQ(m_Verbs->RemoveVerb(-2), S_OK);
  EXPECT_EQ(Listing(), (Names{L"Edit:3"}));
  EXPECT_EQ(m_Verbs->RemoveVerb(0), S_OK);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(m_Verbs->RemoveVerb(0), E_FAIL);
  EXPECT_EQ(m_Verbs->RemoveVerb(-1), E_FAIL);
}

TEST_P(VerbCollection, GetActionIndexFindsTheFirstVerbWithTheAction) {
  // The result is the index itself or E_FAIL, so an index and a failure status share one return
  // value.
  EXPECT_EQ(m_Verbs->GetActionIndex(8), E_FAIL) << "empty collection";
  AddCommonVerbs();
  // A second verb with action 3 is added at index 3; the expected index 1 for action 3 shows the
  // search stops at the first match.
  ASSERT_EQ(Insert(-1, L"Again", 3), S_OK);
  struct Case {
    LONG action;
    LONG expected;
  };
  // Action 0 appears nowhere, so it fails like 999; no default action matches.
  for (const Case& c : {Case{8, 0}, Case{3, 1}, Case{2, 2}, Case{999, E_FAIL}, Case{0, E_FAIL}}) {
    EXPECT_EQ(m_Verbs->GetActionIndex(c.action), c.expected) << c.action;
  }
}

TEST_P(VerbCollection, AVerbWhoseActionCannotBeReadMatchesNothing) {
  SmartPtrAttach<CTestVerb> unreadable(CTestVerb::Make(L"Broken", 101, true));
  SmartPtrAttach<CTestVerb> readable(CTestVerb::Make(L"Train", 101));
  ASSERT_EQ(m_Verbs->AddVerb(unreadable.Get()), S_OK);
  ASSERT_EQ(m_Verbs->AddVerb(readable.Get()), S_OK);
  // The unreadable verb at index 0 writes 101 but returns E_FAIL. Index 1 proves the collection
  // checks the status before it compares the value.
  EXPECT_EQ(m_Verbs->GetActionIndex(101), 1);
  ASSERT_EQ(m_Verbs->RemoveVerb(1), S_OK);
  // After removing the readable verb, only the failing one carries 101, and it must not match.
  EXPECT_EQ(m_Verbs->GetActionIndex(101), E_FAIL);
}

TEST_P(VerbCollection, GetIndexByNameNumberOrObject) {
  AddCommonVerbs();
  ASSERT_EQ(Insert(-1, L"Edit", 4), S_OK);  // a second "Edit": the first one wins

  struct Case {
    const wchar_t* text;
    LONG expected;
  };
  // Name matching ignores case but requires the whole name: "Edi" and "Edits" fail, and so does
  // the empty string.
  const Case byText[] = {
      {L"edit", 1}, {L"EDIT", 1}, {L"eDiT", 1}, {L"Run", 0},      {L"Edi", E_FAIL},
      {L"Edits", E_FAIL}, {L"", E_FAIL}, {L"Train", E_FAIL},
  };
  for (const Case& c : byText) {
    SmartPtrAttach<IString> key(ISCreate(c.text));
    EXPECT_EQ(m_Verbs->GetIndex(key), c.expected) << "string " << c.text;
    // The same key wrapped in a variant must give the same result as the bare string.
    SmartPtrAttach<IVariant> holder(IVCreate(key.Get()));
    EXPECT_EQ(m_Verbs->GetIndex(holder), c.expected) << "variant holding " << c.text;
  }

  // Numeric keys are returned unchanged even when they are out of range, as 5 and -3 are with four
  // verbs.
  for (LONG number : {5, 1, -3}) {
    SmartPtrAttach<IVariant> key(IVCreate(number));
    EXPECT_EQ(m_Verbs->GetIndex(key), number) << "a number is the index itself, unchecked";
  }

  IUIVerb* second = nullptr;
  ASSERT_EQ(m_Verbs->get_Verb(2, &second), S_OK);
  // A verb pointer is matched by identity against the stored verbs, giving its position.
  EXPECT_EQ(m_Verbs->GetIndex(second), 2) << "the verb itself";
  SmartPtrAttach<IVariant> holder(CREFString::CreateVariant());
  ASSERT_NE(holder.Get(), nullptr);
  holder->put_Object(second);
  EXPECT_EQ(m_Verbs->GetIndex(holder), 2) << "a variant holding the verb";
  second->Release();

  // The stranger has the same name and action as a stored verb but is not in the collection, so
  // only pointer identity could match it.
  SmartPtrAttach<CTestVerb> stranger(CTestVerb::Make(L"Edit", 3));
  EXPECT_EQ(m_Verbs->GetIndex(static_cast<IUIVerb*>(stranger.Get())), E_FAIL)
      << "an object that is no string is compared by pointer, not by name";
  EXPECT_EQ(m_Verbs->GetIndex(nullptr), E_FAIL);
  SmartPtrAttach<IVariant> empty(CREFString::CreateVariant());
  EXPECT_EQ(m_Verbs->GetIndex(empty), E_FAIL);
}

// Eleven appends go past the initial ten-entry array, so the test checks that growth keeps the
// verbs in order.
TEST_P(VerbCollection, TheEleventhVerbGrowsTheArrayAndKeepsTheOrder) {
  Names expected;
  for (LONG i = 0; i < 11; ++i) {
    SmartPtrAttach<CTestVerb> verb(CTestVerb::Make((L"V" + std::to_wstring(i)).c_str(), i));
    ASSERT_EQ(m_Verbs->AddVerb(verb.Get()), S_OK);
    expected.push_back(L"V" + std::to_wstring(i) + L":" + std::to_wstring(i));
  }
  EXPECT_EQ(Listing(), expected);
  ASSERT_EQ(Insert(3, L"Mid", 99), S_OK);
  expected.insert(expected.begin() + 3, L"Mid:99");
  EXPECT_EQ(Listing(), expected);
  // Inserting "Mid" at 3 shifts V10 from index 10 to 11.
  EXPECT_EQ(m_Verbs->GetActionIndex(10), 11);
}

TEST_P(VerbCollection, BadIndexesAndNullPointersLeaveTheCollectionAsItWas) {
  AddCommonVerbs();
  // A non-null sentinel, so a refused get_Verb cannot be mistaken for one that wrote null. It is
  // never dereferenced.
  IUIVerb* verb = reinterpret_cast<IUIVerb*>(0x1);
  EXPECT_EQ(m_Verbs->get_VerbCount(nullptr), E_POINTER);
  EXPECT_EQ(m_Verbs->get_Verb(0, nullptr), E_POINTER);
  for (LONG index : {-1, 3, 100}) {
    EXPECT_EQ(m_Verbs->get_Verb(index, &verb), E_INVALIDARG) << index;
  }
  EXPECT_EQ(m_Verbs->AddVerb(nullptr), E_POINTER);
  EXPECT_EQ(Listing(), (Names{L"Run:8", L"Edit:3", L"-:2"}));
}

TEST_P(VerbCollection, EveryReferenceComesBack) {
  // Records the collection's own count, to confirm that adding and removing verbs never leaves an
  // extra reference on the collection.
  const LONG ownCount = RefCount(m_Verbs);
  SmartPtrAttach<CTestVerb> a(CTestVerb::Make(L"A", 1));
  SmartPtrAttach<CTestVerb> b(CTestVerb::Make(L"B", 2));
  IUIVerb* verbA = a.Get();
  IUIVerb* verbB = b.Get();

  ASSERT_EQ(m_Verbs->AddVerb(verbA), S_OK);
  ASSERT_EQ(m_Verbs->AddVerb(verbB), S_OK);
  ASSERT_EQ(m_Verbs->AddVerb(verbA), S_OK);  // the same verb twice holds two references
  // 3 = one reference from the test's SmartPtrAttach plus one per slot holding verbA.
  EXPECT_EQ(RefCount(verbA), 3);
  EXPECT_EQ(RefCount(verbB), 2);

  IUIVerb* got = nullptr;
  ASSERT_EQ(m_Verbs->get_Verb(1, &got), S_OK);
  EXPECT_EQ(got, verbB);
  EXPECT_EQ(RefCount(verbB), 3) << "get_Verb hands out a reference";
  got->Release();

  // -1 is the second copy of verbA at index 2, so one collection reference goes and the count
  // drops to 2.
  ASSERT_EQ(m_Verbs->RemoveVerb(-1), S_OK);
  EXPECT_EQ(RefCount(verbA), 2);
  ASSERT_EQ(m_Verbs->VerbCollectionClear(), S_OK);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(RefCount(verbA), 1);
  EXPECT_EQ(RefCount(verbB), 1);
  EXPECT_EQ(RefCount(m_Verbs), ownCount);

  // Verbs still held when the collection goes are released with it.
  ASSERT_EQ(m_Verbs->AddVerb(verbB), S_OK);
  // This verb is created by the collection itself, so only the collection holds it; releasing the
  // collection must free it too.
  ASSERT_EQ(Insert(-1, L"Created", 5), S_OK);
  EXPECT_EQ(m_Verbs->Release(), 0);
  m_Verbs = nullptr;
  // Only the test's own reference remains, showing the collection released verbB when it was
  // destroyed.
  EXPECT_EQ(RefCount(verbB), 1);
}

// Each TEST_P above runs once per implementation, named by the label, so both collections must
// pass the same checks.
INSTANTIATE_TEST_SUITE_P(ModuleAndHost, VerbCollection,
                         ::testing::Values(Implementation{"ModuleTemplate", &CreateModuleCollection},
                                           Implementation{"HostComponent", &CreateHostCollection}),
                         [](const ::testing::TestParamInfo<Implementation>& info) { return info.param.label; });

// Module-only behaviour.
class ModuleVerbCollection : public HostFixture {};

TEST_F(ModuleVerbCollection, ArrayGrowsByTenEntries) {
  // Built directly rather than through _CreateInstance, so VerbCapacity, which is not on
  // IUIVerbCollection, can be called.
  SmartPtrAttach<CModuleVerbCollection> verbs(new CModuleVerbCollection());
  EXPECT_EQ(verbs->VerbCapacity(), 0);
  SmartPtrAttach<CTestVerb> verb(CTestVerb::Make(L"V", 1));
  // The array is allocated 10 entries on the first add and grows to 20 at the eleventh. The same
  // verb is added twelve times, each add taking one reference.
  const LONG expectedCapacity[] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20, 20};
  for (LONG expected : expectedCapacity) {
    ASSERT_EQ(verbs->AddVerb(verb.Get()), S_OK);
    EXPECT_EQ(verbs->VerbCapacity(), expected);
  }
  ASSERT_EQ(verbs->VerbCollectionClear(), S_OK);
  EXPECT_EQ(verbs->VerbCapacity(), 20) << "clearing keeps the array";
  // Count 1 means all twelve references taken by AddVerb were released by the clear.
  EXPECT_EQ(RefCount(static_cast<IUIVerb*>(verb.Get())), 1);
}

TEST_F(ModuleVerbCollection, WithoutAVerbComponentInsertVerbFailsAndAddsNothing) {
  SmartPtrAttach<CVerblessCollection> verbs(new CVerblessCollection());
  SmartPtrAttach<IString> name(ISCreate(L"Run"));
  const LONG nameCount = RefCount(name);
  LONG index = -7;
  // Only the sign is checked, so any failure code passes.
  EXPECT_LT(verbs->InsertVerb(-1, name, nullptr, 0, 8, &index), 0);
  EXPECT_EQ(index, -7) << "no index for a verb that was not added";
  LONG count = -1;
  ASSERT_EQ(verbs->get_VerbCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(RefCount(name), nameCount);
}

// The host's "UIVerb".
class HostVerb : public HostFixture {
 protected:
  IUIVerb* CreateVerb() {
    void* verb = nullptr;
    // The status is ignored; callers check the returned pointer for null.
    m_Collection->CreateComponent(RefOf(L"UIVerb"), &IID_IUIVerb, &verb);
    return static_cast<IUIVerb*>(verb);
  }
};

TEST_F(HostVerb, HoldsWhatItWasInitialisedWith) {
  SmartPtrAttach<IUIVerb> verb(CreateVerb());
  ASSERT_NE(verb.Get(), nullptr);
  SmartPtrAttach<IString> name(ISCreate(L"Edit"));
  SmartPtrAttach<IString> object(ISCreate(L"context"));
  const LONG nameCount = RefCount(name);
  const LONG objectCount = RefCount(object);
  // Init's arguments are name, object, value (-5) and action (3), matching what the properties
  // read back below.
  ASSERT_EQ(verb->Init(name, object, -5, 3), S_OK);
  EXPECT_EQ(RefCount(object), objectCount + 1) << "the verb keeps its object";

  IString* back = nullptr;
  ASSERT_EQ(verb->get_Name(&back), S_OK);
  EXPECT_EQ(TakeText(back), L"Edit");
  LONG value = 0;
  EXPECT_EQ(verb->get_Property(VERBPROPERTY_ACTION, &value), S_OK);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(verb->get_Property(1, &value), S_OK);
  EXPECT_EQ(value, -5);
  // Only property 1 and VERBPROPERTY_ACTION are accepted; 0, 3 and -1 are refused.
  for (LONG other : {0, 3, -1}) EXPECT_EQ(verb->get_Property(other, &value), E_INVALIDARG) << other;
  EXPECT_EQ(verb->get_Property(VERBPROPERTY_ACTION, nullptr), E_POINTER);
  EXPECT_EQ(verb->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(verb->Reserved5(), E_NOTIMPL);
  EXPECT_EQ(verb->Reserved6(), E_NOTIMPL);
  EXPECT_EQ(verb->Reserved7(), E_NOTIMPL);

  // Re-initialised as a separator: the old name and object are let go.
  ASSERT_EQ(verb->Init(nullptr, nullptr, 0, 2), S_OK);
  // A sentinel set before the call, so the test can see that get_Name actually wrote null for a
  // verb with no name.
  back = reinterpret_cast<IString*>(0x1);
  EXPECT_EQ(verb->get_Name(&back), S_OK);
  EXPECT_EQ(back, nullptr);
  EXPECT_EQ(RefCount(name), nameCount);
  EXPECT_EQ(RefCount(object), objectCount);
  // Detach hands the reference to the test so it can check that this Release brings the count to
  // zero, meaning the verb held no reference to itself.
  EXPECT_EQ(verb.Detach()->Release(), 0);
}

}  // namespace
