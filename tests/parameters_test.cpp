// The parameter collection: storage and growth, values and their variants,
// names, descriptors, flags, lookups, bindings, iteration, the collection
// bracket and the release of every record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ParameterCollectionFixture.h"

namespace {

// This fixture adds nothing of its own; every test uses the helpers of ParameterCollectionTest
// directly.
class Parameters : public ParameterCollectionTest {};

// Storage ---------------------------------------------------------------------

TEST_F(Parameters, GrowsTenThenThirtyAndReusesTheArrayAfterRemoveAll) {
  // A new collection has no array and capacity 0, and its growth step is 10.
  CTestParameterCollection* c = m_Parameters;
  EXPECT_EQ(c->Items(), nullptr);
  EXPECT_EQ(c->Capacity(), 0);
  EXPECT_EQ(c->GrowBy(), 10);
  EXPECT_EQ(c->IsCollectionLocked(), 0);

  SmartPtrAttach<CTestPlainObject> descriptor(new CTestPlainObject);
  // The step doubles after each growth. Capacity goes 0 + 10 = 10 (step 20), then 10 + 20 = 30
  // (step 40), then 30 + 40 = 70 (step 80).
  for (LONG i = 0; i < 10; ++i) AddNumber(L"P", i, descriptor->Face());
  EXPECT_EQ(c->Capacity(), 10);
  EXPECT_EQ(c->GrowBy(), 20);
  AddNumber(L"P", 10, descriptor->Face());
  EXPECT_EQ(Count(), 11);
  EXPECT_EQ(c->Capacity(), 30);
  EXPECT_EQ(c->GrowBy(), 40);
  for (LONG i = 0; i < 11; ++i) EXPECT_EQ(NumberAt(i), i) << "records keep their order across growth";
  // Slots from Count to Capacity - 1 are null.
  for (LONG i = 11; i < 30; ++i) EXPECT_EQ(c->Items()[i], nullptr) << "slot " << i;
  // 12 references: one per record for 11 records, plus the test's own.
  EXPECT_EQ(descriptor->ReferenceCount(), 12);

  // Keeps the array pointer, so the check after RemoveAll can confirm the same allocation is
  // reused.
  PARAMETEROBJECT* const* array = c->Items();
  // RemoveAll releases the records and nulls every slot. It keeps the array, the capacity and the
  // step.
  EXPECT_EQ(c->RemoveAll(), S_OK);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(c->Capacity(), 30);
  EXPECT_EQ(c->GrowBy(), 40);
  EXPECT_EQ(c->Items(), array);
  for (LONG i = 0; i < 30; ++i) EXPECT_EQ(c->Items()[i], nullptr) << "slot " << i;
  EXPECT_EQ(descriptor->ReferenceCount(), 1) << "every record released its descriptor";
  EXPECT_EQ(c->LockCalls(), c->UnlockCalls());

  // 30 records fit in the kept array. The 31st grows it by the kept step of 40, to 70.
  for (LONG i = 0; i < 30; ++i) AddNumber(L"Q", i);
  EXPECT_EQ(c->Capacity(), 30);
  AddNumber(L"Q", 30);
  EXPECT_EQ(c->Capacity(), 70) << "the next growth after RemoveAll adds 40";
  EXPECT_EQ(c->GrowBy(), 80);
  EXPECT_EQ(NumberAt(30), 30);
}

TEST_F(Parameters, AGrowthThatCannotBeHadFailsAndLeavesTheCollectionUsable) {
  CTestParameterCollection* c = m_Parameters;
  for (LONG i = 0; i < 10; ++i) AddNumber(L"P", i);
  PARAMETEROBJECT* const* array = c->Items();

  // A growth step that takes the capacity beyond what an array can hold.
  c->SetGrowBy(0x7FFFFFFF);
  SmartPtrAttach<CTestPlainObject> value(new CTestPlainObject);
  SmartPtrAttach<CTestPlainObject> descriptor(new CTestPlainObject);
  SmartPtrAttach<IString> name(ISCreate(L"Extra"));
  EXPECT_LT(c->AddNOLOCK(name, value->Face(), descriptor->Face(), 3), 0);
  EXPECT_EQ(Count(), 10);
  EXPECT_EQ(c->Capacity(), 10);
  EXPECT_EQ(c->GrowBy(), 0x7FFFFFFF);
  EXPECT_EQ(c->Items(), array);
  EXPECT_EQ(value->ReferenceCount(), 1) << "the value's wrapper was not leaked";
  // The descriptor given to the failed add holds no reference kept by the collection either.
  EXPECT_EQ(descriptor->ReferenceCount(), 1);
  for (LONG i = 0; i < 10; ++i) EXPECT_EQ(NumberAt(i), i);

  // A step of 5 gives 10 + 5 = 15, and the same add now succeeds.
  c->SetGrowBy(5);
  EXPECT_EQ(c->AddNOLOCK(name, value->Face(), descriptor->Face(), 3), S_OK);
  EXPECT_EQ(c->Capacity(), 15);
  EXPECT_EQ(Count(), 11);
  // The appended name is found case-insensitively at index 10.
  EXPECT_EQ(IndexOfName(L"extra"), 10);
}

TEST_F(Parameters, RemoveAllAndDestructionReleaseEveryRecord) {
  // Live() counts the CTestPlainObject instances still alive; comparing it before and after shows
  // whether the collection released them.
  const int before = CTestPlainObject::Live();
  {
    SmartPtrAttach<CTestPlainObject> value(new CTestPlainObject);
    SmartPtrAttach<CTestPlainObject> descriptor(new CTestPlainObject);
    // Each of the 25 records takes a reference to the descriptor and one to the value, through its
    // own wrapping variant.
    for (int i = 0; i < 25; ++i) AddParameter(L"Object", value->Face(), descriptor->Face(), 0);
    EXPECT_EQ(value->ReferenceCount(), 26);  // one wrapping variant per record
    EXPECT_EQ(descriptor->ReferenceCount(), 26);
    m_Parameters->RemoveAll();
    EXPECT_EQ(value->ReferenceCount(), 1);
    EXPECT_EQ(descriptor->ReferenceCount(), 1);
    for (int i = 0; i < 25; ++i) AddParameter(L"Object", value->Face(), descriptor->Face(), 0);
  }
  // Both objects outlive the scope because the second batch of 25 records still references them.
  EXPECT_EQ(CTestPlainObject::Live(), before + 2) << "the records still hold both";
  // Dropping the collection's last reference destroys it. m_Parameters is set to null afterwards
  // so no pointer to the freed collection remains.
  m_Parameters->Release();
  m_Parameters = nullptr;
  EXPECT_EQ(CTestPlainObject::Live(), before) << "destruction released every record";
}

// Values ----------------------------------------------------------------------

TEST_F(Parameters, ANullValueIsStoredAsAnEmptyString) {
  // Add with a null value stores a string variant holding empty text, not an object.
  AddParameter(L"Empty", nullptr);
  IVariant* value = nullptr;
  ASSERT_EQ(m_Parameters->get_ItemVariant(0, &value), S_OK);
  // held owns the reference that get_ItemVariant handed out.
  SmartPtrAttach<IVariant> held(value);
  EXPECT_NE(value->IsString(), 0);
  EXPECT_EQ(value->IsObject(), 0);
  IString* text = nullptr;
  value->get_String(&text);
  EXPECT_EQ(TakeText(text), L"");

  IUnknown* item = nullptr;
  ASSERT_EQ(m_Parameters->get_Item(0, &item), S_OK);
  SmartPtrIID<IString, &IID_IString> itemText(item);
  ASSERT_NE(itemText.Get(), nullptr) << "get_Item hands out the string itself";
  EXPECT_EQ(TextOf(itemText), L"");
  item->Release();
}

// put_Item with null differs from Add with null. It stores a variant that is neither string,
// object nor number, and releases the old wrapped object.
TEST_F(Parameters, PutItemWithNullStoresAVariantWithoutObject) {
  SmartPtrAttach<CTestPlainObject> object(new CTestPlainObject);
  AddParameter(L"Target", object->Face());
  EXPECT_EQ(m_Parameters->put_Item(0, nullptr), S_OK);
  EXPECT_EQ(object->ReferenceCount(), 1) << "the old value was released";

  IVariant* value = nullptr;
  ASSERT_EQ(m_Parameters->get_ItemVariant(0, &value), S_OK);
  SmartPtrAttach<IVariant> held(value);
  EXPECT_EQ(value->IsString(), 0) << "not the empty string of Add";
  EXPECT_EQ(value->IsObject(), 0);
  EXPECT_EQ(value->IsNumber(), 0);
  IUnknown* inner = nullptr;
  value->get_Object(&inner);
  EXPECT_EQ(inner, nullptr);
  EXPECT_EQ(NameAt(0), L"Target") << "name untouched";
}

// A variant given to Add is stored itself, so writes through the test's pointer show up in the
// collection.
TEST_F(Parameters, AVariantValueIsSharedNotCopied) {
  SmartPtrAttach<IVariant> shared(IVCreate(5));
  AddParameter(L"Shared", shared, nullptr, 0x23);
  shared->put_Long(77);
  EXPECT_EQ(NumberAt(0), 77);
  IVariant* value = nullptr;
  ASSERT_EQ(m_Parameters->get_ItemVariant(0, &value), S_OK);
  EXPECT_EQ(value, shared.Get());
  value->Release();

  // put_Item with another variant stores that one, leaving name and flags.
  SmartPtrAttach<IVariant> other(IVCreate(9));
  // put_ItemNOLOCK also stores the given variant itself: the later put_Long on other is visible.
  // The record's name and flags are kept.
  EXPECT_EQ(m_Parameters->put_ItemNOLOCK(0, other), S_OK);
  other->put_Long(10);
  EXPECT_EQ(NumberAt(0), 10);
  EXPECT_EQ(NameAt(0), L"Shared");
  EXPECT_EQ(FlagsAt(0), 0x23);
}

// get_Item returns a number as its variant, a string as its IString, and an object as the object,
// unwrapped from its variant.
TEST_F(Parameters, GetItemUnwrapsNumbersStringsAndObjects) {
  SmartPtrAttach<IVariant> number(IVCreate(12));
  SmartPtrAttach<IVariant> text = NewTextVariant(L"abc");
  SmartPtrAttach<CTestPlainObject> object(new CTestPlainObject);
  AddParameter(L"Number", number);
  AddParameter(L"Text", text);
  AddParameter(L"Object", object->Face());

  IUnknown* item = nullptr;
  ASSERT_EQ(m_Parameters->get_Item(0, &item), S_OK);
  EXPECT_EQ(IdentityOf(item), IdentityOf(number)) << "a number comes back as its variant";
  item->Release();

  item = nullptr;
  ASSERT_EQ(m_Parameters->get_Item(1, &item), S_OK);
  SmartPtrIID<IString, &IID_IString> string(item);
  ASSERT_NE(string.Get(), nullptr) << "a string comes back as the IString";
  EXPECT_EQ(TextOf(string), L"abc");
  item->Release();

  item = nullptr;
  ASSERT_EQ(m_Parameters->get_Item(2, &item), S_OK);
  EXPECT_EQ(IdentityOf(item), IdentityOf(static_cast<IObjectInfo*>(object.Get())))
      << "an object comes back as the object";
  item->Release();

  // The variant view of the object parameter is a variant that holds it.
  IVariant* value = nullptr;
  // get_ItemVariantNOLOCK on the object parameter gives the wrapping variant.
  ASSERT_EQ(m_Parameters->get_ItemVariantNOLOCK(2, &value), S_OK);
  EXPECT_NE(value->IsObject(), 0);
  value->Release();

  // A null output pointer gives E_POINTER, with or without the lock.
  EXPECT_EQ(m_Parameters->get_Item(0, nullptr), E_POINTER);
  EXPECT_EQ(m_Parameters->get_ItemNOLOCK(0, nullptr), E_POINTER);
}

// Bindings ----------------------------------------------------------------------

TEST_F(Parameters, ABindingWhoseValueSucceedsGivesItsValueWithStatusOne) {
  // When the binding's value succeeds, get_ItemVariant returns S_FALSE and the binding's variant
  // instead of the stored 4.
  SmartPtrAttach<IVariant> bound(IVCreate(99));
  SmartPtrAttach<CTestBinding> binding(new CTestBinding(true, bound));
  AddNumber(L"Bound", 4, binding->Face());

  IVariant* value = nullptr;
  EXPECT_EQ(m_Parameters->get_ItemVariant(0, &value), S_FALSE);
  EXPECT_EQ(value, bound.Get());
  if (value) value->Release();
  value = nullptr;
  EXPECT_EQ(m_Parameters->get_ItemVariantNOLOCK(0, &value), S_FALSE);
  if (value) value->Release();

  IUnknown* item = nullptr;
  // get_Item returns S_OK, not S_FALSE, but still hands out the bound value.
  EXPECT_EQ(m_Parameters->get_Item(0, &item), S_OK) << "get_Item does not pass the 1 on";
  EXPECT_EQ(IdentityOf(item), IdentityOf(bound));
  if (item) item->Release();

  // Writing a bound parameter changes the stored value only.
  SmartPtrAttach<IVariant> stored(IVCreate(5));
  // put_Item writes the stored value. A read afterwards still reports the binding's 99.
  EXPECT_EQ(m_Parameters->put_Item(0, stored), S_OK);
  EXPECT_EQ(NumberAt(0), 99);
  // Every read above asked the binding at least once.
  EXPECT_GE(binding->ValueCalls(), 4);
}

TEST_F(Parameters, ABindingWhoseValueFailsLeavesTheStoredValueWithStatusZero) {
  // When the binding's value fails, the read returns S_OK and the stored 4, after asking the
  // binding exactly once.
  SmartPtrAttach<CTestBinding> binding(new CTestBinding(false, nullptr));
  AddNumber(L"Unbound", 4, binding->Face());
  IVariant* value = nullptr;
  EXPECT_EQ(m_Parameters->get_ItemVariant(0, &value), S_OK);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->get_Long(), 4);
  value->Release();
  EXPECT_EQ(binding->ValueCalls(), 1);

