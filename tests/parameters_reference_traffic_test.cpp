// Reference traffic of the parameter collection's hot paths. A read hands
// out one reference to the stored value and touches nothing else of the
// record; a write of a variant keeps the reference its QueryInterface gave;
// a lookup by name takes no reference on the key beyond its string face. The
// objects here count the AddRef calls made on them and forward everything
// else, so the counts are those of the collection's own code.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ParameterCollectionFixture.h"

namespace {

// Counts AddRef and Release; answers IUnknown only.
class CountingObject final : public IUnknown {
 public:
  // A successful QueryInterface adds a reference, so the AddRef counts below include every
  // QueryInterface the collection makes.
  LONG QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IUnknown*>(this);
    return S_OK;
  }
  // m_AddRefs only grows and measures traffic, while m_References goes up and down and measures
  // ownership.
  LONG AddRef() override {
    m_AddRefs.fetch_add(1);
    return m_References.fetch_add(1) + 1;
  }
  LONG Release() override { return m_References.fetch_sub(1) - 1; }  // lives on the stack

  LONG AddRefs() const { return m_AddRefs.load(); }
  LONG References() const { return m_References.load(); }

 private:
  std::atomic<LONG> m_AddRefs{0};
  // Starts at 1 for the creator's own reference; back at 1 means every other holder has released.
  std::atomic<LONG> m_References{1};
};

// A host string seen through a counting face (IString and IUnknown).
class CountingString final : public IString {
 public:
  // Text calls go to the inner host string, while reference calls stay on this object, so only
  // references taken on this face are counted.
  explicit CountingString(const wchar_t* text) : m_Inner(ISCreate(text)) {}
  LONG QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Both interfaces hand out the same IString pointer, so the object has a single identity.
    if (!(iid == IID_IUnknown) && !(iid == IID_IString)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IString*>(this);
    return S_OK;
  }
  LONG AddRef() override {
    m_AddRefs.fetch_add(1);
    return m_References.fetch_add(1) + 1;
  }
  LONG Release() override { return m_References.fetch_sub(1) - 1; }
  LONG GetText(const wchar_t** text, LONG* length) override { return m_Inner->GetText(text, length); }
  LONG SetText(tagREFString text) override { return m_Inner->SetText(text); }
  LONG Append(tagREFString text) override { return m_Inner->Append(text); }

  LONG AddRefs() const { return m_AddRefs.load(); }
  LONG References() const { return m_References.load(); }

 private:
  SmartPtrAttach<IString> m_Inner;
  std::atomic<LONG> m_AddRefs{0};
  std::atomic<LONG> m_References{1};
};

// A host variant seen through a counting face (IVariant and IUnknown).
class CountingVariant final : public IVariant {
 public:
  // Holds 2.5, so the values this variant reads back can be told apart from those of the fixture's
  // plain numbers.
  explicit CountingVariant(double number) : m_Inner(CREFString::CreateVariant()) { m_Inner->put_Double(number); }
  LONG QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IVariant)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IVariant*>(this);
    return S_OK;
  }
  LONG AddRef() override {
    m_AddRefs.fetch_add(1);
    return m_References.fetch_add(1) + 1;
  }
  LONG Release() override { return m_References.fetch_sub(1) - 1; }
  LONG IsNumber() override { return m_Inner->IsNumber(); }
  double get_Double() override { return m_Inner->get_Double(); }
  LONG get_Long() override { return m_Inner->get_Long(); }
  LONG put_Long(LONG value) override { return m_Inner->put_Long(value); }
  LONG put_Double(double value) override { return m_Inner->put_Double(value); }
  LONG IsObject() override { return m_Inner->IsObject(); }
  LONG get_Object(IUnknown** object) override { return m_Inner->get_Object(object); }
  LONG put_Object(IUnknown* object) override { return m_Inner->put_Object(object); }
  LONG IsString() override { return m_Inner->IsString(); }
  LONG get_String(IString** value) override { return m_Inner->get_String(value); }
  LONG put_String(IString* value) override { return m_Inner->put_String(value); }

  LONG AddRefs() const { return m_AddRefs.load(); }
  LONG References() const { return m_References.load(); }

 private:
  SmartPtrAttach<IVariant> m_Inner;
  std::atomic<LONG> m_AddRefs{0};
  std::atomic<LONG> m_References{1};
};

class ParameterReferenceTraffic : public ParameterCollectionTest {
 protected:
  // "A" holds a number and "B" the counting variant with the counting
  // descriptor; the counts start after setting up.
  void SetUp() override {
    ParameterCollectionTest::SetUp();
    if (HasFatalFailure()) return;
    AddNumber(L"A", 1);
    AddNumber(L"B", 2);
    // Both puts take references, and the base counts are taken after them, so the tests count only
    // their own calls.
    ASSERT_EQ(m_Parameters->put_ItemDescriptor(1, &m_Descriptor), S_OK);
    ASSERT_EQ(m_Parameters->put_Item(1, &m_Value), S_OK);
    m_ValueBase = m_Value.AddRefs();
    m_DescriptorBase = m_Descriptor.AddRefs();
  }
  void TearDown() override {
    ParameterCollectionTest::TearDown();  // the collection lets go of both
    // After the collection is gone, each object holds only its creator's reference again.
    EXPECT_EQ(m_Value.References(), 1);
    EXPECT_EQ(m_Descriptor.References(), 1);
  }
  // Counts relative to SetUp, as each test measures only its own calls.
  LONG ValueAddRefs() const { return m_Value.AddRefs() - m_ValueBase; }
  LONG DescriptorAddRefs() const { return m_Descriptor.AddRefs() - m_DescriptorBase; }

