// Test objects for the parameter collection: a minimal component that is a
// parameter collection, a binding double, and a plain counted object.
#pragma once

#include <atomic>

#include "CObject.h"
#include "HostComponents.h"
#include "Inputs.h"
#include "ParametersImpl.h"
#include "SmartPtr.h"

// A component made of the object base and the parameter collection only.
// Lock and Unlock count their calls so that tests can see the bracket.
class CTestParameterCollection final
    : public CObject<CTestParameterCollection>,
      public IParametersImpl<CTestParameterCollection, IParameters> {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CTestParameterCollection>* InterfaceMap() {
    static const InterfaceMapEntry<CTestParameterCollection> kMap[] = {
        INTERFACE_ENTRY(CTestParameterCollection, IParameters),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  void Lock() override { m_LockCalls.fetch_add(1, std::memory_order_relaxed); }
  void Unlock() override { m_UnlockCalls.fetch_add(1, std::memory_order_relaxed); }

  LONG LockCalls() const { return m_LockCalls.load(); }
  LONG UnlockCalls() const { return m_UnlockCalls.load(); }

  // The stored fields, for checks of growth and of the null tail.
  LONG Capacity() const { return m_Capacity; }
  LONG GrowBy() const { return m_GrowBy; }
  void SetGrowBy(LONG growBy) { m_GrowBy = growBy; }
  PARAMETEROBJECT* const* Items() const { return m_Items; }
  LONG StoredCount() const { return m_Count; }

 private:
  std::atomic<LONG> m_LockCalls{0};
  std::atomic<LONG> m_UnlockCalls{0};
};

// A plain object with two faces (IUnknown identity and IObjectInfo), which
// counts how many of its kind are alive.
class CTestPlainObject final : public CObject<CTestPlainObject>, public IObjectInfo {
 public:
  COMPONENT_IUNKNOWN()

  CTestPlainObject() { s_Live.fetch_add(1); }
  ~CTestPlainObject() { s_Live.fetch_sub(1); }

  static const InterfaceMapEntry<CTestPlainObject>* InterfaceMap() {
    static const InterfaceMapEntry<CTestPlainObject> kMap[] = {
        INTERFACE_ENTRY(CTestPlainObject, IObjectInfo),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  LONG GetName(LONG, tagREFString* name) override {
    if (!name) return E_POINTER;
    *name = {4, L"Test"};
    return S_OK;
  }

  static int Live() { return s_Live.load(); }
  // The object as a plain IUnknown (through its IObjectInfo face, which is
  // not its identity).
  IUnknown* Face() { return static_cast<IObjectInfo*>(this); }

 private:
  static inline std::atomic<int> s_Live{0};
};

// A binding: get_Value hands out a fixed value (succeeds) or fails. Its
// settings are fixed before it is shared, so any thread may call it.
class CTestBinding final : public CObject<CTestBinding>, public IInputParameter {
 public:
  COMPONENT_IUNKNOWN()

  CTestBinding(bool succeeds, IUnknown* value) : m_Succeeds(succeeds), m_Value(value) {}

  static const InterfaceMapEntry<CTestBinding>* InterfaceMap() {
    static const InterfaceMapEntry<CTestBinding> kMap[] = {
        INTERFACE_ENTRY(CTestBinding, IInputParameter),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  LONG get_Value(IUnknown** value) override {
    m_ValueCalls.fetch_add(1, std::memory_order_relaxed);
    if (!value) return E_POINTER;
    *value = nullptr;
    if (!m_Succeeds) return E_FAIL;
    if (m_Value.Get()) m_Value->AddRef();
    *value = m_Value.Get();
    return S_OK;
  }
  LONG get_IID(IID*) override { return E_NOTIMPL; }
  LONG put_IID(IID) override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG get_Property1(IUnknown**) override { return E_NOTIMPL; }
  LONG put_Property1(IUnknown*) override { return E_NOTIMPL; }
  LONG get_Source(IUnknown**) override { return E_NOTIMPL; }
  LONG put_Source(IUnknown*) override { return E_NOTIMPL; }
  LONG get_Property2(IUnknown**) override { return E_NOTIMPL; }
  LONG put_Property2(IUnknown*) override { return E_NOTIMPL; }

  LONG ValueCalls() const { return m_ValueCalls.load(); }
  IUnknown* Face() { return static_cast<IInputParameter*>(this); }

 private:
  const bool m_Succeeds;
  SmartPtr<IUnknown> m_Value;
  std::atomic<LONG> m_ValueCalls{0};
};