  // A descriptor that is no binding is not asked at all.
  SmartPtrAttach<CTestPlainObject> plain(new CTestPlainObject);
  // A plain object as descriptor is not treated as a binding, so the stored 6 is returned with
  // S_OK.
  AddNumber(L"Described", 6, plain->Face());
  value = nullptr;
  EXPECT_EQ(m_Parameters->get_ItemVariant(1, &value), S_OK);
  EXPECT_EQ(value->get_Long(), 6);
  value->Release();
}

TEST_F(Parameters, GetParameterResolvesARecordThroughSlotThirtyThree) {
  SmartPtrAttach<IVariant> stored(IVCreate(3));
  SmartPtrAttach<IVariant> bound(IVCreate(8));
  SmartPtrAttach<CTestBinding> binding(new CTestBinding(true, bound));
  // A record built on the stack, outside any collection, in the order name, value, descriptor,
  // flags.
  PARAMETEROBJECT record = {nullptr, stored, binding->Face(), 0};

  typedef LONG (*GetParameterSlot)(void* self, PARAMETEROBJECT* record, IUnknown** value);
  IParameters* parameters = m_Parameters;
  // The first pointer-sized word of the interface is its function table. Entry 33 is called with
  // the signature declared above.
  void** table = *reinterpret_cast<void***>(parameters);
  GetParameterSlot slot = reinterpret_cast<GetParameterSlot>(table[33]);
  IUnknown* value = nullptr;
  // With a succeeding binding, the entry returns S_FALSE and the bound value.
  EXPECT_EQ(slot(parameters, &record, &value), S_FALSE);
  EXPECT_EQ(IdentityOf(value), IdentityOf(bound));
  if (value) value->Release();

  record.m_Descriptor = nullptr;
  value = nullptr;
  // With no descriptor, the entry returns S_OK and the stored value.
  EXPECT_EQ(slot(parameters, &record, &value), S_OK);
  EXPECT_EQ(IdentityOf(value), IdentityOf(stored));
  if (value) value->Release();

  record.m_Value = nullptr;
  // With neither a value nor a descriptor, the entry returns E_FAIL.
  EXPECT_EQ(slot(parameters, &record, &value), E_FAIL);
  EXPECT_EQ(stored->AddRef(), 2) << "the record's references are borrowed, not taken";
  stored->Release();
}