  CountingVariant m_Value{2.5};
  CountingObject m_Descriptor;
  LONG m_ValueBase = 0;
  LONG m_DescriptorBase = 0;
};

TEST_F(ParameterReferenceTraffic, StoringAVariantTakesOneReference) {
  CountingVariant other(7.0);
  ASSERT_EQ(m_Parameters->put_Item(0, &other), S_OK);
  // One AddRef and two references: the creator's and the record's.
  EXPECT_EQ(other.AddRefs(), 1) << "the record's reference, and no other";
  EXPECT_EQ(other.References(), 2);
  // Storing the same object again adds its new reference and releases the old one, so AddRefs goes
  // to 2 while References stays at 2.
  ASSERT_EQ(m_Parameters->put_ItemNOLOCK(0, &other), S_OK);
  EXPECT_EQ(other.AddRefs(), 2);
  EXPECT_EQ(other.References(), 2) << "the record's former reference was given back";
  // An out-of-range index is rejected without touching the references.
  EXPECT_EQ(m_Parameters->put_Item(5, &other), E_INVALIDARG);
  EXPECT_EQ(other.References(), 2);
  // Storing null gives back the record's reference.
  ASSERT_EQ(m_Parameters->put_Item(0, nullptr), S_OK);
  EXPECT_EQ(other.References(), 1);
}

TEST_F(ParameterReferenceTraffic, GetByNameReferencesOnlyWhatItHandsOut) {
  struct Case {
    const char* call;
    bool wantDescriptor;
    LONG mode;
    LONG descriptorAddRefs;
  };
  const Case cases[] = {
      {"value only", false, 0, 0},
      {"value and descriptor", true, 0, 1},
      {"bound value (the descriptor is no binding)", false, PARAMGET_BOUND, 1},
  };
  for (const Case& test : cases) {
    // A lowercase key finds parameter "B", as the returned value shows; a new key in each round
    // keeps its counts separate.
    CountingString key(L"b");
    const LONG valueBefore = ValueAddRefs();
    const LONG descriptorBefore = DescriptorAddRefs();
    IUnknown* value = nullptr;
    IUnknown* descriptor = nullptr;
    LONG flags = -1;
    // Get returns 1 when it finds the parameter, not S_OK.
    EXPECT_EQ(m_Parameters->Get(&key, &value, test.wantDescriptor ? &descriptor : nullptr, &flags, test.mode), 1)
        << test.call;
    EXPECT_EQ(value, static_cast<IUnknown*>(static_cast<IVariant*>(&m_Value))) << test.call;
    EXPECT_EQ(flags, 0) << test.call;
    EXPECT_EQ(ValueAddRefs() - valueBefore, 1) << test.call << ": the caller's reference only";
    EXPECT_EQ(DescriptorAddRefs() - descriptorBefore, test.descriptorAddRefs) << test.call;
    // Three references: the creator's, the collection's and the one handed to the caller.
    EXPECT_EQ(m_Value.References(), 3) << test.call << ": the collection's and the caller's";
    if (test.wantDescriptor) {
      EXPECT_EQ(descriptor, static_cast<IUnknown*>(&m_Descriptor)) << test.call;
      EXPECT_EQ(m_Descriptor.References(), 3) << test.call;
      descriptor->Release();
    }
    EXPECT_EQ(m_Descriptor.References(), 2) << test.call;
    value->Release();
    // The single AddRef is the QueryInterface for the key's IString face, and it has been released
    // again, as References of 1 shows.
    EXPECT_EQ(key.AddRefs(), 1) << test.call << ": the key's string face, given back";
    EXPECT_EQ(key.References(), 1) << test.call;
  }
}

TEST_F(ParameterReferenceTraffic, GetIndexByNameTakesOnlyTheKeysStringFace) {
  CountingString key(L"B");
  LONG index = -1;
  EXPECT_EQ(m_Parameters->get_Index(&key, &index), S_OK);
  EXPECT_EQ(index, 1);
  // The name lookup queries the key once and releases it, and touches neither the value nor the
  // descriptor.
  EXPECT_EQ(key.AddRefs(), 1);
  EXPECT_EQ(key.References(), 1);
  EXPECT_EQ(ValueAddRefs(), 0);
  EXPECT_EQ(DescriptorAddRefs(), 0);
}

TEST_F(ParameterReferenceTraffic, GetByNumberReadsTheSameRecordAsByName) {
  // A numeric position variant finds the same record as the name "B".
  SmartPtrAttach<IVariant> position(IVCreate(1));
  IUnknown* value = nullptr;
  IUnknown* descriptor = nullptr;
  EXPECT_EQ(m_Parameters->Get(position, &value, &descriptor, nullptr, 0), 1);
  EXPECT_EQ(value, static_cast<IUnknown*>(static_cast<IVariant*>(&m_Value)));
  EXPECT_EQ(descriptor, static_cast<IUnknown*>(&m_Descriptor));
  EXPECT_EQ(ValueAddRefs(), 1);
  EXPECT_EQ(DescriptorAddRefs(), 1);
  value->Release();
  descriptor->Release();
  SmartPtrAttach<IVariant> outside(IVCreate(2));
  value = nullptr;
  // Position 2 is out of range, so Get returns E_INVALIDARG and leaves value null.
  EXPECT_EQ(m_Parameters->Get(outside, &value, nullptr, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(value, nullptr);
  SmartPtrAttach<IString> missing(ISCreate(L"C"));
  // A missing name returns -1 instead of an error code, and takes no further reference on the
  // value.
  EXPECT_EQ(m_Parameters->Get(missing, &value, nullptr, nullptr, 0), -1);
  EXPECT_EQ(ValueAddRefs(), 1);
}

}  // namespace
