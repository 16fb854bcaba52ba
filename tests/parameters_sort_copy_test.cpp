// The parameter collection's operations by key: Get, Set, Copy and Sort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParameterCollectionFixture.h"

namespace {

// Fixture for the by-key tests. Its helpers wrap a wide string in a fresh IString key, so each
// test can address a parameter by the text of its name and compare the whole name order in a
// single assertion.
class ParametersByKey : public ParameterCollectionTest {
 protected:
  // Reads the names by index, from 0 up to Count() - 1, so the result is the collection's current
  // order. Copy and Sort results are then checked against one expected vector.
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    for (LONG i = 0; i < Count(); ++i) names.push_back(NameAt(i));
    return names;
  }
  // The key is attached to a SmartPtrAttach, so it is released when the helper returns. Get's
  // result comes back unchanged: an index, -1 or an error code.
  LONG CallGet(const wchar_t* name, IUnknown** value, IUnknown** descriptor, LONG* flags, LONG mode) {
    SmartPtrAttach<IString> key(ISCreate(name));
    return m_Parameters->Get(key, value, descriptor, flags, mode);
  }
  // Builds the key the same way as CallGet. Mode is a SHORT here, matching Set's parameter, while
  // CallGet passes a LONG.
  LONG CallSet(const wchar_t* name, IUnknown* value, IUnknown* descriptor, LONG flags, SHORT mode) {
    SmartPtrAttach<IString> key(ISCreate(name));
    return m_Parameters->Set(key, value, descriptor, flags, mode);
  }
};

// A non-null pointer that is never dereferenced. If an output still equals it after a call, the
// call did not write that output.
IUnknown* const kUnset = reinterpret_cast<IUnknown*>(0x1);

// Get -------------------------------------------------------------------------

TEST_F(ParametersByKey, GetOfAnUnknownNameReturnsMinusOneAndLeavesTheOutputs) {
  // Only "Speed" exists, so "Gain" cannot match under any case folding.
  AddNumber(L"Speed", 1);
  IUnknown* value = kUnset;
  IUnknown* descriptor = kUnset;
  LONG flags = 77;
  // A name that is not found gives -1 rather than an error code. None of the three outputs is
  // written, even with mode 3.
  EXPECT_EQ(CallGet(L"Gain", &value, &descriptor, &flags, 3), -1);
  EXPECT_EQ(value, kUnset);
  EXPECT_EQ(descriptor, kUnset);
  EXPECT_EQ(flags, 77);

  // A key that is neither a string nor a variant gives -1, the same as a name that is not found. A
  // null key does too.
  SmartPtrAttach<CTestPlainObject> stranger(new CTestPlainObject);
  EXPECT_EQ(m_Parameters->Get(stranger->Face(), &value, &descriptor, &flags, 0), -1);
  EXPECT_EQ(m_Parameters->Get(nullptr, &value, &descriptor, &flags, 0), -1);
  EXPECT_EQ(value, kUnset);
  // Each lock Get takes is paired with an unlock, including on the paths that find nothing.
  EXPECT_EQ(m_Parameters->LockCalls(), m_Parameters->UnlockCalls());
}

TEST_F(ParametersByKey, GetReturnsTheIndexWithValueDescriptorAndFlags) {
  SmartPtrAttach<CTestPlainObject> described(new CTestPlainObject);
  // Four records ahead of "Speed" place it at index 4, so the return value is checked as the
  // record's index, not just as success.
  for (const wchar_t* name : {L"A", L"B", L"C", L"D"}) AddNumber(name, 0);
  SmartPtrAttach<IVariant> speed(IVCreate(250));
  AddParameter(L"Speed", speed, described->Face(), 0x105);

  IUnknown* value = nullptr;
  IUnknown* descriptor = nullptr;
  LONG flags = 0;
  // Name lookup folds ASCII case, so "SPEED" finds "Speed" and returns 4.
  EXPECT_EQ(CallGet(L"SPEED", &value, &descriptor, &flags, 0), 4);
  // Get hands out a reference to the stored variant itself. It is released below, together with
  // the descriptor.
  EXPECT_EQ(value, static_cast<IUnknown*>(speed.Get())) << "the stored variant itself";
  EXPECT_EQ(IdentityOf(descriptor), IdentityOf(described->Face()));
  EXPECT_EQ(flags, 0x105);
  if (value) value->Release();
  if (descriptor) descriptor->Release();

  // Descriptor and flags are optional; a parameter without descriptor gives null.
  value = nullptr;
  // Presetting the sentinel proves that Get actively writes null for a record without a
  // descriptor, rather than skipping the output.
  descriptor = kUnset;
  // "b" matches "B" at index 1, and a null flags output is accepted.
  EXPECT_EQ(CallGet(L"b", &value, &descriptor, nullptr, 0), 1);
  EXPECT_EQ(descriptor, nullptr);
  if (value) value->Release();
  EXPECT_EQ(CallGet(L"b", nullptr, nullptr, nullptr, 0), E_POINTER) << "the value output is required";
  // One reference is the test's and one is the record's. Every reference that Get handed out was
  // released again.
  EXPECT_EQ(described->ReferenceCount(), 2);
}

