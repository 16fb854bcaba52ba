// A component collection for tests that forwards every call to a real
// collection but refuses to create the components it is told to refuse:
// CreateComponent for such a name fails with E_FAIL (the host's answer for
// a component it does not have), or another status given at creation (a
// host failing to make a component it has), and leaves the output null.
// Hand it to the module with InitializeModule to see how module code copes
// with a missing host component (a step without a settings object).
//
// Threads: any; the refused names are fixed at creation.
#pragma once

#include <atomic>
#include <set>
#include <string>

#include "ComponentCollection.h"

class RefusingCollection final : public IComponentCollection {
 public:
  // A new collection over real refusing the given component names, with one
  // reference for the caller.
  static RefusingCollection* Create(IComponentCollection* real, const std::set<std::wstring>& refused,
                                    LONG status = E_FAIL);

  LONG QueryInterface(const IID& iid, void** out) override;
  LONG AddRef() override;
  LONG Release() override;

  LONG Reserved3() override { return m_Real->Reserved3(); }
  LONG get_Item(LONG index, IUnknown** item) override { return m_Real->get_Item(index, item); }
  LONG get_Index(IUnknown* key, LONG* index) override { return m_Real->get_Index(key, index); }
  LONG Reserved6() override { return m_Real->Reserved6(); }
  LONG Reserved7() override { return m_Real->Reserved7(); }
  LONG Reserved8() override { return m_Real->Reserved8(); }
  LONG Reserved9() override { return m_Real->Reserved9(); }
  LONG Reserved10() override { return m_Real->Reserved10(); }
  LONG Reserved11() override { return m_Real->Reserved11(); }
  LONG Reserved12() override { return m_Real->Reserved12(); }
  LONG Reserved13() override { return m_Real->Reserved13(); }
  LONG Reserved14() override { return m_Real->Reserved14(); }
  LONG Reserved15() override { return m_Real->Reserved15(); }
  LONG CreateComponent(tagREFString name, const IID* iid, void** object) override;

  // CreateComponent calls refused so far.
  LONG RefusedCalls() const { return m_RefusedCalls.load(); }

 private:
  RefusingCollection(IComponentCollection* real, const std::set<std::wstring>& refused, LONG status);
  ~RefusingCollection();
  RefusingCollection(const RefusingCollection&) = delete;
  RefusingCollection& operator=(const RefusingCollection&) = delete;

  IComponentCollection* m_Real;
  const std::set<std::wstring> m_Refused;
  const LONG m_Status;
  std::atomic<LONG> m_References{1};
  std::atomic<LONG> m_RefusedCalls{0};
};
