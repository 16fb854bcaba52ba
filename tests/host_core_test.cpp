// The reference host's core components: the global component collection and
// its descriptors (module Brindal), and the string, variant, collection and
// vector components (module Quorvel), reached the way a module reaches them.
#include <gtest/gtest.h>

#include <math.h>

#include <atomic>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CountingCollection.h"
#include "Framework.h"
#include "HostComponents.h"
#include "HostLoader.h"
#include "ModuleEntry.h"
#include "TextOf.h"

namespace {

// The reference count of object, read without changing it.
LONG RefCount(IUnknown* object) {
  // Release returns the count after its own decrement, which equals the count before the AddRef,
  // so the object is left exactly as it was.
  object->AddRef();
  return object->Release();
}

// The object identity (IUnknown) of any interface pointer, without a
// reference kept.
IUnknown* Identity(IUnknown* object) {
  // QueryInterface for IUnknown adds a reference that is dropped at once. The pointer stays usable
  // only while the caller holds some other reference to the object, and comparing these pointers
  // is how the tests tell one object from another.
  IUnknown* identity = nullptr;
  if (object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)) < 0) return nullptr;
  identity->Release();
  return identity;
}

// Stands in a creation-function slot to show that nothing overwrote it.
LONG SentinelCreateFunction(void*, const IID*, void**) { return E_FAIL; }

// The host components that exist today, the identifier each is created as,
// and the further identifiers each answers on the same object.
struct HostComponentCase {
  // The name passed to the collection's CreateComponent.
  const wchar_t* name;
  // The identifier used for the creation itself.
  const IID* created;
  // Identifiers that QueryInterface on the created object must also answer, with the same
  // identity.
  std::vector<const IID*> alsoAnswers;
};

std::vector<HostComponentCase> HostComponentCases() {
  return {
      {L"CreatableString", &IID_ICreatableString, {&IID_IString}},
      {L"Variant", &IID_IVariant, {}},
      {L"SuperCollection", &IID_ISuperCollection, {&IID_INamedCollection, &IID_ISimpleCollection}},
      {L"DblVector", &IID_IDblVector, {}},
      {L"ComponentString", &IID_IComponentString, {}},
      {L"GlobalComponentCollection", &IID_IComponentCollection, {}},
  };
}

// Every name the collection's table lists: the host's components of today
// and of later work, and the twelve motion steps.
const wchar_t* const kListedNames[] = {
    L"GlobalComponentCollection", L"ComponentString", L"Registry", L"ActiveWorkspace",
    L"CreatableString", L"Variant", L"SuperCollection", L"DblVector", L"EventLogGlobal", L"UIVerb",
    L"UIVerbCollection", L"InputParameters", L"InputParameter", L"CollectionMoniker", L"Point",
    L"MotionSettings", L"MotionSettingsBase", L"SimulatedController", L"SimulatedCarriage",
    L"SimulatedScanner", L"MCHomeStep", L"MCMoveStep", L"MCMoveOffsetStep", L"MCPosition",
    L"MCVerifyPos", L"MCInitialize", L"MCRunProgram", L"MCCarriageMapStep", L"MCScannerRead",
    L"MCScannerWrite", L"MCJog", L"MCStop",
};

class HostCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The collection comes with one reference owned by the fixture and released in TearDown; the
    // error text is shown if creation fails.
    m_Collection = CreateHostComponentCollection(&error);
    ASSERT_NE(m_Collection, nullptr) << error;
    // Each host module keeps a reference to the collection once the
    // collection has loaded it; load both before counting references.
    for (const wchar_t* name : {L"ComponentString", L"Variant"}) {
      IUnknown* object = nullptr;
      // The references the modules take on first load would otherwise show up as a leak in the
      // first test that loads them.
      m_Collection->CreateComponent(RefOf(name), &IID_IUnknown, reinterpret_cast<void**>(&object));
      ASSERT_NE(object, nullptr);
      object->Release();
    }
    // The baseline that TearDown compares against, and that the global-collection cases expect
    // Release to return.
    m_CollectionReferences = RefCount(m_Collection);
  }
  void TearDown() override {
    // SetUp failed before a collection existed, so there is nothing to check or release.
    if (!m_Collection) return;
    // Every test must give back every reference it took to the collection, including those held
    // through modules or the counting double.
    EXPECT_EQ(RefCount(m_Collection), m_CollectionReferences) << "references to the collection leaked";
    m_Collection->Release();
  }

  // A new component as I through the collection; fails the test when null.
  template <class I>
  I* Create(const wchar_t* name, const IID& iid) {
    // Both the status and the pointer are checked, but a null is still returned, so that callers
    // which need the object can ASSERT on it themselves.
    void* object = nullptr;
    LONG status = m_Collection->CreateComponent(RefOf(name), &iid, &object);
    EXPECT_GE(status, 0) << "creating " << TextToNarrow(name);
    EXPECT_NE(object, nullptr) << "creating " << TextToNarrow(name);
    return static_cast<I*>(object);
  }
  IString* NewString(const wchar_t* text) {
    // The string is created through IID_IString, and its text is set through that interface.
    IString* string = Create<IString>(L"CreatableString", IID_IString);
    if (string) {
      EXPECT_EQ(string->SetText(RefOf(text)), S_OK);
    }
    return string;
  }
  IVariant* NewVariant() { return Create<IVariant>(L"Variant", IID_IVariant); }
  IComponentString* NewDescriptor(const wchar_t* module, const wchar_t* component) {
    // The descriptor starts empty, and both fields are set before it is returned; a failed
    // creation returns null after Create has already reported it.
    IComponentString* descriptor = Create<IComponentString>(L"ComponentString", IID_IComponentString);
    if (!descriptor) return nullptr;
    EXPECT_EQ(descriptor->SetField(COMPONENTFIELD_MODULE, RefOf(module)), S_OK);
    EXPECT_EQ(descriptor->SetField(COMPONENTFIELD_NAME, RefOf(component)), S_OK);
    return descriptor;
  }
  // The number of table entries: the first index get_Item refuses.
  LONG TableCount() {
    // Indexes are probed upward from 0, and the first refusal is taken as the count, which assumes
    // the table has no gaps. Each item handed out is released, so the probe leaves no references
    // behind.
    LONG index = 0;
    for (;; ++index) {
      IUnknown* item = nullptr;
      if (m_Collection->get_Item(index, &item) < 0) return index;
      item->Release();
    }
  }

  // Each wide character is narrowed by value, which keeps the ASCII names used in these traces
  // readable.
  static std::string TextToNarrow(const wchar_t* text) { return std::string(text, text + wcslen(text)); }

  // Owned by the fixture with one reference from SetUp.
  IComponentCollection* m_Collection = nullptr;
  // The collection's reference count after both host modules have loaded, as recorded at the end
  // of SetUp.
  LONG m_CollectionReferences = 0;
};

// --- The global component collection -------------------------------------

