// A fixture with the real host and one empty parameter collection, plus small
// makers of host strings and variants for the parameter-collection tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "HostFixture.h"
#include "ParameterTestObjects.h"
#include "TextOf.h"

inline SmartPtrAttach<IString> NewString(const wchar_t* text) {
  return SmartPtrAttach<IString>(ISCreate(text));
}

inline SmartPtrAttach<IVariant> NewNumber(LONG value) { return SmartPtrAttach<IVariant>(IVCreate(value)); }

inline SmartPtrAttach<IVariant> NewTextVariant(const wchar_t* text) {
  SmartPtrAttach<IString> string(ISCreate(text));
  return SmartPtrAttach<IVariant>(IVCreate(string.Get()));
}

// A new variant holding object through put_Object.
inline SmartPtrAttach<IVariant> NewObjectVariant(IUnknown* object) {
  IVariant* variant = CREFString::CreateVariant();
  if (variant) variant->put_Object(object);
  return SmartPtrAttach<IVariant>(variant);
}

// The identity (IUnknown) of any interface pointer, without a reference.
inline IUnknown* IdentityOf(IUnknown* object) {
  if (!object) return nullptr;
  IUnknown* identity = nullptr;
  object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  if (identity) identity->Release();
  return identity;
}

class ParameterCollectionTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure()) return;
    m_Parameters = new CTestParameterCollection;
  }
  void TearDown() override {
    if (m_Parameters) m_Parameters->Release();
    m_Parameters = nullptr;
    HostFixture::TearDown();
  }

  void AddParameter(const wchar_t* name, IUnknown* value, IUnknown* descriptor = nullptr, LONG flags = 0) {
    SmartPtrAttach<IString> text(ISCreate(name));
    ASSERT_EQ(m_Parameters->Add(text, value, descriptor, flags), S_OK) << "adding " << TextOf(text.Get());
  }
  // Appends a parameter holding an integer.
  void AddNumber(const wchar_t* name, LONG value, IUnknown* descriptor = nullptr, LONG flags = 0) {
    SmartPtrAttach<IVariant> number(IVCreate(value));
    AddParameter(name, number, descriptor, flags);
  }

  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(m_Parameters->get_Count(&count), S_OK);
    return count;
  }
  // The parameter's name; "<null>" when it has none.
  std::wstring NameAt(LONG index) {
    IString* name = nullptr;
    m_Parameters->get_ItemName(index, &name);
    return TakeText(name);
  }
  // The parameter's current value read as an integer.
  LONG NumberAt(LONG index) {
    IVariant* value = nullptr;
    EXPECT_GE(m_Parameters->get_ItemVariant(index, &value), 0);
    if (!value) return -12345;
    LONG number = value->get_Long();
    value->Release();
    return number;
  }
  // The index that get_Index gives for key, or the status when it fails.
  LONG IndexOf(IUnknown* key) {
    LONG index = -7;
    LONG status = m_Parameters->get_Index(key, &index);
    return status < 0 ? status : index;
  }
  LONG IndexOfName(const wchar_t* name) {
    SmartPtrAttach<IString> text(ISCreate(name));
    return IndexOf(text);
  }
  LONG FlagsAt(LONG index) {
    LONG flags = -1;
    EXPECT_EQ(m_Parameters->get_ItemFlags(index, &flags), S_OK);
    return flags;
  }
  // The parameter's descriptor (identity), or null.
  IUnknown* DescriptorAt(LONG index) {
    IUnknown* descriptor = nullptr;
    if (m_Parameters->get_ItemDescriptor(index, &descriptor) < 0) return nullptr;
    IUnknown* identity = IdentityOf(descriptor);
    descriptor->Release();
    return identity;
  }

  CTestParameterCollection* m_Parameters = nullptr;
};