// CTestBinding(true, bound) is a descriptor whose value call succeeds with bound. Mode 0 ignores
// the binding. PARAMGET_BOUND returns the binding's value. Adding PARAMGET_UNWRAP turns a string
// variant into its IString.
TEST_F(ParametersByKey, GetOfABoundParameterFollowsTheModeBits) {
  SmartPtrAttach<IVariant> stored(IVCreate(5));
  SmartPtrAttach<IVariant> bound = NewTextVariant(L"from binding");
  SmartPtrAttach<CTestBinding> binding(new CTestBinding(true, bound));
  AddParameter(L"Bound", stored, binding->Face());

  IUnknown* value = nullptr;
  EXPECT_EQ(CallGet(L"Bound", &value, nullptr, nullptr, 0), 0);
  EXPECT_EQ(value, static_cast<IUnknown*>(stored.Get())) << "mode 0: the stored variant";
  if (value) value->Release();

  value = nullptr;
  EXPECT_EQ(CallGet(L"Bound", &value, nullptr, nullptr, PARAMGET_BOUND), 0);
  EXPECT_EQ(value, static_cast<IUnknown*>(bound.Get())) << "mode 1: the binding's value";
  if (value) value->Release();

  value = nullptr;
  EXPECT_EQ(CallGet(L"Bound", &value, nullptr, nullptr, PARAMGET_BOUND | PARAMGET_UNWRAP), 0);
  // The query yields null unless the returned object is an IString.
  SmartPtrIID<IString, &IID_IString> text(value);
  ASSERT_NE(text.Get(), nullptr) << "mode 3: a bound string comes back as the IString";
  EXPECT_EQ(TextOf(text), L"from binding");
  if (value) value->Release();

  value = nullptr;
  // UNWRAP alone does not consult the binding. It also leaves a number as its variant, because
  // only strings and objects are unwrapped.
  EXPECT_EQ(CallGet(L"Bound", &value, nullptr, nullptr, PARAMGET_UNWRAP), 0);
  EXPECT_EQ(value, static_cast<IUnknown*>(stored.Get())) << "mode 2 on a number: still the variant";
  if (value) value->Release();
}

// With a failing binding, Get still succeeds and returns index 0. It writes null over the sentinel
// instead of falling back to the stored 5.
TEST_F(ParametersByKey, GetWithBoundModeOfAFailingBindingGivesNull) {
  SmartPtrAttach<CTestBinding> binding(new CTestBinding(false, nullptr));
  AddNumber(L"Unbound", 5, binding->Face());
  IUnknown* value = kUnset;
  EXPECT_EQ(CallGet(L"Unbound", &value, nullptr, nullptr, PARAMGET_BOUND), 0);
  EXPECT_EQ(value, nullptr);
}

// Unwrapping an object parameter gives the object, compared by identity because the interface
// handed out may differ. Unwrapping a string parameter gives its IString, at index 1.
TEST_F(ParametersByKey, GetUnwrapsObjectsAndStrings) {
  SmartPtrAttach<CTestPlainObject> object(new CTestPlainObject);
  AddParameter(L"Object", object->Face());
  SmartPtrAttach<IVariant> text = NewTextVariant(L"words");
  AddParameter(L"Text", text);

  IUnknown* value = nullptr;
  EXPECT_EQ(CallGet(L"Object", &value, nullptr, nullptr, PARAMGET_UNWRAP), 0);
  EXPECT_EQ(IdentityOf(value), IdentityOf(object->Face()));
  if (value) value->Release();
  value = nullptr;
  EXPECT_EQ(CallGet(L"Text", &value, nullptr, nullptr, PARAMGET_UNWRAP), 1);
  SmartPtrIID<IString, &IID_IString> string(value);
  EXPECT_EQ(TextOf(string), L"words");
  if (value) value->Release();
}