// Names, descriptors, flags ------------------------------------------------------

TEST_F(Parameters, RenameReplacesTheNameAndAcceptsNull) {
  AddNumber(L"Old", 1);
  SmartPtrAttach<IString> name(ISCreate(L"New"));
  EXPECT_EQ(m_Parameters->Rename(0, name), S_OK);
  EXPECT_EQ(NameAt(0), L"New");
  // Renaming to the IString the record already holds keeps the name valid.
  EXPECT_EQ(m_Parameters->Rename(0, name), S_OK) << "renaming to the name already held";
  EXPECT_EQ(NameAt(0), L"New");

  EXPECT_EQ(m_Parameters->Rename(0, nullptr), S_OK);
  // The non-null sentinel shows the failing getter actively writes null for a record without a
  // name.
  IString* none = reinterpret_cast<IString*>(0x1);
  EXPECT_EQ(m_Parameters->get_ItemNameNOLOCK(0, &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  // A nameless record is skipped by name lookup, so its former name "New" is no longer found.
  EXPECT_EQ(IndexOfName(L"New"), E_FAIL) << "a parameter without a name is skipped";
  EXPECT_EQ(NumberAt(0), 1);
}

TEST_F(Parameters, DescriptorsAreReplacedAndRemoved) {
  SmartPtrAttach<CTestPlainObject> first(new CTestPlainObject);
  SmartPtrAttach<CTestPlainObject> second(new CTestPlainObject);
  AddNumber(L"None", 1);
  AddNumber(L"Described", 2, first->Face());
  IUnknown* descriptor = reinterpret_cast<IUnknown*>(0x1);
  // A record without a descriptor gives E_FAIL and leaves the output alone. The name getter, by
  // contrast, writes null.
  EXPECT_EQ(m_Parameters->get_ItemDescriptor(0, &descriptor), E_FAIL);
  EXPECT_EQ(descriptor, reinterpret_cast<IUnknown*>(0x1)) << "left as the caller set it";

  EXPECT_EQ(DescriptorAt(1), IdentityOf(first->Face()));
  EXPECT_EQ(m_Parameters->put_ItemDescriptor(1, second->Face()), S_OK);
  EXPECT_EQ(first->ReferenceCount(), 1);
  EXPECT_EQ(DescriptorAt(1), IdentityOf(second->Face()));
  // Putting the same descriptor again keeps its count at 2 (the test's and the record's), with
  // nothing leaked or released early.
  EXPECT_EQ(m_Parameters->put_ItemDescriptor(1, second->Face()), S_OK) << "the descriptor already held";
  EXPECT_EQ(second->ReferenceCount(), 2);
  EXPECT_EQ(m_Parameters->put_ItemDescriptor(1, nullptr), S_OK);
  EXPECT_EQ(second->ReferenceCount(), 1);
  EXPECT_EQ(DescriptorAt(1), nullptr);
}

TEST_F(Parameters, FlagsAreStoredAsGiven) {
  AddNumber(L"A", 1, nullptr, PARAMFLAG_NOSAVE | PARAMKIND_REAL);
  EXPECT_EQ(FlagsAt(0), PARAMFLAG_NOSAVE | PARAMKIND_REAL);
  // Flags are stored as a plain LONG: all bits set read back as -1.
  EXPECT_EQ(m_Parameters->put_ItemFlags(0, static_cast<LONG>(0xFFFFFFFFu)), S_OK);
  EXPECT_EQ(FlagsAt(0), -1);
}

TEST_F(Parameters, EveryIndexedOperationRejectsABadIndex) {
  AddNumber(L"A", 1);
  AddNumber(L"B", 2);
  CTestParameterCollection* c = m_Parameters;
  SmartPtrAttach<IString> name(ISCreate(L"X"));
  SmartPtrAttach<IVariant> number(IVCreate(3));
  struct Case {
    const char* operation;
    std::function<LONG(LONG)> call;
  };
  // Each case wraps one indexed operation in a lambda that takes the index. Any output is a local
  // that is thrown away.
  const std::vector<Case> cases = {
      {"get_Item", [&](LONG i) { IUnknown* v = nullptr; return c->get_Item(i, &v); }},
      {"get_ItemNOLOCK", [&](LONG i) { IUnknown* v = nullptr; return c->get_ItemNOLOCK(i, &v); }},
      {"get_ItemVariant", [&](LONG i) { IVariant* v = nullptr; return c->get_ItemVariant(i, &v); }},
      {"get_ItemVariantNOLOCK", [&](LONG i) { IVariant* v = nullptr; return c->get_ItemVariantNOLOCK(i, &v); }},
      {"put_Item", [&](LONG i) { return c->put_Item(i, number); }},
      {"put_ItemNOLOCK", [&](LONG i) { return c->put_ItemNOLOCK(i, number); }},
      {"get_ItemName", [&](LONG i) { IString* v = nullptr; return c->get_ItemName(i, &v); }},
      {"get_ItemNameNOLOCK", [&](LONG i) { IString* v = nullptr; return c->get_ItemNameNOLOCK(i, &v); }},
      {"Rename", [&](LONG i) { return c->Rename(i, name); }},
      {"get_ItemDescriptor", [&](LONG i) { IUnknown* v = nullptr; return c->get_ItemDescriptor(i, &v); }},
      {"put_ItemDescriptor", [&](LONG i) { return c->put_ItemDescriptor(i, number); }},
      {"get_ItemFlags", [&](LONG i) { LONG v = 0; return c->get_ItemFlags(i, &v); }},
      {"put_ItemFlags", [&](LONG i) { return c->put_ItemFlags(i, 5); }},
      {"Iterate", [&](LONG i) { return c->Iterate(i, nullptr, nullptr, nullptr, nullptr); }},
  };
  for (const Case& test : cases) {
    // -1 and Count (2) bound the range on either side; the largest and the most negative LONG
    // check for overflow.
    for (LONG index : {LONG(-1), LONG(2), LONG(0x7FFFFFFF), static_cast<LONG>(0x80000000u)}) {
      EXPECT_EQ(test.call(index), E_INVALIDARG) << test.operation << " at " << index;
    }
  }
  // Operations that lock release the lock on the refusal path too.
  EXPECT_EQ(c->LockCalls(), c->UnlockCalls()) << "a bracket taken is released again";
  EXPECT_EQ(c->IsCollectionLocked(), 0);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(NameAt(0), L"A");
  EXPECT_EQ(NumberAt(1), 2);
  EXPECT_EQ(FlagsAt(1), 0);
  // The refused put_Item and put_ItemDescriptor calls kept no reference to number.
  EXPECT_EQ(number->AddRef(), 2) << "no reference was kept by a refused write";
  number->Release();
}

// Iteration -----------------------------------------------------------------------

TEST_F(Parameters, IterateFillsOnlyTheOutputsAskedFor) {
  SmartPtrAttach<CTestPlainObject> descriptor(new CTestPlainObject);
  AddNumber(L"Plain", 1, nullptr, 3);
  AddNumber(L"Described", 2, descriptor->Face(), 5);

  // All four outputs may be null, and then nothing is handed out; the descriptor's count stays at
  // 2.
  EXPECT_EQ(m_Parameters->Iterate(1, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(descriptor->ReferenceCount(), 2);

  IString* name = nullptr;
  IVariant* value = nullptr;
  IUnknown* described = nullptr;
  LONG flags = 0;
  // Each non-null output receives a new reference, released below.
  EXPECT_EQ(m_Parameters->Iterate(1, &name, &value, &described, &flags), S_OK);
  EXPECT_EQ(TakeText(name), L"Described");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->get_Long(), 2);
  value->Release();
  EXPECT_EQ(IdentityOf(described), IdentityOf(descriptor->Face()));
  if (described) described->Release();
  EXPECT_EQ(flags, 5);

  IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1);
  LONG onlyFlags = 0;
  // Record 0 has no descriptor, so that output stays at the sentinel while the flags are still
  // written.
  EXPECT_EQ(m_Parameters->Iterate(0, nullptr, nullptr, &untouched, &onlyFlags), S_OK);
  EXPECT_EQ(untouched, reinterpret_cast<IUnknown*>(0x1)) << "no descriptor: output left as set";
  EXPECT_EQ(onlyFlags, 3);
  EXPECT_EQ(descriptor->ReferenceCount(), 2) << "every reference handed out came back";
}

TEST_F(Parameters, IterateGivesABoundValueAndReturnsZero) {
  SmartPtrAttach<IVariant> bound(IVCreate(42));
  SmartPtrAttach<CTestBinding> binding(new CTestBinding(true, bound));
  AddNumber(L"Bound", 1, binding->Face());
  IVariant* value = nullptr;
  // Iterate hands out the bound variant but returns S_OK, where get_ItemVariant would give
  // S_FALSE.
  EXPECT_EQ(m_Parameters->Iterate(0, nullptr, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(value, bound.Get());
  if (value) value->Release();
}

// Lookup --------------------------------------------------------------------------

TEST_F(Parameters, LookupByNameFoldsOnlyAsciiLettersAndTakesTheLowestIndex) {
  // "Speed" appears at 0 and 5 and "speed" at 1. The non-ASCII names test which letters are
  // case-folded.
  AddNumber(L"Speed", 0);
  AddNumber(L"speed", 1);
  AddNumber(L"\u00C4pfel", 2);  // capital A with diaeresis
  AddNumber(L"\u00E4pfel", 3);  // small a with diaeresis
  AddNumber(L"Gr\u00FC\u00DFe_1", 4);
  AddNumber(L"Speed", 5);

  struct Case {
    const wchar_t* key;
    LONG expected;
  };
  // Every ASCII casing of "speed" finds 0, the lowest matching index. Capital and small
  // a-diaeresis stay distinct (2 and 3), and "GRÜßE_1" fails because only ASCII letters fold.
  // Prefixes, longer names, an empty key and a trailing space all fail.
  const Case cases[] = {
      {L"Speed", 0},         {L"speed", 0},         {L"SPEED", 0},   {L"sPeEd", 0},
      {L"\u00C4pfel", 2},    {L"\u00E4pfel", 3},    {L"\u00C4PFEL", 2}, {L"\u00E4PFEL", 3},
      {L"GR\u00FC\u00DFE_1", 4}, {L"GR\u00DC\u00DFE_1", E_FAIL},
      {L"Spee", E_FAIL},     {L"Speedy", E_FAIL},   {L"", E_FAIL},   {L"Speed ", E_FAIL},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(IndexOfName(test.key), test.expected) << "key " << std::wstring(test.key);
  }
  // A variant holding the name finds it as well.
  SmartPtrAttach<IVariant> byVariant = NewTextVariant(L"SPEED");
  // A variant holding the text "SPEED" finds index 0 as well.
  EXPECT_EQ(IndexOf(byVariant), 0);

  // A name that is not found sets -1.
  SmartPtrAttach<IString> unknown(ISCreate(L"Unknown"));
  // On a name that is not found, get_Index writes -1 and returns E_FAIL; the empty name behaves
  // the same way.
  LONG index = 17;
  EXPECT_EQ(m_Parameters->get_Index(unknown, &index), E_FAIL);
  EXPECT_EQ(index, -1);
  SmartPtrAttach<IString> empty(ISCreate(L""));
  index = 17;
  EXPECT_EQ(m_Parameters->get_IndexNOLOCK(empty, &index), E_FAIL);
  EXPECT_EQ(index, -1);
}

TEST_F(Parameters, LookupByNameInAnEmptyCollectionFails) {
  SmartPtrAttach<IString> name(ISCreate(L"Speed"));
  LONG index = 17;
  EXPECT_EQ(m_Parameters->get_Index(name, &index), E_FAIL);
  EXPECT_EQ(index, -1);
}

TEST_F(Parameters, ANumericKeyIsTakenAsAnIndexWithoutRangeCheck) {
  AddNumber(L"A", 1);
  AddNumber(L"B", 2);
  AddNumber(L"C", 3);
  // A numeric key is returned as the index unchecked, with S_OK, even 57 or -3. Get and Set, by
  // contrast, refuse such keys.
  for (LONG number : {LONG(57), LONG(1), LONG(-3)}) {
    SmartPtrAttach<IVariant> key(IVCreate(number));
    LONG index = 17;
    EXPECT_EQ(m_Parameters->get_Index(key, &index), S_OK);
    EXPECT_EQ(index, number);
  }
  // A variant given the double 2.0 resolves to index 2.
  SmartPtrAttach<IVariant> real(CREFString::CreateVariant());
  real->put_Double(2.0);
  EXPECT_EQ(IndexOf(real), 2);
}

TEST_F(Parameters, LookupByObjectComparesIdentitiesValuesFirstThenDescriptors) {
  SmartPtrAttach<CTestPlainObject> valueObject(new CTestPlainObject);
  SmartPtrAttach<CTestPlainObject> descriptorObject(new CTestPlainObject);
  SmartPtrAttach<CTestPlainObject> both(new CTestPlainObject);
  SmartPtrAttach<CTestPlainObject> stranger(new CTestPlainObject);
  // "both" is record 0's descriptor and record 3's value, so the search order decides which index
  // is returned.
  AddNumber(L"Number", 1, both->Face());                   // 0: descriptor is "both"
  AddParameter(L"Value", valueObject->Face());            // 1
  AddNumber(L"Descriptor", 2, descriptorObject->Face());  // 2
  AddParameter(L"Both", both->Face());                    // 3: value is "both"

  // Any face of the object finds it: identity decides, not the pointer.
  IObjectInfo* face = static_cast<IObjectInfo*>(valueObject.Get());
  // The identity pointer differs from the IObjectInfo face, yet both find index 1.
  IUnknown* identity = static_cast<CObject<CTestPlainObject>*>(valueObject.Get());
  ASSERT_NE(static_cast<void*>(face), static_cast<void*>(identity));
  EXPECT_EQ(IndexOf(face), 1);
  EXPECT_EQ(IndexOf(identity), 1);
  EXPECT_EQ(IndexOf(static_cast<IObjectInfo*>(descriptorObject.Get())), 2);
  // "both" is found at 3, which shows every value is compared before any descriptor is.
  EXPECT_EQ(IndexOf(static_cast<IObjectInfo*>(both.Get())), 3) << "values are searched before descriptors";

  // A variant holding an object looks for that object among the values.
  SmartPtrAttach<IVariant> holding = NewObjectVariant(face);
  // A variant holding an object is looked up among the values, finding index 1.
  EXPECT_EQ(IndexOf(holding), 1);

  // Not found, or no key: failure and the output as it was.
  for (IUnknown* key : {static_cast<IUnknown*>(static_cast<IObjectInfo*>(stranger.Get())),
                        static_cast<IUnknown*>(nullptr)}) {
    // An unknown object or a null key gives E_FAIL and leaves the output at 17, unlike the -1
    // written for an unknown name.
    LONG index = 17;
    EXPECT_EQ(m_Parameters->get_Index(key, &index), E_FAIL);
    EXPECT_EQ(index, 17);
  }
  // The lookup took and gave back its references.
  EXPECT_EQ(valueObject->ReferenceCount(), 3);  // itself, its record, the variant key
  EXPECT_EQ(both->ReferenceCount(), 3);
  EXPECT_EQ(stranger->ReferenceCount(), 1);
}

// The collection bracket --------------------------------------------------------

TEST_F(Parameters, TheBracketCallsTheOwnerAndRecordsTheStateWithoutCounting) {
  CTestParameterCollection* c = m_Parameters;
  // Two locks and one unlock leave the state unlocked: the bracket records a state and keeps no
  // count. The final unlock evens the call totals.
  EXPECT_EQ(c->CollectionLock(), S_OK);
  EXPECT_EQ(c->IsCollectionLocked(), 1);
  EXPECT_EQ(c->CollectionLock(), S_OK);
  EXPECT_EQ(c->LockCalls(), 2);
  EXPECT_EQ(c->CollectionUnlock(), S_OK);
  EXPECT_EQ(c->IsCollectionLocked(), 0) << "the bracket is not counted";
  EXPECT_EQ(c->UnlockCalls(), 1);
  c->CollectionUnlock();
}

TEST_F(Parameters, LockedOperationsTakeTheBracketAndNolockOnesDoNot) {
  CTestParameterCollection* c = m_Parameters;
  AddNumber(L"A", 1);
  SmartPtrAttach<IVariant> number(IVCreate(3));
  SmartPtrAttach<IString> name(ISCreate(L"B"));
  // bracket is the number of lock/unlock pairs each operation is expected to make: 1 or 0.
  struct Case {
    const char* operation;
    LONG bracket;
    std::function<void()> call;
  };
  // get_ItemFlags, put_ItemFlags, get_Count and AddNOLOCK take no bracket, even though their names
  // lack NOLOCK or only some do.
  const std::vector<Case> cases = {
      {"get_Item", 1, [&] { IUnknown* v = nullptr; c->get_Item(0, &v); if (v) v->Release(); }},
      {"get_ItemNOLOCK", 0, [&] { IUnknown* v = nullptr; c->get_ItemNOLOCK(0, &v); if (v) v->Release(); }},
      {"get_ItemVariant", 1, [&] { IVariant* v = nullptr; c->get_ItemVariant(0, &v); if (v) v->Release(); }},
      {"get_ItemVariantNOLOCK", 0,
       [&] { IVariant* v = nullptr; c->get_ItemVariantNOLOCK(0, &v); if (v) v->Release(); }},
      {"put_Item", 1, [&] { c->put_Item(0, number); }},
      {"put_ItemNOLOCK", 0, [&] { c->put_ItemNOLOCK(0, number); }},
      {"get_ItemName", 1, [&] { IString* v = nullptr; c->get_ItemName(0, &v); if (v) v->Release(); }},
      {"get_ItemNameNOLOCK", 0, [&] { IString* v = nullptr; c->get_ItemNameNOLOCK(0, &v); if (v) v->Release(); }},
      {"Rename", 1, [&] { c->Rename(0, name); }},
      {"get_ItemDescriptor", 1, [&] { IUnknown* v = nullptr; c->get_ItemDescriptor(0, &v); }},
      {"put_ItemDescriptor", 1, [&] { c->put_ItemDescriptor(0, nullptr); }},
      {"get_ItemFlags", 0, [&] { LONG v = 0; c->get_ItemFlags(0, &v); }},
      {"put_ItemFlags", 0, [&] { c->put_ItemFlags(0, 1); }},
      {"get_Index", 1, [&] { LONG v = 0; c->get_Index(name, &v); }},
      {"get_IndexNOLOCK", 0, [&] { LONG v = 0; c->get_IndexNOLOCK(name, &v); }},
      {"Iterate", 1, [&] { c->Iterate(0, nullptr, nullptr, nullptr, nullptr); }},
      {"AddNOLOCK", 0, [&] { c->AddNOLOCK(name, number, nullptr, 0); }},
      {"Add", 1, [&] { c->Add(name, number, nullptr, 0); }},
      {"get_Count", 0, [&] { LONG v = 0; c->get_Count(&v); }},
      {"RemoveAll", 1, [&] { c->RemoveAll(); }},
  };
  for (const Case& test : cases) {
    // Counting the difference in calls across one operation isolates that operation from the
    // fixture's own calls.
    LONG locks = c->LockCalls();
    LONG unlocks = c->UnlockCalls();
    test.call();
    EXPECT_EQ(c->LockCalls() - locks, test.bracket) << test.operation;
    EXPECT_EQ(c->UnlockCalls() - unlocks, test.bracket) << test.operation;
    EXPECT_EQ(c->IsCollectionLocked(), 0) << test.operation;
  }
}

// Raw slots -----------------------------------------------------------------------

TEST_F(Parameters, CountAndFlagsAreReachedThroughTheirSlots) {
  AddNumber(L"A", 1, nullptr, 0x40);
  IParameters* parameters = m_Parameters;
  void** table = *reinterpret_cast<void***>(parameters);
  typedef LONG (*GetCountSlot)(void*, LONG*);
  typedef LONG (*GetFlagsSlot)(void*, LONG, LONG*);
  typedef LONG (*AddSlot)(void*, IString*, IUnknown*, IUnknown*, LONG);
  SmartPtrAttach<IString> name(ISCreate(L"B"));
  // Entry 19, called with the Add signature, appends "B" with a null value and flags 6.
  EXPECT_EQ(reinterpret_cast<AddSlot>(table[19])(parameters, name, nullptr, nullptr, 6), S_OK);
  LONG count = 0;
  // Entry 3 reports the count (2), and entry 16 reports record 1's flags (6).
  EXPECT_EQ(reinterpret_cast<GetCountSlot>(table[3])(parameters, &count), S_OK);
  EXPECT_EQ(count, 2);
  LONG flags = 0;
  EXPECT_EQ(reinterpret_cast<GetFlagsSlot>(table[16])(parameters, 1, &flags), S_OK);
  EXPECT_EQ(flags, 6);
  // get_Count with a null output gives E_POINTER.
  EXPECT_EQ(m_Parameters->get_Count(nullptr), E_POINTER);
}

}  // namespace
