// Test objects and makers for bindings: a counting collection moniker, a
// stream that is neither a folder nor an XML stream, and small makers of the host's bindings, monikers and context collections.
// The makers need the module to hold the host's collection (HostFixture).
#pragma once

#include <atomic>

#include "CObject.h"
#include "HostComponents.h"
#include "HostInputs.h"
#include "Inputs.h"
#include "SmartPtr.h"
#include "Streams.h"
#include "TextOf.h"

// A collection moniker that only counts its Bind calls and keeps the context
// it was given last (without a reference: compare it, do not use it).
class CCountingMoniker final : public CObject<CCountingMoniker>, public ICollectionMoniker {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CCountingMoniker>* InterfaceMap() {
    static const InterfaceMapEntry<CCountingMoniker> kMap[] = {
        INTERFACE_ENTRY(CCountingMoniker, ICollectionMoniker),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  LONG Bind(INamedCollection* context, LONG reserved) override {
    m_BindCalls.fetch_add(1);
    m_LastContext.store(context);
    m_LastReserved.store(reserved);
    return S_OK;
  }

  IUnknown* Face() { return static_cast<ICollectionMoniker*>(this); }
  LONG BindCalls() const { return m_BindCalls.load(); }
  INamedCollection* LastContext() const { return m_LastContext.load(); }
  LONG LastReserved() const { return m_LastReserved.load(); }

 private:
  std::atomic<LONG> m_BindCalls{0};
  std::atomic<INamedCollection*> m_LastContext{nullptr};
  std::atomic<LONG> m_LastReserved{-1};
};

// A data stream that is no folder or XML stream: it answers IDataStream only
// and refuses every operation.
class CPlainDataStream final : public CObject<CPlainDataStream>, public IDataStream {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CPlainDataStream>* InterfaceMap() {
    static const InterfaceMapEntry<CPlainDataStream> kMap[] = {
        INTERFACE_ENTRY(CPlainDataStream, IDataStream),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void*, LONG, LONG) override {
    m_Writes.fetch_add(1);
    return E_NOTIMPL;
  }

  LONG Writes() const { return m_Writes.load(); }

 private:
  std::atomic<LONG> m_Writes{0};
};

// A new host component of that name as I, with one reference (null on
// failure).
template <class I>
inline SmartPtrAttach<I> NewHostObject(const wchar_t* name, const IID& iid) {
  return SmartPtrAttach<I>(static_cast<I*>(CreateObject(RefOf(name), &iid)));
}

// A new host binding ("InputParameter") whose source is source (may be null).
inline SmartPtrAttach<IInputParameter> NewBinding(IUnknown* source) {
  SmartPtrAttach<IInputParameter> binding(NewHostObject<IInputParameter>(L"InputParameter", IID_IInputParameter));
  if (binding && source) binding->put_Source(source);
  return SmartPtrAttach<IInputParameter>(binding.Detach());
}

// A new host moniker ("CollectionMoniker") named name.
inline SmartPtrAttach<ICollectionMoniker> NewMoniker(const wchar_t* name) {
  SmartPtrAttach<ICollectionMoniker> moniker(
      NewHostObject<ICollectionMoniker>(L"CollectionMoniker", IID_ICollectionMoniker));
  SmartPtrIID<ICollectionMonikerEdit, &IID_ICollectionMonikerEdit> edit(moniker.Get());
  SmartPtrAttach<IString> text(ISCreate(name));
  if (edit && text) edit->put_Name(text);
  return SmartPtrAttach<ICollectionMoniker>(moniker.Detach());
}

// A new binding whose source is a new moniker named name.
inline SmartPtrAttach<IInputParameter> NewMonikerBinding(const wchar_t* name) {
  SmartPtrAttach<ICollectionMoniker> moniker(NewMoniker(name));
  return NewBinding(moniker.Get());
}

// The name of the moniker that binding's source is; "<none>" when the source
// is not a named host moniker.
inline std::wstring MonikerNameOf(IInputParameter* binding) {
  if (!binding) return L"<none>";
  SmartPtr<IUnknown> source;
  binding->get_Source(&source);
  SmartPtrIID<ICollectionMonikerEdit, &IID_ICollectionMonikerEdit> edit(source.Get());
  if (!edit) return L"<none>";
  IString* name = nullptr;
  edit->get_Name(&name);
  return TakeText(name);
}

// A new, empty context collection (a host "SuperCollection").
inline SmartPtrAttach<ISuperCollection> NewContext() {
  return SmartPtrAttach<ISuperCollection>(CREFString::CreateCollection());
}

inline void AddToContext(ISuperCollection* context, const wchar_t* name, IUnknown* item) {
  SmartPtrAttach<IString> text(ISCreate(name));
  context->Add(text, item, nullptr, 0);
}

// The identity (IUnknown) of an interface pointer, without a reference.
inline IUnknown* IdentityOfObject(IUnknown* object) {
  if (!object) return nullptr;
  IUnknown* identity = nullptr;
  object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  if (identity) identity->Release();
  return identity;
}
