/*
 * Wraps a real collection, holding one reference to it for the wrapper's whole life, and answers
 * CreateComponent itself for names in the refused set, counting such calls; every other call goes
 * to the real collection.
 */
#include "RefusingCollection.h"

#include "InterfaceIds.h"

RefusingCollection* RefusingCollection::Create(IComponentCollection* real, const std::set<std::wstring>& refused,
                                               LONG status) {
  // Without a real collection there is nothing to forward to, so no wrapper is made.
  if (!real) return nullptr;
  return new RefusingCollection(real, refused, status);
}

RefusingCollection::RefusingCollection(IComponentCollection* real, const std::set<std::wstring>& refused,
                                       LONG status)
    : m_Real(real), m_Refused(refused), m_Status(status) {
  m_Real->AddRef();
}

RefusingCollection::~RefusingCollection() { m_Real->Release(); }

LONG RefusingCollection::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Only IUnknown and IComponentCollection are answered; other identifiers fail with the output
  // left null.
  if (!__IIDEqual(iid, IID_IUnknown) && !__IIDEqual(iid, IID_IComponentCollection)) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IComponentCollection*>(this);
  return S_OK;
}

LONG RefusingCollection::AddRef() { return m_References.fetch_add(1) + 1; }

LONG RefusingCollection::Release() {
  LONG count = m_References.fetch_sub(1) - 1;
  // The last Release destroys the wrapper, whose destructor releases the real collection.
  if (count == 0) delete this;
  return count;
}

LONG RefusingCollection::CreateComponent(tagREFString name, const IID* iid, void** object) {
  // A null text or non-positive length becomes an empty string, refused only if the set holds an
  // empty name.
  std::wstring text = name.m_Text && name.m_Length > 0 ? std::wstring(name.m_Text, name.m_Length) : std::wstring();
  if (m_Refused.count(text) != 0) {
    ++m_RefusedCalls;
    if (object) *object = nullptr;
    return m_Status;
  }
  return m_Real->CreateComponent(name, iid, object);
}
