// A fixture for the persistence of a parameter collection: the real host,
// one collection (ParameterCollectionTest), makers of values of every kind,
// readers of what a parameter holds, and a check at the end that every
// stream double and every persisting test object was released.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "CallLogStreams.h"
#include "ParameterCollectionFixture.h"
#include "PersistingTestObject.h"

inline SmartPtrAttach<IVariant> NewReal(double value) {
  IVariant* variant = CREFString::CreateVariant();
  if (variant) variant->put_Double(value);
  return SmartPtrAttach<IVariant>(variant);
}

// What a variant holds, described: "i:5", "d:2.5", "s:text", "o:<name>",
// "empty" (the same spelling as LoggedValue::Describe).
inline std::wstring DescribeVariant(IVariant* value) {
  if (!value) return L"<null>";
  LONG kind = value->IsNumber();
  if (kind == VARIANT_INTEGER) return L"i:" + std::to_wstring(value->get_Long());
  if (kind != VARIANT_NOT_NUMBER) {
    LoggedValue real = LoggedValue::Real(value->get_Double());
    return real.Describe();
  }
  if (value->IsString()) {
    IString* text = nullptr;
    value->get_String(&text);
    return L"s:" + TakeText(text);
  }
  if (value->IsObject()) {
    IUnknown* object = nullptr;
    value->get_Object(&object);
    SmartPtrAttach<IUnknown> held(object);
    return L"o:" + ObjectNameOf(object);
  }
  return L"empty";
}

class PersistenceTest : public ParameterCollectionTest {
 protected:
  void SetUp() override {
    m_StreamsBefore = LiveCallLogStreams();
    m_ObjectsBefore = CTestPersistObject::Live();
    ParameterCollectionTest::SetUp();
  }
  void TearDown() override {
    ParameterCollectionTest::TearDown();
    EXPECT_EQ(LiveCallLogStreams(), m_StreamsBefore) << "a stream reference was not given back";
    EXPECT_EQ(CTestPersistObject::Live(), m_ObjectsBefore) << "a persisting object was not released";
  }

  IParameters* Params() { return m_Parameters; }

  void AddReal(const wchar_t* name, double value, IUnknown* descriptor = nullptr, LONG flags = 0) {
    SmartPtrAttach<IVariant> real(NewReal(value));
    AddParameter(name, real, descriptor, flags);
  }
  void AddText(const wchar_t* name, const wchar_t* text, IUnknown* descriptor = nullptr, LONG flags = 0) {
    SmartPtrAttach<IVariant> value(NewTextVariant(text));
    AddParameter(name, value, descriptor, flags);
  }
  // A parameter whose value is an object (held by a variant through put_Object).
  void AddObject(const wchar_t* name, IUnknown* object, IUnknown* descriptor = nullptr, LONG flags = 0) {
    SmartPtrAttach<IVariant> value(NewObjectVariant(object));
    AddParameter(name, value, descriptor, flags);
  }

  // The stored value of parameter index, described (DescribeVariant).
  std::wstring ValueAt(LONG index) {
    IVariant* value = nullptr;
    if (m_Parameters->get_ItemVariant(index, &value) < 0) return L"<error>";
    SmartPtrAttach<IVariant> held(value);
    return DescribeVariant(value);
  }
  // The names of all parameters in order.
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    for (LONG i = 0; i < Count(); ++i) names.push_back(NameAt(i));
    return names;
  }

  long m_StreamsBefore = 0;
  int m_ObjectsBefore = 0;
};