TEST_F(HostCoreTest, CreatesEachHostComponentByNameAsAFreshObject) {
  for (const HostComponentCase& c : HostComponentCases()) {
    SCOPED_TRACE(TextToNarrow(c.name));
    // The first object of each name, kept until the end of the iteration so that its identity can
    // be compared with the second creation.
    IUnknown* first = Create<IUnknown>(c.name, *c.created);
    ASSERT_NE(first, nullptr);
    IUnknown* identity = Identity(first);
    for (const IID* iid : c.alsoAnswers) {
      IUnknown* other = nullptr;
      // Each further identifier must be answered on the same object, not on a helper object with
      // another identity.
      ASSERT_EQ(first->QueryInterface(*iid, reinterpret_cast<void**>(&other)), S_OK);
      EXPECT_EQ(Identity(other), identity);
      other->Release();
    }
    // The output starts out pointing at itself, so the check below proves that a refused query
    // wrote null.
    IUnknown* none = reinterpret_cast<IUnknown*>(&none);
    EXPECT_EQ(first->QueryInterface(IID_IStep, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    // GlobalComponentCollection is the one case that must not create a new object.
    if (__IIDEqual(*c.created, IID_IComponentCollection)) {
      // The one global collection: a new reference to the same object.
      EXPECT_EQ(identity, Identity(m_Collection));
      // The creation added one reference to the fixture's collection, so releasing it goes back to
      // the baseline.
      EXPECT_EQ(first->Release(), m_CollectionReferences);
      continue;
    }
    IUnknown* second = Create<IUnknown>(c.name, *c.created);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(Identity(second), identity) << "every creation is a new object";
    // A count of 0 after one Release shows that neither the collection nor the component kept a
    // reference of its own.
    EXPECT_EQ(second->Release(), 0);
    EXPECT_EQ(first->Release(), 0) << "a new object carries exactly the caller's reference";
  }
}

TEST_F(HostCoreTest, NullIdentifierGivesANewDescriptorThatCreatesTheComponent) {
  void* descriptorA = nullptr;
  void* descriptorB = nullptr;
  // With a null identifier, CreateComponent hands back a descriptor for the name instead of the
  // component, and each call hands back a distinct one.
  ASSERT_EQ(m_Collection->CreateComponent(RefOf(L"DblVector"), nullptr, &descriptorA), S_OK);
  ASSERT_EQ(m_Collection->CreateComponent(RefOf(L"DblVector"), nullptr, &descriptorB), S_OK);
  ASSERT_NE(descriptorA, nullptr);
  EXPECT_NE(descriptorA, descriptorB);
  IComponentString* descriptor = static_cast<IComponentString*>(descriptorA);

  IDblVector* vector = nullptr;
  ASSERT_EQ(descriptor->CreateInstance(&IID_IDblVector, reinterpret_cast<void**>(&vector)), S_OK);
  ASSERT_NE(vector, nullptr);
  // A call on the vector shows that the descriptor created a working object, not just a pointer.
  EXPECT_EQ(vector->put_Count(2), S_OK);
  EXPECT_EQ(vector->Release(), 0);

  // Both descriptors are released to 0, so the collection kept no reference to either.
  EXPECT_EQ(static_cast<IComponentString*>(descriptorB)->Release(), 0);
  EXPECT_EQ(descriptor->Release(), 0);
}

TEST_F(HostCoreTest, UnknownNamesFailAndLeaveTheOutputNull) {
  // Names must match exactly, case included. A counted length that takes in a terminator, a length
  // that cuts a name short, a zero length and a null pointer all fail.
  const tagREFString names[] = {
      RefOf(L"NoSuchComponent"), RefOf(L"variant"), RefOf(L"Variant "), {8, L"Variant\0"},
      {3, L"Variant"},           {0, L"Variant"},   {0, nullptr},
  };
  for (const tagREFString& name : names) {
    SCOPED_TRACE(name.m_Length);
    // The null identifier, which would ask for a descriptor, must fail for unknown names in the
    // same way.
    for (const IID* iid : {static_cast<const IID*>(&IID_IVariant), static_cast<const IID*>(nullptr)}) {
      // Garbage that a failing call must overwrite with null.
      void* object = &object;  // garbage that must be overwritten
      EXPECT_EQ(m_Collection->CreateComponent(name, iid, &object), E_FAIL);
      EXPECT_EQ(object, nullptr);
    }
  }
}

TEST_F(HostCoreTest, ComponentThatDoesNotAnswerTheIdentifierFails) {
  void* object = &object;
  // A known name asked for an identifier it does not answer gives E_NOINTERFACE, not E_FAIL, and
  // still clears the output.
  EXPECT_EQ(m_Collection->CreateComponent(RefOf(L"Variant"), &IID_IStep, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
}

TEST_F(HostCoreTest, EveryListedNameHasItsOwnIndexAndDescriptor) {
  LONG count = TableCount();
  std::set<LONG> indexes;
  for (const wchar_t* name : kListedNames) {
    SCOPED_TRACE(TextToNarrow(name));
    SmartPtrAttach<IString> key(NewString(name));
    LONG index = -1;
    // Each name is looked up with a CreatableString as its key.
    ASSERT_GE(m_Collection->get_Index(key, &index), 0);
    EXPECT_GE(index, 0);
    EXPECT_LT(index, count);
    // insert reports false when the index was already taken by an earlier name.
    EXPECT_TRUE(indexes.insert(index).second) << "index shared with another name";

    IUnknown* item = nullptr;
    ASSERT_EQ(m_Collection->get_Item(index, &item), S_OK);
    ASSERT_NE(item, nullptr);
    IComponentString* descriptor = nullptr;
    EXPECT_EQ(item->QueryInterface(IID_IComponentString, reinterpret_cast<void**>(&descriptor)), S_OK);
    if (descriptor) descriptor->Release();
    // Release returning 0 means the item was a new descriptor, made just for this call and not
    // held by the table.
    EXPECT_EQ(item->Release(), 0) << "each get_Item hands out a new descriptor";
  }
}

TEST_F(HostCoreTest, DescriptorAtTheIndexOfANameCreatesThatComponent) {
  const struct {
    const wchar_t* name;
    const IID* iid;
  } cases[] = {{L"SuperCollection", &IID_ISuperCollection},
               {L"CreatableString", &IID_IString},
               {L"Variant", &IID_IVariant},
               {L"DblVector", &IID_IDblVector}};
  for (const auto& c : cases) {
    SCOPED_TRACE(TextToNarrow(c.name));
    SmartPtrAttach<IString> key(NewString(c.name));
    LONG index = -1;
    ASSERT_GE(m_Collection->get_Index(key, &index), 0);
    IUnknown* item = nullptr;
    ASSERT_EQ(m_Collection->get_Item(index, &item), S_OK);
    // itemHolder owns the reference from get_Item, while the SmartPtrIID below takes its own
    // reference through QueryInterface.
    SmartPtrAttach<IUnknown> itemHolder(item);
    SmartPtrIID<IComponentString, &IID_IComponentString> descriptor(item);
    ASSERT_NE(descriptor.Get(), nullptr);
    IUnknown* object = nullptr;
    ASSERT_EQ(descriptor->CreateInstance(c.iid, reinterpret_cast<void**>(&object)), S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Release(), 0);
  }
}

TEST_F(HostCoreTest, GetIndexTakesAStringOrAVariantHoldingOneAndComparesExactly) {
  SmartPtrAttach<IString> exact(NewString(L"DblVector"));
  SmartPtrAttach<IString> otherCase(NewString(L"dblvector"));
  SmartPtrAttach<IString> unknown(NewString(L"NoSuchComponent"));
  SmartPtrAttach<IVariant> inVariant(NewVariant());
  // A variant holding the same string must find the same index as the string itself.
  inVariant->put_String(exact);

  LONG byString = -1;
  LONG byVariant = -1;
  ASSERT_GE(m_Collection->get_Index(exact, &byString), 0);
  ASSERT_GE(m_Collection->get_Index(inVariant, &byVariant), 0);
  EXPECT_EQ(byVariant, byString);

  LONG index = 7;
  // Unlike the named collections, the component table compares names with case: "dblvector" is not
  // found.
  EXPECT_EQ(m_Collection->get_Index(otherCase, &index), E_FAIL);
  EXPECT_EQ(m_Collection->get_Index(unknown, &index), E_FAIL);

  // Keys that carry no name.
  SmartPtrAttach<IDblVector> notAString(Create<IDblVector>(L"DblVector", IID_IDblVector));
  SmartPtrAttach<IVariant> number(NewVariant());
  number->put_Long(3);
  EXPECT_LT(m_Collection->get_Index(notAString, &index), 0);
  EXPECT_LT(m_Collection->get_Index(number, &index), 0);
  EXPECT_LT(m_Collection->get_Index(nullptr, &index), 0);
  // A missing output pointer is reported as E_POINTER even when the key would be found.
  EXPECT_EQ(m_Collection->get_Index(exact, nullptr), E_POINTER);
}

TEST_F(HostCoreTest, GetItemOutsideTheTableIsAnInvalidArgument) {
  LONG count = TableCount();
  // The table holds at least one entry for each listed name.
  EXPECT_GE(count, static_cast<LONG>(sizeof kListedNames / sizeof kListedNames[0]));
  // Both ends of the range are probed: just below 0, the count itself, well beyond it, and the
  // most negative LONG.
  for (LONG index : {static_cast<LONG>(-1), count, count + 100, std::numeric_limits<LONG>::min()}) {
    // Garbage that the refusal must overwrite with null.
    IUnknown* item = reinterpret_cast<IUnknown*>(&item);
    EXPECT_EQ(m_Collection->get_Item(index, &item), E_INVALIDARG) << index;
    EXPECT_EQ(item, nullptr);
  }
}

TEST_F(HostCoreTest, ReservedSlotsAreNotImplemented) {
  IComponentCollection* c = m_Collection;
  // Each reserved slot is called through its own lambda, so that every one of them is checked.
  const std::function<LONG()> calls[] = {
      [c] { return c->Reserved3(); },  [c] { return c->Reserved6(); },  [c] { return c->Reserved7(); },
      [c] { return c->Reserved8(); },  [c] { return c->Reserved9(); },  [c] { return c->Reserved10(); },
      [c] { return c->Reserved11(); }, [c] { return c->Reserved12(); }, [c] { return c->Reserved13(); },
      [c] { return c->Reserved14(); }, [c] { return c->Reserved15(); },
  };
  for (const auto& call : calls) EXPECT_EQ(call(), E_NOTIMPL);

  // A descriptor with valid fields must still refuse its own reserved slots.
  SmartPtrAttach<IComponentString> descriptor(NewDescriptor(L"Quorvel", L"Variant"));
  EXPECT_EQ(descriptor->Reserved3(), E_NOTIMPL);
  EXPECT_EQ(descriptor->Reserved4(), E_NOTIMPL);
}

// Calls through the table of function pointers, so that an operation in the
// wrong slot fails here even when the C++ declarations agree with each other.
TEST_F(HostCoreTest, OperationsSitInTheirSlots) {
  // The object pointer is passed as the first argument, as a member call would pass it.
  typedef LONG (*CreateComponentSlot)(IComponentCollection*, tagREFString, const IID*, void**);
  // The first word of the object is read as the table of function pointers; slot 16 must be
  // CreateComponent.
  void** collectionTable = *reinterpret_cast<void***>(m_Collection);
  void* object = nullptr;
  ASSERT_EQ(reinterpret_cast<CreateComponentSlot>(collectionTable[16])(m_Collection, RefOf(L"Variant"),
                                                                       &IID_IVariant, &object),
            S_OK);
  IVariant* variant = static_cast<IVariant*>(object);
  ASSERT_NE(variant, nullptr);
  // A real value is stored, so the slots checked below can be told apart by what they return.
  variant->put_Double(2.5);

  typedef double (*GetDoubleSlot)(IVariant*);
  typedef LONG (*GetLongSlot)(IVariant*);
  void** variantTable = *reinterpret_cast<void***>(variant);
  // Slot 4 must return the real value, and slot 3 the kind of number stored.
  EXPECT_EQ(reinterpret_cast<GetDoubleSlot>(variantTable[4])(variant), 2.5);
  EXPECT_EQ(reinterpret_cast<GetLongSlot>(variantTable[3])(variant), VARIANT_REAL);
  variant->Release();

  typedef LONG (*GetTextSlot)(IString*, const wchar_t**, LONG*);
  SmartPtrAttach<IString> string(NewString(L"slot"));
  void** stringTable = *reinterpret_cast<void***>(string.Get());
  const wchar_t* text = nullptr;
  LONG length = 0;
  // Slot 3 of a string must be GetText.
  ASSERT_EQ(reinterpret_cast<GetTextSlot>(stringTable[3])(string, &text, &length), S_OK);
  EXPECT_EQ(std::wstring(text, text + length), L"slot");

  typedef LONG (*AddSlot)(ISuperCollection*, IString*, IUnknown*, IUnknown*, LONG);
  SmartPtrAttach<ISuperCollection> collection(Create<ISuperCollection>(L"SuperCollection", IID_ISuperCollection));
  void** collectionSlots = *reinterpret_cast<void***>(collection.Get());
  // Slot 16 of a SuperCollection must be Add; one entry with just a name shows the call landed.
  EXPECT_EQ(reinterpret_cast<AddSlot>(collectionSlots[16])(collection, string, nullptr, nullptr, 0), S_OK);
  LONG count = 0;
  collection->get_Count(&count);
  EXPECT_EQ(count, 1);
}

// --- Component descriptors ("ComponentString") ---------------------------

TEST_F(HostCoreTest, DescriptorCreatesWhatItsFieldsName) {
  const struct {
    const wchar_t* module;
    const wchar_t* component;
    const IID* iid;
    bool creates;
  } cases[] = {
      {L"Quorvel", L"Variant", &IID_IVariant, true},
      {L"Quorvel", L"CreatableString", &IID_ICreatableString, true},
      {L"Quorvel", L"DblVector", &IID_IDblVector, true},
      {L"Brindal", L"ComponentString", &IID_IComponentString, true},
      {L"NoSuchModule", L"Variant", &IID_IVariant, false},
      {L"Quorvel", L"NoSuchComponent", &IID_IUnknown, false},
      {L"Brindal", L"Variant", &IID_IVariant, false},
      {L"quorvel/../Quorvel", L"Variant", &IID_IVariant, false},
      {L"", L"Variant", &IID_IVariant, false},
      {L"Quorvel", L"", &IID_IUnknown, false},
      {L"Quorvel", L"Variant", &IID_IStep, false},
  };
  // Every descriptor is built the same way; the fields alone decide whether CreateInstance
  // succeeds.
  for (const auto& c : cases) {
    SCOPED_TRACE(TextToNarrow(c.module) + "/" + TextToNarrow(c.component));
    SmartPtrAttach<IComponentString> descriptor(NewDescriptor(c.module, c.component));
    ASSERT_NE(descriptor.Get(), nullptr);
    // Garbage that any failed creation must overwrite with null.
    void* object = &object;
    LONG status = descriptor->CreateInstance(c.iid, &object);
    if (c.creates) {
      EXPECT_EQ(status, S_OK);
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0);
    } else {
      // Only a negative status is required here, since a wrong module, name or identifier may fail
      // with different codes.
      EXPECT_LT(status, 0);
      EXPECT_EQ(object, nullptr);
    }
  }
}

TEST_F(HostCoreTest, DescriptorOfTheGlobalCollectionGivesTheOneCollection) {
  SmartPtrAttach<IComponentString> descriptor(NewDescriptor(L"Brindal", L"GlobalComponentCollection"));
  IComponentCollection* collection = nullptr;
  // The descriptor of the global collection gives a new reference to the fixture's collection
  // rather than a second collection.
  ASSERT_EQ(descriptor->CreateInstance(&IID_IComponentCollection, reinterpret_cast<void**>(&collection)), S_OK);
  EXPECT_EQ(Identity(collection), Identity(m_Collection));
  collection->Release();
}

TEST_F(HostCoreTest, DescriptorFieldsAreReplacedAndValidated) {
  SmartPtrAttach<IComponentString> descriptor(NewDescriptor(L"Quorvel", L"Variant"));
  // Replacing just the name while the module stays Quorvel switches what the descriptor creates.
  EXPECT_EQ(descriptor->SetField(COMPONENTFIELD_NAME, RefOf(L"DblVector")), S_OK);
  IDblVector* vector = nullptr;
  EXPECT_EQ(descriptor->CreateInstance(&IID_IDblVector, reinterpret_cast<void**>(&vector)), S_OK);
  ASSERT_NE(vector, nullptr);
  vector->Release();

  // An unrecognised field identifier, a negative length and a null text with a nonzero length are
  // each refused with E_INVALIDARG.
  EXPECT_EQ(descriptor->SetField(2, RefOf(L"x")), E_INVALIDARG);
  EXPECT_EQ(descriptor->SetField(COMPONENTFIELD_NAME, tagREFString{-1, L"x"}), E_INVALIDARG);
  EXPECT_EQ(descriptor->SetField(COMPONENTFIELD_NAME, tagREFString{4, nullptr}), E_INVALIDARG);

  // A copy is kept: the caller's buffer may change afterwards.
  wchar_t name[] = L"Variant";
  EXPECT_EQ(descriptor->SetField(COMPONENTFIELD_NAME, RefOf(name)), S_OK);
  // The descriptor still creates a Variant after the caller's buffer changes, so SetField kept a
  // copy of the text.
  name[0] = L'X';
  IVariant* variant = nullptr;
  EXPECT_EQ(descriptor->CreateInstance(&IID_IVariant, reinterpret_cast<void**>(&variant)), S_OK);
  ASSERT_NE(variant, nullptr);
  variant->Release();

  void* object = &object;
  // A null identifier cannot be answered, so creation fails and the output is cleared.
  EXPECT_LT(descriptor->CreateInstance(nullptr, &object), 0);
  EXPECT_EQ(object, nullptr);
  // A null output is refused with E_POINTER.
  EXPECT_EQ(descriptor->CreateInstance(&IID_IVariant, nullptr), E_POINTER);
}

// A descriptor remembers what its names were found to be; every change of a
// name must be seen by the next creation.
TEST_F(HostCoreTest, DescriptorCreatesWhatItsNamesSayAfterEachChange) {
  // The steps change the module and the name in turn. A name that does not exist in its module,
  // such as Brindal with CreatableString, fails, and it works again once both fields agree.
  SmartPtrAttach<IComponentString> descriptor(NewDescriptor(L"Quorvel", L"Variant"));
  // Each row sets one field (or none), then creates twice.
  const struct {
    // Field 0 is taken as "set nothing", and the loop below skips SetField for it.
    LONG field;  // 0: nothing set
    const wchar_t* text;
    const IID* answered;  // what the creation answers; null: it fails
  } steps[] = {
      {0, nullptr, &IID_IVariant},
      {COMPONENTFIELD_NAME, L"DblVector", &IID_IDblVector},
      {COMPONENTFIELD_MODULE, L"NoSuchModule", nullptr},
      {COMPONENTFIELD_MODULE, L"Quorvel", &IID_IDblVector},
      {COMPONENTFIELD_NAME, L"NoSuchComponent", nullptr},
      {COMPONENTFIELD_NAME, L"CreatableString", &IID_IString},
      {COMPONENTFIELD_MODULE, L"Brindal", nullptr},
      {COMPONENTFIELD_NAME, L"ComponentString", &IID_IComponentString},
      {COMPONENTFIELD_NAME, L"", nullptr},
      {COMPONENTFIELD_NAME, L"GlobalComponentCollection", &IID_IComponentCollection},
      {COMPONENTFIELD_MODULE, L"Quorvel", nullptr},
      {COMPONENTFIELD_NAME, L"Variant", &IID_IVariant},
  };
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    if (steps[i].field) {
      ASSERT_EQ(descriptor->SetField(steps[i].field, RefOf(steps[i].text)), S_OK);
    }
    // The second round shows that whatever the first creation remembered still matches the current
    // fields.
    for (int round = 0; round < 2; ++round) {
      IUnknown* object = nullptr;
      // The object is asked for as IUnknown, and what it is comes from the query below.
      LONG status = descriptor->CreateInstance(&IID_IUnknown, reinterpret_cast<void**>(&object));
      if (!steps[i].answered) {
        EXPECT_EQ(status, E_FAIL);
        EXPECT_EQ(object, nullptr);
        continue;
      }
      ASSERT_EQ(status, S_OK);
      ASSERT_NE(object, nullptr);
      IUnknown* answer = nullptr;
      EXPECT_EQ(object->QueryInterface(*steps[i].answered, reinterpret_cast<void**>(&answer)), S_OK);
      if (answer) answer->Release();
      object->Release();
    }
  }
}

// One descriptor shared by threads that create through it while another
// thread renames it back and forth: every creation gives one of the two
// components, and once the renaming has stopped, only the last one named.
TEST_F(HostCoreTest, SharedDescriptorRenamedWhileOtherThreadsCreate) {
  SmartPtrAttach<IComponentString> descriptor(NewDescriptor(L"Quorvel", L"Variant"));
  std::atomic<bool> renaming{true};
  std::atomic<int> wrong{0};
  std::vector<std::thread> creators;
  for (int t = 0; t < 3; ++t) {
    creators.emplace_back([&] {
      // Each creator keeps going while the renaming lasts and then for at least 200 iterations, so
      // that some creations start after the last rename.
      for (int i = 0; renaming.load() || i < 200; ++i) {
        IUnknown* object = nullptr;
        // A failed creation or a null object counts as wrong, since every name used is valid.
        if (descriptor->CreateInstance(&IID_IUnknown, reinterpret_cast<void**>(&object)) != S_OK || !object) {
          ++wrong;
          continue;
        }
        IUnknown* asked = nullptr;
        bool variant = object->QueryInterface(IID_IVariant, reinterpret_cast<void**>(&asked)) == S_OK;
        if (asked) asked->Release();
        asked = nullptr;
        bool vector = object->QueryInterface(IID_IDblVector, reinterpret_cast<void**>(&asked)) == S_OK;
        if (asked) asked->Release();
        // Exactly one of the two interfaces must be answered; answering both or neither counts as
        // wrong.
        if (variant == vector) ++wrong;
        object->Release();
      }
    });
  }
  for (int i = 0; i < 500; ++i) {
    // Odd i names Variant and even i names DblVector, so the loop's last step (i = 499) names
    // Variant.
    descriptor->SetField(COMPONENTFIELD_NAME, RefOf(i % 2 ? L"Variant" : L"DblVector"));
  }
  // The final name is set to DblVector explicitly, because the loop ends on Variant.
  descriptor->SetField(COMPONENTFIELD_NAME, RefOf(L"DblVector"));
  renaming = false;
  for (std::thread& creator : creators) creator.join();
  EXPECT_EQ(wrong.load(), 0);
  // After the join, every creation must follow the last name, DblVector.
  for (int i = 0; i < 3; ++i) {
    IDblVector* vector = nullptr;
    EXPECT_EQ(descriptor->CreateInstance(&IID_IDblVector, reinterpret_cast<void**>(&vector)), S_OK)
        << "a creation that began before the last rename kept the name it began with";
    if (vector) vector->Release();
  }
}

TEST_F(HostCoreTest, EmptyDescriptorCreatesNothing) {
  SmartPtrAttach<IComponentString> descriptor(Create<IComponentString>(L"ComponentString", IID_IComponentString));
  void* object = &object;
  // A descriptor with neither field set fails to create anything and clears the output.
  EXPECT_LT(descriptor->CreateInstance(&IID_IUnknown, &object), 0);
  EXPECT_EQ(object, nullptr);
}

// A module loaded by the collection is handed the collection through its
// InitializeModule and holds exactly one reference to it.
TEST_F(HostCoreTest, LoadedModuleHoldsTheCollection) {
  // Creating a Variant makes the collection load Quorvel, and with it the module's hold on the
  // collection.
  SmartPtrAttach<IVariant> variant(NewVariant());  // Quorvel now loaded by the collection
  LoadedComponentModule quorvel;
  std::string error;
  // The reference counts below hold only if this reaches the same module instance that the
  // collection loaded.
  ASSERT_TRUE(LoadComponentModule("Quorvel", &quorvel, &error)) << error;
  ASSERT_NE(quorvel.initializeModule, nullptr);

  LONG held = RefCount(m_Collection);
  // Initialising with a null collection makes Quorvel release the one it held.
  EXPECT_EQ(quorvel.initializeModule(nullptr, nullptr), S_OK);
  EXPECT_EQ(RefCount(m_Collection), held - 1) << "Quorvel held the collection";
  // Handing the collection back gives Quorvel its one reference again.
  EXPECT_EQ(quorvel.initializeModule(nullptr, m_Collection), S_OK);
  EXPECT_EQ(RefCount(m_Collection), held);
  // Handing over the collection already held keeps one reference.
  EXPECT_EQ(quorvel.initializeModule(nullptr, m_Collection), S_OK);
  // Repeating the call must not take a second reference.
  EXPECT_EQ(RefCount(m_Collection), held);
}

TEST_F(HostCoreTest, HostModulesOfferTheirComponentsByExactName) {
  struct {
    const char* module;
    const wchar_t* component;
    bool offered;
  } cases[] = {
      {"Brindal", L"GlobalComponentCollection", true}, {"Brindal", L"ComponentString", true},
      {"Brindal", L"Variant", false},                  {"Quorvel", L"Variant", true},
      {"Quorvel", L"CreatableString", true},           {"Quorvel", L"SuperCollection", true},
      {"Quorvel", L"DblVector", true},                 {"Quorvel", L"variant", false},
      {"Quorvel", L"ComponentString", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.module) + "/" + TextToNarrow(c.component));
    LoadedComponentModule module;
    std::string error;
    ASSERT_TRUE(LoadComponentModule(c.module, &module, &error)) << error;
    // The module must offer a create function exactly for the names it owns, and only with the
    // exact case.
    EXPECT_EQ(ComponentCreateFunction(module, c.component) != nullptr, c.offered);
  }
  // An unknown name leaves the slot as it was.
  LoadedComponentModule quorvel;
  std::string error;
  ASSERT_TRUE(LoadComponentModule("Quorvel", &quorvel, &error)) << error;
  CREATEFUNCTION sentinel = &SentinelCreateFunction;
  CREATEFUNCTION slot = sentinel;
  // An unknown name returns 0 and leaves the caller's slot unchanged, as the sentinel shows.
  EXPECT_EQ(quorvel.createFunction(RefOf(L"NoSuchComponent"), &slot), 0);
  EXPECT_EQ(slot, sentinel);
  // A null slot is accepted for an unknown name.
  EXPECT_EQ(quorvel.createFunction(RefOf(L"NoSuchComponent"), nullptr), 0);
}

// --- Strings ("CreatableString") -----------------------------------------

TEST_F(HostCoreTest, EmptyStringHasANonNullText) {
  SmartPtrAttach<IString> string(Create<IString>(L"CreatableString", IID_IString));
  const wchar_t* text = nullptr;
  // The length starts at -1, so the check below proves GetText wrote 0.
  LONG length = -1;
  ASSERT_EQ(string->GetText(&text, &length), S_OK);
  EXPECT_NE(text, nullptr);
  EXPECT_EQ(length, 0);
}

TEST_F(HostCoreTest, SetTextAndAppendCopyTheirText) {
  SmartPtrAttach<IString> string(NewString(L""));
  wchar_t buffer[] = L"abc";
  ASSERT_EQ(string->SetText(RefOf(buffer)), S_OK);
  // The string still reads "abc" after the caller's buffer changes, so SetText copied the text.
  buffer[0] = L'X';
  EXPECT_EQ(TextOf(string), L"abc");

  wchar_t more[] = L"def";
  // Only the counted two characters are appended, giving "abcde".
  ASSERT_EQ(string->Append({2, more}), S_OK);
  more[0] = L'Y';
  EXPECT_EQ(TextOf(string), L"abcde");

  // An empty append with a null pointer succeeds and changes nothing.
  EXPECT_EQ(string->Append({0, nullptr}), S_OK);
  EXPECT_EQ(TextOf(string), L"abcde");
  // Characters are counted, not terminated.
  ASSERT_EQ(string->SetText({3, L"a\0b"}), S_OK);
  const wchar_t* text = nullptr;
  LONG length = 0;
  string->GetText(&text, &length);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(text[2], L'b');
  // Zero length with a null pointer empties the string.
  ASSERT_EQ(string->SetText({0, nullptr}), S_OK);
  EXPECT_EQ(TextOf(string), L"");
}

TEST_F(HostCoreTest, StringTakesItsOwnTextAsArgument) {
  SmartPtrAttach<IString> string(NewString(L"hello world"));
  const wchar_t* text = nullptr;
  LONG length = 0;
  string->GetText(&text, &length);
  // The source text lies inside the string's own buffer: offset 6 and length 5 select "world".
  ASSERT_EQ(string->SetText({5, text + 6}), S_OK);
  EXPECT_EQ(TextOf(string), L"world");

  // Doubling until the buffer has had to move several times.
  std::wstring expected = L"world";
  for (int i = 0; i < 10; ++i) {
    string->GetText(&text, &length);
    // Each append doubles the string by reading its own text, reaching 5 × 2^10 = 5120 characters,
    // and the buffer must be read before any move.
    ASSERT_EQ(string->Append({length, text}), S_OK);
    expected += expected;
  }
  EXPECT_EQ(TextOf(string), expected);
}

// Texts short enough to be kept inside the string and longer ones, each
// operation checked against the same operation on a std::wstring: setting,
// appending (also the string's own text, or part of it) across the length
// where the text moves out of the object, and back.
TEST_F(HostCoreTest, StringKeepsItsTextAcrossEveryLength) {
  // A 15-character text is the longest kept inside the object, so 16 characters, as in step 3,
  // move the text out.
  const std::wstring fifteen = L"0123456789abcde";  // the longest kept inside
  enum Operation { kSet, kAppend, kSetOwn, kAppendOwn };
  const struct {
    Operation operation;
    std::wstring text;      // kSet, kAppend
    size_t from, length;    // kSetOwn, kAppendOwn: part of the string's own text
  } steps[] = {
      {kSet, L"", 0, 0},
      {kSet, fifteen, 0, 0},
      {kAppend, L"", 0, 0},
      {kAppend, L"f", 0, 0},                  // 16: out of the object
      {kSet, L"short", 0, 0},                  // short again, in the buffer it has
      {kAppendOwn, L"", 0, 5},                // 10
      {kAppendOwn, L"", 2, 8},                // 18, grown while reading its own text
      {kSetOwn, L"", 3, 12},                  // a part of itself, moved to the start
      {kSet, std::wstring(40, L'x'), 0, 0},
      {kAppendOwn, L"", 0, 40},               // 80
      {kSetOwn, L"", 70, 10},
      {kSet, fifteen, 0, 0},
  };
  SmartPtrAttach<IString> inside(Create<IString>(L"CreatableString", IID_IString));
  SmartPtrAttach<IString> fresh;
  std::wstring expected;
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    const auto& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    // own is read before each operation, so that the own-text steps pass a pointer into the
    // current buffer.
    const wchar_t* own = nullptr;
    LONG ownLength = 0;
    ASSERT_EQ(inside->GetText(&own, &ownLength), S_OK);
    switch (step.operation) {
      case kSet:
        ASSERT_EQ(inside->SetText({static_cast<LONG>(step.text.size()), step.text.c_str()}), S_OK);
        expected = step.text;
        break;
      case kAppend:
        ASSERT_EQ(inside->Append({static_cast<LONG>(step.text.size()), step.text.c_str()}), S_OK);
        expected += step.text;
        break;
      case kSetOwn:
        ASSERT_EQ(inside->SetText({static_cast<LONG>(step.length), own + step.from}), S_OK);
        // The expected text is cut the same way from the previous expected value, which equals the
        // string's text before the step.
        expected = expected.substr(step.from, step.length);
        break;
      case kAppendOwn:
        ASSERT_EQ(inside->Append({static_cast<LONG>(step.length), own + step.from}), S_OK);
        expected += expected.substr(step.from, step.length);
        break;
    }
    const wchar_t* text = nullptr;
    LONG length = -1;
    ASSERT_EQ(inside->GetText(&text, &length), S_OK);
    ASSERT_EQ(length, static_cast<LONG>(expected.size()));
    EXPECT_EQ(std::wstring(text, text + length), expected);
    // The text must be terminated one past its counted length at every size.
    EXPECT_EQ(text[length], L'\0') << "the text is terminated";
    // A new string given the same text directly holds the same.
    fresh.Attach(NewString(expected.c_str()));
    EXPECT_EQ(TextOf(fresh), expected);
  }
}

