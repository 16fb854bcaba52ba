// IVerbCollectionImpl<T>: an ordered collection of verbs.
#pragma once

#include "UserInterface.h"

template <class T>
class IVerbCollectionImpl : public IUIVerbCollection {
 public:
  IVerbCollectionImpl() : m_Count(0), m_Capacity(0), m_Verbs(nullptr) {}
  ~IVerbCollectionImpl() {}

  LONG get_VerbCount(LONG*) override { return E_NOTIMPL; }
  LONG get_Verb(LONG, IUIVerb**) override { return E_NOTIMPL; }
  LONG GetIndex(IUnknown*) override { return E_NOTIMPL; }
  LONG GetActionIndex(LONG) override { return E_NOTIMPL; }
  LONG InsertVerb(LONG, IString*, IUnknown*, LONG, LONG, LONG*) override { return E_NOTIMPL; }
  LONG RemoveVerb(LONG) override { return E_NOTIMPL; }
  LONG AddVerb(IUIVerb*) override { return E_NOTIMPL; }
  LONG VerbCollectionClear() override { return E_NOTIMPL; }

 protected:
  LONG m_Count;
  LONG m_Capacity;
  IUIVerb** m_Verbs;
};