// A numeric key is an index. 57, 3 (one past the last record), -1 and the most negative LONG are
// all outside the collection. Both Get and Set answer E_INVALIDARG, unlike the -1 for an unknown
// name.
TEST_F(ParametersByKey, NumericKeysOutsideTheCollectionAreRejectedByGetAndSet) {
  AddNumber(L"A", 1);
  AddNumber(L"B", 2);
  AddNumber(L"C", 3);
  SmartPtrAttach<IVariant> replacement(IVCreate(100));
  for (LONG number : {LONG(57), LONG(3), LONG(-1), static_cast<LONG>(0x80000000u)}) {
    SmartPtrAttach<IVariant> key(IVCreate(number));
    IUnknown* value = kUnset;
    LONG flags = 77;
    EXPECT_EQ(m_Parameters->Get(key, &value, nullptr, &flags, 0), E_INVALIDARG) << number;
    EXPECT_EQ(value, kUnset);
    EXPECT_EQ(flags, 77);
    EXPECT_EQ(m_Parameters->Set(key, replacement, nullptr, 9, 3), E_INVALIDARG) << number;
  }
  // The refused Set calls changed nothing: there are still three records, with values 1 to 3 and
  // flags 0.
  EXPECT_EQ(Count(), 3);
  for (LONG i = 0; i < 3; ++i) {
    EXPECT_EQ(NumberAt(i), i + 1);
    EXPECT_EQ(FlagsAt(i), 0);
  }
  // AddRef returns the new count. A count of 2 (the test's reference plus this one) shows the
  // refused Set kept no reference.
  EXPECT_EQ(replacement->AddRef(), 2) << "the refused value is not kept";
  replacement->Release();
  EXPECT_EQ(m_Parameters->LockCalls(), m_Parameters->UnlockCalls());

  // Inside the collection a number addresses its record.
  SmartPtrAttach<IVariant> one(IVCreate(1));
  // A number key inside the collection works for Get, which returns the index 1.
  IUnknown* value = nullptr;
  EXPECT_EQ(m_Parameters->Get(one, &value, nullptr, nullptr, 0), 1);
  if (value) value->Release();
  // Set by number returns S_OK rather than the index. It replaces record 1's value and keeps its
  // name "B".
  EXPECT_EQ(m_Parameters->Set(one, replacement, nullptr, 0, 0), S_OK);
  EXPECT_EQ(NumberAt(1), 100);
  EXPECT_EQ(NameAt(1), L"B");
}

// Set -------------------------------------------------------------------------

TEST_F(ParametersByKey, SetOfAKnownNameFollowsTheModeBits) {
  // Two distinct descriptors let each case tell a replaced descriptor from a kept one.
  SmartPtrAttach<CTestPlainObject> original(new CTestPlainObject);
  SmartPtrAttach<CTestPlainObject> other(new CTestPlainObject);
  // Each case gives the descriptor, flags and mode passed to Set, plus the descriptor and flags
  // expected on "Gain" afterwards.
  struct Case {
    const char* name;
    IUnknown* descriptor;
    LONG flags;
    SHORT mode;
    IUnknown* expectedDescriptor;
    LONG expectedFlags;
  };
  // "Gain" starts with original and 0x45. Mode 0 with a null descriptor keeps both. Mode 3 clears
  // both, PARAMSET_DESCRIPTOR clears only the descriptor, and PARAMSET_FLAGS zeroes only the
  // flags. A given descriptor with nonzero flags replaces both.
  const Case cases[] = {
      {"value only", nullptr, 0, 0, original->Face(), 0x45},
      {"mode 3 clears descriptor and flags", nullptr, 0, 3, nullptr, 0},
      {"descriptor mode clears only the descriptor", nullptr, 0, PARAMSET_DESCRIPTOR, nullptr, 0x45},
      {"flags mode zeroes only the flags", nullptr, 0, PARAMSET_FLAGS, original->Face(), 0},
      {"given descriptor and flags replace", other->Face(), 0x13, 0, other->Face(), 0x13},
  };
  for (const Case& test : cases) {
    // Each case starts again from the same two records, so earlier cases cannot leak into later
    // ones.
    m_Parameters->RemoveAll();
    AddNumber(L"First", 1);
    AddNumber(L"Gain", 2, original->Face(), 0x45);
    SmartPtrAttach<IVariant> value(IVCreate(30));
    // Lowercase "gain" finds "Gain". The stored name keeps its own spelling, as the check below
    // shows.
    EXPECT_EQ(CallSet(L"gain", value, test.descriptor, test.flags, test.mode), S_OK) << test.name;
    EXPECT_EQ(Count(), 2) << test.name;
    EXPECT_EQ(NumberAt(1), 30) << test.name;
    EXPECT_EQ(NameAt(1), L"Gain") << test.name;
    EXPECT_EQ(DescriptorAt(1), IdentityOf(test.expectedDescriptor)) << test.name;
    EXPECT_EQ(FlagsAt(1), test.expectedFlags) << test.name;
    EXPECT_EQ(NumberAt(0), 1) << test.name;
  }
  // After the last RemoveAll only the test holds each descriptor, so no case kept or lost a
  // reference.
  m_Parameters->RemoveAll();
  EXPECT_EQ(original->ReferenceCount(), 1);
  EXPECT_EQ(other->ReferenceCount(), 1);
}