TEST_F(HostCoreTest, BadTextLeavesTheStringUnchanged) {
  SmartPtrAttach<IString> string(NewString(L"keep"));
  // A negative length and a null text with a nonzero length are refused, and the earlier text
  // "keep" survives all four calls.
  EXPECT_LT(string->SetText({-1, L"x"}), 0);
  EXPECT_LT(string->SetText({2, nullptr}), 0);
  EXPECT_LT(string->Append({-3, L"x"}), 0);
  EXPECT_LT(string->Append({1, nullptr}), 0);
  EXPECT_EQ(TextOf(string), L"keep");
  // GetText with no outputs gives E_POINTER.
  EXPECT_EQ(string->GetText(nullptr, nullptr), E_POINTER);
}

TEST_F(HostCoreTest, CreatableStringAndStringAreOneObject) {
  SmartPtrAttach<ICreatableString> creatable(Create<ICreatableString>(L"CreatableString", IID_ICreatableString));
  SmartPtrIID<IString, &IID_IString> string(creatable.Get());
  ASSERT_NE(string.Get(), nullptr);
  // Text set through ICreatableString reads back through IString, since both are the same object.
  creatable->SetText(RefOf(L"shared"));
  EXPECT_EQ(TextOf(string), L"shared");
}

// --- Variants ("Variant") ------------------------------------------------

struct NumberCase {
  // Names the case in the trace.
  const char* what;
  // Stores the value under test in a new variant.
  std::function<void(IVariant*)> put;
  // In these cases 0 means not a number, 1 an integer and 2 a real.
  LONG isNumber;
  LONG isString;
  double asDouble;
  LONG asLong;
};

TEST_F(HostCoreTest, NumbersConvertBetweenIntegerAndReal) {
  // The string is released as soon as put_String returns, so the variant must keep its own
  // reference.
  auto putString = [this](const wchar_t* text) {
    return [this, text](IVariant* v) {
      SmartPtrAttach<IString> s(NewString(text));
      v->put_String(s);
    };
  };
  const LONG kMax = std::numeric_limits<LONG>::max();
  const LONG kMin = std::numeric_limits<LONG>::min();
  // Reals are rounded to the nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3),
  // and clamped at the LONG range (1e12 gives kMax). Strings are not numbers but convert when all
  // of the text parses; "1.2.3", "abc", "-" and "" read as 0.
  const NumberCase cases[] = {
      {"empty", [](IVariant*) {}, 0, 0, 0.0, 0},
      {"integer 42", [](IVariant* v) { v->put_Long(42); }, 1, 0, 42.0, 42},
      {"integer -7", [](IVariant* v) { v->put_Long(-7); }, 1, 0, -7.0, -7},
      {"integer max", [kMax](IVariant* v) { v->put_Long(kMax); }, 1, 0, 2147483647.0, kMax},
      {"real 2.5", [](IVariant* v) { v->put_Double(2.5); }, 2, 0, 2.5, 3},
      {"real 2.4", [](IVariant* v) { v->put_Double(2.4); }, 2, 0, 2.4, 2},
      {"real -2.5", [](IVariant* v) { v->put_Double(-2.5); }, 2, 0, -2.5, -3},
      {"real 3.0", [](IVariant* v) { v->put_Double(3.0); }, 2, 0, 3.0, 3},
      {"real 1e12", [](IVariant* v) { v->put_Double(1e12); }, 2, 0, 1e12, kMax},
      {"real -1e12", [](IVariant* v) { v->put_Double(-1e12); }, 2, 0, -1e12, kMin},
      {"string 12.50", putString(L"12.50"), 0, 1, 12.5, 13},
      {"string 007", putString(L"007"), 0, 1, 7.0, 7},
      {"string -0.5", putString(L"-0.5"), 0, 1, -0.5, -1},
      {"string 1.5e+3", putString(L"1.5e+3"), 0, 1, 1500.0, 1500},
      {"string 1.2.3", putString(L"1.2.3"), 0, 1, 0.0, 0},
      {"string abc", putString(L"abc"), 0, 1, 0.0, 0},
      {"string -", putString(L"-"), 0, 1, 0.0, 0},
      {"string empty", putString(L""), 0, 1, 0.0, 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.what);
    SmartPtrAttach<IVariant> variant(NewVariant());
    c.put(variant);
    EXPECT_EQ(variant->IsNumber(), c.isNumber);
    // Only whether IsString is nonzero is compared, not its exact value.
    EXPECT_EQ(variant->IsString() != 0, c.isString != 0);
    EXPECT_EQ(variant->IsObject(), 0);
    // get_Double is compared with EXPECT_DOUBLE_EQ, which tolerates rounding in values such as
    // 2.4.
    EXPECT_DOUBLE_EQ(variant->get_Double(), c.asDouble);
    EXPECT_EQ(variant->get_Long(), c.asLong);
  }
}