TEST_F(ParametersByKey, SetOfAnUnknownNameAppendsExactlyWhatWasGiven) {
  AddNumber(L"First", 1);
  SmartPtrAttach<IVariant> value(IVCreate(12));
  SmartPtrAttach<CTestPlainObject> descriptor(new CTestPlainObject);
  // Set of a new name returns S_OK and appends after "First".
  EXPECT_EQ(CallSet(L"Offset", value, descriptor->Face(), 0x200, 0), S_OK);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(NameAt(1), L"Offset");
  IVariant* stored = nullptr;
  m_Parameters->get_ItemVariant(1, &stored);
  // Pointer equality shows the given variant object is stored, not a copy of it.
  EXPECT_EQ(stored, value.Get()) << "the given variant is stored itself";
  if (stored) stored->Release();
  EXPECT_EQ(DescriptorAt(1), IdentityOf(descriptor->Face()));
  EXPECT_EQ(FlagsAt(1), 0x200);

  // Mode bits do not matter when adding: flags 0 and no descriptor stay so.
  EXPECT_EQ(CallSet(L"Plain", value, nullptr, 0, 3), S_OK);
  // Appending with mode 3 still stores exactly what was given: no descriptor and flags 0.
  EXPECT_EQ(DescriptorAt(2), nullptr);
  EXPECT_EQ(FlagsAt(2), 0);
}

// A variant holding text works as a name key. It appends the first time; the second Set finds the
// record and overwrites it without appending.
TEST_F(ParametersByKey, SetWithAVariantNameKeyAddsUnderItsText) {
  AddNumber(L"First", 1);
  SmartPtrAttach<IVariant> key = NewTextVariant(L"Gain");
  SmartPtrAttach<IVariant> value(IVCreate(3));
  EXPECT_EQ(m_Parameters->Set(key, value, nullptr, 0, 0), S_OK);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(NameAt(1), L"Gain");
  EXPECT_EQ(NumberAt(1), 3);
  // Once there, the same key finds it.
  SmartPtrAttach<IVariant> again(IVCreate(4));
  EXPECT_EQ(m_Parameters->Set(key, again, nullptr, 0, 0), S_OK);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(NumberAt(1), 4);
}

// A null key and a plain-object key make Set fail with E_FAIL. This differs from Get's -1 and from
// the E_INVALIDARG for numbers out of range. The collection is untouched, and the bracket is
// balanced and not left held.
TEST_F(ParametersByKey, SetWithoutAUsableKeyFailsAndChangesNothing) {
  AddNumber(L"First", 1);
  SmartPtrAttach<IVariant> value(IVCreate(3));
  SmartPtrAttach<CTestPlainObject> stranger(new CTestPlainObject);
  EXPECT_EQ(m_Parameters->Set(nullptr, value, nullptr, 0, 3), E_FAIL);
  EXPECT_EQ(m_Parameters->Set(stranger->Face(), value, nullptr, 0, 3), E_FAIL);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(NumberAt(0), 1);
  EXPECT_EQ(m_Parameters->LockCalls(), m_Parameters->UnlockCalls());
  EXPECT_EQ(m_Parameters->IsCollectionLocked(), 0);
}