TEST_F(HostCoreTest, NotANumberReadsAsZero) {
  SmartPtrAttach<IVariant> variant(NewVariant());
  variant->put_Double(std::numeric_limits<double>::quiet_NaN());
  // NaN still counts as a real, keeps NaN as its double, and reads as 0 as an integer.
  EXPECT_EQ(variant->IsNumber(), VARIANT_REAL);
  EXPECT_TRUE(isnan(variant->get_Double()));
  EXPECT_EQ(variant->get_Long(), 0);
}

TEST_F(HostCoreTest, StringGivenAsObjectIsHeldAsAString) {
  SmartPtrAttach<IString> string(NewString(L"text"));
  LONG before = RefCount(string);
  {
    SmartPtrAttach<IVariant> variant(NewVariant());
    // put_Object given a string stores it as a string, not as an object.
    ASSERT_EQ(variant->put_Object(string), S_OK);
    EXPECT_NE(variant->IsString(), 0);
    EXPECT_EQ(variant->IsObject(), 0);
    EXPECT_EQ(variant->IsNumber(), 0);
    IString* held = nullptr;
    ASSERT_EQ(variant->get_String(&held), S_OK);
    EXPECT_EQ(Identity(held), Identity(string));
    held->Release();
    // Garbage that the failing get_Object must overwrite with null.
    IUnknown* object = reinterpret_cast<IUnknown*>(&object);
    EXPECT_LT(variant->get_Object(&object), 0);
    EXPECT_EQ(object, nullptr);
    // The variant holds exactly one reference while it lives.
    EXPECT_EQ(RefCount(string), before + 1) << "the variant holds one reference";
  }
  EXPECT_EQ(RefCount(string), before) << "released with the variant";
}