// Copy ------------------------------------------------------------------------

TEST_F(ParametersByKey, CopyOverwritesByNameKeepsTheRestAndAppendsTheNew) {
  // The source is a second, separate collection. Its "A" has sharedDescriptor and 0x7; its "b" has
  // no descriptor and flags 0.
  SmartPtrAttach<CTestParameterCollection> source(new CTestParameterCollection);
  SmartPtrAttach<CTestPlainObject> oldDescriptor(new CTestPlainObject);
  SmartPtrAttach<CTestPlainObject> sharedDescriptor(new CTestPlainObject);
  SmartPtrAttach<IString> a(ISCreate(L"A"));
  SmartPtrAttach<IString> b(ISCreate(L"b"));
  SmartPtrAttach<IVariant> ten(IVCreate(10));
  SmartPtrAttach<IVariant> twenty(IVCreate(20));
  ASSERT_EQ(source->Add(a, ten, sharedDescriptor->Face(), 0x7), S_OK);
  ASSERT_EQ(source->Add(b, twenty, nullptr, 0), S_OK);

  // In the target, "B" matches the source's "b" case-insensitively, "C" has no match, and "A" is
  // new.
  AddNumber(L"B", 2, oldDescriptor->Face(), 0x99);
  AddNumber(L"C", 3, nullptr, 0x5);

  EXPECT_EQ(m_Parameters->Copy(source), S_OK);
  // Matched records keep their place, unmatched ones stay, and new ones are appended in source
  // order.
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"B", L"C", L"A"}));
  EXPECT_EQ(NumberAt(0), 20);
  EXPECT_EQ(DescriptorAt(0), nullptr) << "a null source descriptor clears ours";
  EXPECT_EQ(FlagsAt(0), 0) << "zero source flags are copied";
  // Overwriting "B" released its hold on oldDescriptor, leaving only the test's reference.
  EXPECT_EQ(oldDescriptor->ReferenceCount(), 1);
  EXPECT_EQ(NumberAt(1), 3);
  EXPECT_EQ(FlagsAt(1), 0x5);
  EXPECT_EQ(NumberAt(2), 10);
  EXPECT_EQ(FlagsAt(2), 0x7);
  EXPECT_EQ(DescriptorAt(2), IdentityOf(sharedDescriptor->Face())) << "descriptors are shared";

  // The copied value is a variant of our own: changing the source's leaves it.
  IVariant* copied = nullptr;
  m_Parameters->get_ItemVariant(2, &copied);
  // The copied record holds a different variant object than the source's ten.
  EXPECT_NE(copied, ten.Get());
  if (copied) copied->Release();

  // Copy of a null source returns S_OK and leaves the three records alone.
  EXPECT_EQ(m_Parameters->Copy(nullptr), S_OK);
  EXPECT_EQ(Count(), 3);
}

// The source record stores 1, but its binding yields 64. Copy stores the bound value and keeps the
// binding itself as the descriptor.
TEST_F(ParametersByKey, CopyTakesTheBoundValueAndTheSameBinding) {
  SmartPtrAttach<CTestParameterCollection> source(new CTestParameterCollection);
  SmartPtrAttach<IVariant> bound(IVCreate(64));
  SmartPtrAttach<CTestBinding> binding(new CTestBinding(true, bound));
  SmartPtrAttach<IString> name(ISCreate(L"Input"));
  SmartPtrAttach<IVariant> stored(IVCreate(1));
  ASSERT_EQ(source->Add(name, stored, binding->Face(), 0), S_OK);

  EXPECT_EQ(m_Parameters->Copy(source), S_OK);
  ASSERT_EQ(Count(), 1);
  IUnknown* value = nullptr;
  EXPECT_EQ(CallGet(L"Input", &value, nullptr, nullptr, 0), 0);
  // The query yields null unless the value is an IVariant. Mode 0 reads the stored value, which is
  // now 64.
  SmartPtrIID<IVariant, &IID_IVariant> variant(value);
  ASSERT_NE(variant.Get(), nullptr);
  EXPECT_EQ(variant->get_Long(), 64) << "the stored copy is the bound value";
  if (value) value->Release();
  EXPECT_EQ(DescriptorAt(0), IdentityOf(binding->Face()));
}

// Sort ------------------------------------------------------------------------

TEST_F(ParametersByKey, SortOrdersByCodeValueAndReversesOnRequest) {
  // Records are added in the order of names. The record added i-th gets value i and flags i + 1,
  // so every record can be traced back after sorting.
  struct Case {
    std::vector<const wchar_t*> names;
    LONG mode;
    std::vector<std::wstring> expected;
  };
  // The order is by code value, not case-folded: "A" (0x41) < "a" (0x61) < "b". A prefix comes
  // before its longer names, and U+00E4 sorts after the ASCII names. The 1|4|8 mode still sorts
  // ascending. A single record and an empty collection also succeed.
  const Case cases[] = {
      {{L"b", L"A", L"a"}, 0, {L"A", L"a", L"b"}},
      {{L"b", L"A", L"a"}, PARAMSORT_DESCENDING, {L"b", L"a", L"A"}},
      {{L"b", L"A", L"a"}, 1 | 4 | 8, {L"A", L"a", L"b"}},
      {{L"ab", L"a", L"abc", L"B", L"\u00E4"}, 0, {L"B", L"a", L"ab", L"abc", L"\u00E4"}},
      {{L"d", L"c", L"b", L"a"}, PARAMSORT_DESCENDING, {L"d", L"c", L"b", L"a"}},
      {{L"only"}, PARAMSORT_DESCENDING, {L"only"}},
      {{}, PARAMSORT_DESCENDING, {}},
  };
  for (const Case& test : cases) {
    m_Parameters->RemoveAll();
    LONG number = 0;
    for (const wchar_t* name : test.names) {
      // Flags are number + 1, so even the first record carries nonzero flags.
      AddNumber(name, number, nullptr, number + 1);
      ++number;
    }
    EXPECT_EQ(m_Parameters->Sort(test.mode), S_OK);
    ASSERT_EQ(Names(), test.expected);
    // Each record keeps its own value and flags with its name.
    for (LONG i = 0; i < Count(); ++i) {
      // The names within a case are unique, so the first name equal to expected[i] gives that
      // record's insertion position.
      LONG original = 0;
      while (std::wstring(test.names[original]) != test.expected[i]) ++original;
      EXPECT_EQ(NumberAt(i), original) << i;
      EXPECT_EQ(FlagsAt(i), original + 1) << i;
    }
  }
  // Every Sort call released each lock it took.
  EXPECT_EQ(m_Parameters->LockCalls(), m_Parameters->UnlockCalls());
}

// After "c" is renamed to null, that nameless record sorts before the named ones. NumberAt(0)
// being 2 shows the record that moved there was the former "c".
TEST_F(ParametersByKey, SortPutsParametersWithoutANameFirst) {
  AddNumber(L"b", 0);
  AddNumber(L"a", 1);
  AddNumber(L"c", 2);
  ASSERT_EQ(m_Parameters->Rename(2, nullptr), S_OK);
  EXPECT_EQ(m_Parameters->Sort(0), S_OK);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"<null>", L"a", L"b"}));
  EXPECT_EQ(NumberAt(0), 2);
}

// The comparator receives pointers to record pointers, as qsort passes elements of an array of
// pointers. "a" vs "A" is positive (0x61 > 0x41), the prefix "a" is below "ab", and a record
// equals itself.
TEST_F(ParametersByKey, CompareByNameIsTheQsortOrder) {
  SmartPtrAttach<IString> lower(ISCreate(L"a"));
  SmartPtrAttach<IString> upper(ISCreate(L"A"));
  SmartPtrAttach<IString> longer(ISCreate(L"ab"));
  // The initializer order is name, value, descriptor, flags; the value and descriptor slots are
  // left null here.
  PARAMETEROBJECT first = {lower, nullptr, nullptr, 0};
  PARAMETEROBJECT second = {upper, nullptr, nullptr, 0};
  PARAMETEROBJECT third = {longer, nullptr, nullptr, 0};
  PARAMETEROBJECT* a = &first;
  PARAMETEROBJECT* b = &second;
  PARAMETEROBJECT* c = &third;
  typedef IParametersImpl<CTestParameterCollection, IParameters> Impl;
  EXPECT_GT(Impl::PARAMETERSCompareByName(&a, &b), 0);
  EXPECT_LT(Impl::PARAMETERSCompareByName(&b, &a), 0);
  EXPECT_LT(Impl::PARAMETERSCompareByName(&a, &c), 0);
  EXPECT_EQ(Impl::PARAMETERSCompareByName(&a, &a), 0);
}

}  // namespace