TEST_F(HostCoreTest, OtherObjectsAreHeldAsObjects) {
  SmartPtrAttach<IDblVector> vector(Create<IDblVector>(L"DblVector", IID_IDblVector));
  LONG before = RefCount(vector);
  SmartPtrAttach<IVariant> variant(NewVariant());
  // A non-string object is stored as an object.
  ASSERT_EQ(variant->put_Object(vector), S_OK);
  EXPECT_NE(variant->IsObject(), 0);
  EXPECT_EQ(variant->IsString(), 0);
  EXPECT_EQ(variant->IsNumber(), 0);
  IUnknown* object = nullptr;
  ASSERT_EQ(variant->get_Object(&object), S_OK);
  EXPECT_EQ(Identity(object), Identity(vector));
  object->Release();
  IString* string = reinterpret_cast<IString*>(&string);
  EXPECT_LT(variant->get_String(&string), 0);
  EXPECT_EQ(string, nullptr);
  // The variant holds one reference to the vector.
  EXPECT_EQ(RefCount(vector), before + 1);

  // Storing something else lets the object go.
  variant->put_Long(1);
  EXPECT_EQ(RefCount(vector), before);
  EXPECT_EQ(variant->IsObject(), 0);
}

TEST_F(HostCoreTest, VariantGivenAsObjectGivesItsValue) {
  SmartPtrAttach<IString> text(NewString(L"name"));
  SmartPtrAttach<IDblVector> vector(Create<IDblVector>(L"DblVector", IID_IDblVector));
  const struct {
    const char* what;
    std::function<void(IVariant*)> put;
    std::function<void(IVariant*)> check;
  } cases[] = {
      {"integer", [](IVariant* v) { v->put_Long(-12); },
       [](IVariant* v) {
         EXPECT_EQ(v->IsNumber(), VARIANT_INTEGER);
         EXPECT_EQ(v->get_Long(), -12);
       }},
      {"real", [](IVariant* v) { v->put_Double(0.125); },
       [](IVariant* v) {
         EXPECT_EQ(v->IsNumber(), VARIANT_REAL);
         EXPECT_EQ(v->get_Double(), 0.125);
       }},
      {"string", [&](IVariant* v) { v->put_String(text); },
       [&](IVariant* v) {
         EXPECT_NE(v->IsString(), 0);
         EXPECT_EQ(TakeText([v] {
                     IString* s = nullptr;
                     v->get_String(&s);
                     return s;
                   }()),
                   L"name");
       }},
      {"object", [&](IVariant* v) { v->put_Object(vector); },
       [&](IVariant* v) {
         EXPECT_NE(v->IsObject(), 0);
         IUnknown* object = nullptr;
         v->get_Object(&object);
         EXPECT_EQ(Identity(object), Identity(vector));
         if (object) object->Release();
       }},
      {"empty", [](IVariant*) {},
       [](IVariant* v) {
         EXPECT_EQ(v->IsNumber(), 0);
         EXPECT_EQ(v->IsString(), 0);
         EXPECT_EQ(v->IsObject(), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmartPtrAttach<IVariant> source(NewVariant());
    SmartPtrAttach<IVariant> target(NewVariant());
    // Set first, so that the check proves the copy replaced it.
    target->put_Long(99);  // replaced by whatever the source holds
    c.put(source);
    // A variant passed to put_Object is copied by value; it is not held as an object.
    ASSERT_EQ(target->put_Object(source), S_OK);
    c.check(target);
    // The source must keep its own value after the copy.
    c.check(source);
    // The copy stays as it is when the source changes.
    source->put_Long(5);
    // Changing the source after the copy leaves the target as it was.
    c.check(target);
  }
}

TEST_F(HostCoreTest, VariantGivenItselfKeepsItsValue) {
  SmartPtrAttach<IVariant> variant(NewVariant());
  variant->put_Double(6.5);
  // Copying a variant into itself must leave the real value and its kind intact.
  ASSERT_EQ(variant->put_Object(variant), S_OK);
  EXPECT_EQ(variant->IsNumber(), VARIANT_REAL);
  EXPECT_EQ(variant->get_Double(), 6.5);
}

TEST_F(HostCoreTest, NullObjectOrStringEmptiesTheVariant) {
  SmartPtrAttach<IString> string(NewString(L"x"));
  const std::function<void(IVariant*)> emptyings[] = {
      [](IVariant* v) { v->put_Object(nullptr); },
      [](IVariant* v) { v->put_String(nullptr); },
  };
  for (const auto& empty : emptyings) {
    SmartPtrAttach<IVariant> variant(NewVariant());
    // A string is stored first, so that emptying the variant has a reference to let go of.
    variant->put_String(string);
    empty(variant);
    EXPECT_EQ(variant->IsNumber(), 0);
    EXPECT_EQ(variant->IsString(), 0);
    EXPECT_EQ(variant->IsObject(), 0);
    IUnknown* object = reinterpret_cast<IUnknown*>(&object);
    EXPECT_LT(variant->get_Object(&object), 0);
    EXPECT_EQ(object, nullptr);
    IString* held = reinterpret_cast<IString*>(&held);
    EXPECT_LT(variant->get_String(&held), 0);
    EXPECT_EQ(held, nullptr);
    // A null output is refused with E_POINTER even on an empty variant.
    EXPECT_EQ(variant->get_Object(nullptr), E_POINTER);
  }
  // Only the test's own reference to the string remains, so both variants released theirs.
  EXPECT_EQ(RefCount(string), 1);
}

// --- Collections ("SuperCollection") -------------------------------------

class SuperCollectionTest : public HostCoreTest {
 protected:
  void SetUp() override {
    HostCoreTest::SetUp();
    // Stops when the base SetUp failed, so that nothing is created without a collection.
    if (HasFatalFailure()) return;
    m_Entries.Attach(Create<ISuperCollection>(L"SuperCollection", IID_ISuperCollection));
    m_Alpha.Attach(NewString(L"Alpha"));
    m_Beta.Attach(NewString(L"beta"));
    m_AlphaAgain.Attach(NewString(L"ALPHA"));
    m_First.Attach(NewVariant());
    m_Second.Attach(NewVariant());
    m_Third.Attach(NewVariant());
    m_Descriptor.Attach(NewDescriptor(L"Quorvel", L"Variant"));
    // Counts are taken before Add, so that the tests can see what the collection itself holds.
    m_Before = References();
    // Entry 0 also takes a descriptor and a number. Entry 1 has no name and entry 2 no value.
    // Entry 3's name, "ALPHA", differs from entry 0's only in case.
    ASSERT_EQ(m_Entries->Add(m_Alpha, m_First, m_Descriptor, 5), S_OK);  // 0
    ASSERT_EQ(m_Entries->Add(nullptr, m_Second, nullptr, 0), S_OK);       // 1
    ASSERT_EQ(m_Entries->Add(m_Beta, nullptr, nullptr, 0), S_OK);         // 2
    ASSERT_EQ(m_Entries->Add(m_AlphaAgain, m_Third, nullptr, 0), S_OK);   // 3
  }
  void TearDown() override {
    if (m_Entries.Get()) {
      // The collection must be down to its last reference; releasing it must give back everything
      // it held.
      EXPECT_EQ(m_Entries.Detach()->Release(), 0);
      EXPECT_EQ(References(), m_Before) << "the collection let go of what it held";
    }
    // Released here, before the base TearDown checks the references to the global collection.
    m_Alpha.Release();
    m_Beta.Release();
    m_AlphaAgain.Release();
    m_First.Release();
    m_Second.Release();
    m_Third.Release();
    m_Descriptor.Release();
    HostCoreTest::TearDown();
  }
  // The order matches the indexes used in AddKeepsEntriesInOrderWithAReferenceEach.
  std::vector<LONG> References() {
    return {RefCount(m_Alpha), RefCount(m_Beta),  RefCount(m_AlphaAgain), RefCount(m_First),
            RefCount(m_Second), RefCount(m_Third), RefCount(m_Descriptor)};
  }
  LONG IndexOf(IUnknown* key) {
    LONG index = -1;
    LONG status = m_Entries->get_Index(key, &index);
    // A failing status is returned in place of the index, so any negative result means "not
    // found".
    return status < 0 ? status : index;
  }

  SmartPtr<ISuperCollection> m_Entries;
  SmartPtr<IString> m_Alpha, m_Beta, m_AlphaAgain;
  SmartPtr<IVariant> m_First, m_Second, m_Third;
  SmartPtr<IComponentString> m_Descriptor;
  std::vector<LONG> m_Before;
};

TEST_F(SuperCollectionTest, AddKeepsEntriesInOrderWithAReferenceEach) {
  LONG count = 0;
  ASSERT_EQ(m_Entries->get_Count(&count), S_OK);
  EXPECT_EQ(count, 4);
  std::vector<LONG> expected = m_Before;
  expected[0] += 1;  // Alpha
  expected[1] += 1;  // beta
  expected[2] += 1;  // ALPHA
  expected[3] += 1;  // first value
  expected[4] += 1;  // second value
  expected[5] += 1;  // third value
  // The extra argument of entry 0 is held as well.
  expected[6] += 1;  // descriptor
  EXPECT_EQ(References(), expected);
}

TEST_F(SuperCollectionTest, GetItemGivesTheValueWithAReference) {
  IVariant* values[] = {m_First, m_Second, nullptr, m_Third};
  for (LONG index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    IUnknown* item = reinterpret_cast<IUnknown*>(&item);
    LONG status = m_Entries->get_Item(index, &item);
    // An entry added without a value gives S_FALSE and a null item rather than an error.
    if (!values[index]) {
      EXPECT_EQ(status, S_FALSE);
      EXPECT_EQ(item, nullptr);
      continue;
    }
    EXPECT_EQ(status, S_OK);
    ASSERT_NE(item, nullptr);
    LONG held = RefCount(values[index]);
    EXPECT_EQ(Identity(item), Identity(values[index]));
    // The count is read while the item still holds its reference, so its release must give one
    // less.
    EXPECT_EQ(item->Release(), held - 1);
  }
}

TEST_F(SuperCollectionTest, GetItemNameGivesTheNameOrNull) {
  const wchar_t* names[] = {L"Alpha", nullptr, L"beta", L"ALPHA"};
  for (LONG index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    IString* name = reinterpret_cast<IString*>(&name);
    LONG status = m_Entries->get_ItemName(index, &name);
    // An entry added without a name gives S_FALSE and null.
    if (!names[index]) {
      EXPECT_EQ(status, S_FALSE);
      EXPECT_EQ(name, nullptr);
      continue;
    }
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(TakeText(name), names[index]);
  }
}

TEST_F(SuperCollectionTest, GetIndexFindsTheFirstNameIgnoringCase) {
  const struct {
    const wchar_t* key;
    LONG expected;  // index, or -1 for "not found" (a negative status)
  } cases[] = {{L"alpha", 0}, {L"ALPHA", 0}, {L"Beta", 2}, {L"BETA", 2},
               {L"gamma", -1}, {L"alph", -1}, {L"alphas", -1}, {L"", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(TextToNarrow(c.key));
    SmartPtrAttach<IString> key(NewString(c.key));
    SmartPtrAttach<IVariant> inVariant(NewVariant());
    inVariant->put_String(key);
    // The same key is tried directly and inside a variant, and both must give the same result.
    for (IUnknown* k : {static_cast<IUnknown*>(key.Get()), static_cast<IUnknown*>(inVariant.Get())}) {
      LONG index = IndexOf(k);
      if (c.expected < 0) {
        EXPECT_LT(index, 0);
      } else {
        EXPECT_EQ(index, c.expected);
      }
    }
  }
  SmartPtrAttach<IVariant> number(NewVariant());
  number->put_Long(0);
  EXPECT_LT(IndexOf(number), 0) << "a key without a name finds nothing";
  EXPECT_LT(IndexOf(nullptr), 0);
}

TEST_F(SuperCollectionTest, IndexesOutsideTheCollectionAreInvalidArguments) {
  // Index 4 is the count of the four entries, the first index past the end.
  for (LONG index : {static_cast<LONG>(-1), static_cast<LONG>(4), std::numeric_limits<LONG>::max()}) {
    SCOPED_TRACE(index);
    IUnknown* item = reinterpret_cast<IUnknown*>(&item);
    EXPECT_EQ(m_Entries->get_Item(index, &item), E_INVALIDARG);
    EXPECT_EQ(item, nullptr);
    IString* name = reinterpret_cast<IString*>(&name);
    EXPECT_EQ(m_Entries->get_ItemName(index, &name), E_INVALIDARG);
    EXPECT_EQ(name, nullptr);
  }
}

TEST_F(SuperCollectionTest, NamedAndSimpleCollectionAreTheSameEntries) {
  SmartPtrIID<ISimpleCollection, &IID_ISimpleCollection> simple(m_Entries.Get());
  SmartPtrIID<INamedCollection, &IID_INamedCollection> named(m_Entries.Get());
  ASSERT_NE(simple.Get(), nullptr);
  ASSERT_NE(named.Get(), nullptr);
  LONG count = 0;
  simple->get_Count(&count);
  EXPECT_EQ(count, 4);
  LONG index = -1;
  // The lookup through INamedCollection finds "beta" at the same index, 2.
  EXPECT_EQ(named->get_Index(m_Beta, &index), S_OK);
  EXPECT_EQ(index, 2);
  ISuperCollection* c = m_Entries.Get();
  const std::function<LONG()> reserved[] = {
      [c] { return c->Reserved7(); },  [c] { return c->Reserved8(); },  [c] { return c->Reserved9(); },
      [c] { return c->Reserved10(); }, [c] { return c->Reserved11(); }, [c] { return c->Reserved12(); },
      [c] { return c->Reserved13(); }, [c] { return c->Reserved14(); }, [c] { return c->Reserved15(); },
  };
  for (const auto& call : reserved) EXPECT_EQ(call(), E_NOTIMPL);
}

// --- Vectors ("DblVector") -----------------------------------------------

TEST_F(HostCoreTest, VectorResizesKeepingEntriesAndFillingWithZero) {
  SmartPtrAttach<IDblVector> vector(Create<IDblVector>(L"DblVector", IID_IDblVector));
  LONG count = -1;
  ASSERT_EQ(vector->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);

  ASSERT_EQ(vector->put_Count(3), S_OK);
  ASSERT_EQ(vector->put_Item(0, 1.5), S_OK);
  ASSERT_EQ(vector->put_Item(2, -4.0), S_OK);
  // Growing keeps entries 0 and 2 and fills the new ones with 0.0.
  ASSERT_EQ(vector->put_Count(5), S_OK);
  const double expected[] = {1.5, 0.0, -4.0, 0.0, 0.0};
  for (LONG i = 0; i < 5; ++i) {
    double value = 99.0;
    ASSERT_EQ(vector->get_Item(i, &value), S_OK);
    EXPECT_EQ(value, expected[i]) << i;
  }

  // Shrinking to one entry and growing again refills entry 1 with 0.0 rather than the value it
  // had.
  ASSERT_EQ(vector->put_Count(1), S_OK);
  ASSERT_EQ(vector->put_Count(2), S_OK);
  double value = 99.0;
  vector->get_Item(0, &value);
  EXPECT_EQ(value, 1.5);
  vector->get_Item(1, &value);
  EXPECT_EQ(value, 0.0) << "an entry dropped and regrown comes back as 0.0";
}

TEST_F(HostCoreTest, VectorRefusesIndexesOutsideIt) {
  SmartPtrAttach<IDblVector> vector(Create<IDblVector>(L"DblVector", IID_IDblVector));
  vector->put_Count(2);
  // -1, the count itself and the most negative LONG are all outside.
  for (LONG index : {static_cast<LONG>(-1), static_cast<LONG>(2), std::numeric_limits<LONG>::min()}) {
    double value = 99.0;
    EXPECT_EQ(vector->get_Item(index, &value), E_INVALIDARG) << index;
    EXPECT_EQ(vector->put_Item(index, 1.0), E_INVALIDARG) << index;
  }
  // A negative count is refused and leaves the count at 2.
  EXPECT_EQ(vector->put_Count(-1), E_INVALIDARG);
  LONG count = 0;
  vector->get_Count(&count);
  EXPECT_EQ(count, 2);
  // A null output is refused with E_POINTER.
  EXPECT_EQ(vector->get_Item(0, nullptr), E_POINTER);
}

// --- Threads -------------------------------------------------------------

// A worker reads one string and one variant while the host's thread creates
// and releases others through the same collection.
TEST_F(HostCoreTest, ObjectsReadOnAWorkerWhileTheHostCreatesOthers) {
  SmartPtrAttach<IString> shared(NewString(L"worker"));
  SmartPtrAttach<IVariant> value(NewVariant());
  value->put_String(shared);
  std::atomic<bool> stop{false};
  std::atomic<int> mismatches{0};
  std::thread worker([&] {
    while (!stop.load()) {
      IString* read = nullptr;
      // The worker's variant must still hold "worker" whatever the host thread does with other
      // objects.
      if (value->get_String(&read) < 0 || TakeText(read) != L"worker") ++mismatches;
      // The variant holds a non-numeric string, which reads as 0.0.
      if (value->get_Double() != 0.0) ++mismatches;
    }
  });
  for (int i = 0; i < 200; ++i) {
    SmartPtrAttach<IString> other(NewString(L"host"));
    SmartPtrAttach<IVariant> variant(NewVariant());
    variant->put_String(other);
    SmartPtrAttach<ISuperCollection> entries(Create<ISuperCollection>(L"SuperCollection", IID_ISuperCollection));
    // Each round builds, fills and releases a collection while the worker is reading.
    entries->Add(other, variant, nullptr, 0);
  }
  stop = true;
  worker.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(HostCoreTest, CollectionCreatesOnSeveralThreadsAtOnce) {
  const wchar_t* names[] = {L"CreatableString", L"Variant", L"SuperCollection", L"DblVector"};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (const wchar_t* name : names) {
    // name is captured by value, because the loop variable changes before the threads finish.
    threads.emplace_back([&, name] {
      for (int i = 0; i < 100; ++i) {
        void* descriptor = nullptr;
        IUnknown* object = nullptr;
        // Each object must be released to 0, so no other thread's creation shares or keeps it.
        if (m_Collection->CreateComponent(RefOf(name), &IID_IUnknown, reinterpret_cast<void**>(&object)) < 0 ||
            !object || object->Release() != 0) {
          ++failures;
        }
        // The null identifier gives a descriptor, which is created and released in the same way.
        if (m_Collection->CreateComponent(RefOf(name), nullptr, &descriptor) < 0 || !descriptor ||
            static_cast<IUnknown*>(descriptor)->Release() != 0) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// --- The counting test double --------------------------------------------

TEST_F(HostCoreTest, CountingCollectionForwardsAndCounts) {
  CountingCollection* counting = CountingCollection::Create(m_Collection);
  // The double keeps one reference to the real collection until it is destroyed.
  EXPECT_EQ(RefCount(m_Collection), m_CollectionReferences + 1) << "the double holds the real collection";
  // Counts start again from zero, so only the calls below are counted.
  counting->ResetCounts();

  IVariant* variant = nullptr;
  ASSERT_EQ(counting->CreateComponent(RefOf(L"Variant"), &IID_IVariant, reinterpret_cast<void**>(&variant)), S_OK);
  ASSERT_NE(variant, nullptr);
  void* object = &object;
  EXPECT_EQ(counting->CreateComponent(RefOf(L"NoSuchComponent"), &IID_IUnknown, &object), E_FAIL);
  EXPECT_EQ(object, nullptr);
  // The failed call is counted too, under its own name.
  EXPECT_EQ(counting->CreateComponentCalls(), 2);
  EXPECT_EQ(counting->CreateComponentCalls(L"Variant"), 1);
  EXPECT_EQ(counting->CreateComponentCalls(L"DblVector"), 0);

  SmartPtrAttach<IString> name(NewString(L"DblVector"));
  variant->put_String(name);
  LONG direct = -1;
  LONG viaString = -1;
  LONG viaVariant = -1;
  // Called on the real collection directly, so it gives the reference index without counting.
  m_Collection->get_Index(name, &direct);
  EXPECT_EQ(counting->get_Index(name, &viaString), S_OK);
  EXPECT_EQ(counting->get_Index(variant, &viaVariant), S_OK);
  EXPECT_EQ(viaString, direct);
  EXPECT_EQ(viaVariant, direct);
  EXPECT_EQ(counting->GetIndexCalls(), 2);
  // The name is counted for the variant key as well, since the variant carries the same text.
  EXPECT_EQ(counting->GetIndexCalls(L"DblVector"), 2);

  IUnknown* item = nullptr;
  EXPECT_EQ(counting->get_Item(direct, &item), S_OK);
  ASSERT_NE(item, nullptr);
  item->Release();
  EXPECT_EQ(counting->get_Item(-1, &item), E_INVALIDARG);
  // The refused index is counted along with the valid one.
  EXPECT_EQ(counting->GetItemCalls(), 2);
  EXPECT_EQ(counting->Reserved3(), E_NOTIMPL);
  EXPECT_EQ(counting->ReservedCalls(), 1);
  variant->Release();

  IComponentCollection* asked = nullptr;
  ASSERT_EQ(counting->QueryInterface(IID_IComponentCollection, reinterpret_cast<void**>(&asked)), S_OK);
  // QueryInterface answers with the double itself, not with the real collection behind it.
  EXPECT_EQ(asked, static_cast<IComponentCollection*>(counting));
  EXPECT_EQ(counting->References(), 2);
  EXPECT_EQ(asked->Release(), 1);
  // The reference taken by QueryInterface and the one just released are the only calls counted
  // since the reset.
  EXPECT_EQ(counting->AddRefCalls(), 1);
  EXPECT_EQ(counting->ReleaseCalls(), 1);
  // The last reference destroys the double.
  EXPECT_EQ(counting->Release(), 0);
  // Destroyed: the real collection's reference went with it (checked by
  // TearDown).
}

// The motion-step module's host access through the double: one
// CreateComponent per CreateObject, one get_Index and one get_Item per
// descriptor look-up, and the module's hold on the collection given back.
TEST_F(HostCoreTest, CountingCollectionSeesTheModulesRequests) {
  CountingCollection* counting = CountingCollection::Create(m_Collection);
  // The module takes the double as its collection and holds one reference to it.
  InitializeModule(nullptr, counting);
  EXPECT_EQ(counting->References(), 2) << "the module holds the double";
  counting->ResetCounts();

  SmartPtrAttach<IUnknown> vector(CreateObject(RefOf(L"DblVector"), &IID_IDblVector));
  EXPECT_NE(vector.Get(), nullptr);
  EXPECT_EQ(counting->CreateComponentCalls(L"DblVector"), 1);

  SmartPtrAttach<IString> name(NewString(L"SuperCollection"));
  // A single descriptor look-up must cost one get_Index by name and one get_Item.
  SmartPtrAttach<IComponentString> descriptor(GetComponentString(name));
  EXPECT_NE(descriptor.Get(), nullptr);
  EXPECT_EQ(counting->GetIndexCalls(L"SuperCollection"), 1);
  EXPECT_EQ(counting->GetItemCalls(), 1);
  EXPECT_EQ(counting->AddRefCalls(), counting->ReleaseCalls()) << "every reference taken was given back";

  // Initialising with null makes the module give back its hold on the double.
  InitializeModule(nullptr, nullptr);
  EXPECT_EQ(counting->References(), 1);
  // Destroys the double, which releases the real collection for TearDown's check.
  counting->Release();
}

}  // namespace
