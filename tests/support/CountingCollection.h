// A component collection for tests that forwards every call to a real
// collection and counts the calls per slot, so that a test can check how
// often the code under test asks the collection for something.
//
// It counts its own AddRef and Release calls and keeps its own reference
// count; it is destroyed when that count reaches zero. It holds one
// reference to the real collection for its lifetime.
//
// Hand it to a module with the module's InitializeModule. Components created
// through the real collection are handed the real collection, not this one,
// when their module is loaded: create the module's components through the
// module's own CreateFunction to keep this double in place.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "ComponentCollection.h"

class CountingCollection final : public IComponentCollection {
 public:
  // A new double over real (which may be null: every forwarded call then
  // fails with E_FAIL), with one reference for the caller.
  static CountingCollection* Create(IComponentCollection* real);

  LONG QueryInterface(const IID& iid, void** out) override;
  LONG AddRef() override;
  LONG Release() override;

  LONG Reserved3() override;
  LONG get_Item(LONG index, IUnknown** item) override;
  LONG get_Index(IUnknown* key, LONG* index) override;
  LONG Reserved6() override;
  LONG Reserved7() override;
  LONG Reserved8() override;
  LONG Reserved9() override;
  LONG Reserved10() override;
  LONG Reserved11() override;
  LONG Reserved12() override;
  LONG Reserved13() override;
  LONG Reserved14() override;
  LONG Reserved15() override;
  LONG CreateComponent(tagREFString name, const IID* iid, void** object) override;

  // Calls of slot 16, in all and for one component name.
  LONG CreateComponentCalls() const { return m_CreateComponentCalls.load(); }
  LONG CreateComponentCalls(const std::wstring& name) const;
  // Calls of slot 5, in all and for one key text (keys that carry no text
  // are counted under the empty name).
  LONG GetIndexCalls() const { return m_GetIndexCalls.load(); }
  LONG GetIndexCalls(const std::wstring& name) const;
  // Calls of slot 4.
  LONG GetItemCalls() const { return m_GetItemCalls.load(); }
  // Calls of the reserved slots 3 and 6 to 15 together.
  LONG ReservedCalls() const { return m_ReservedCalls.load(); }
  // Calls of AddRef and Release made on this double, including
  // QueryInterface's.
  LONG AddRefCalls() const { return m_AddRefCalls.load(); }
  LONG ReleaseCalls() const { return m_ReleaseCalls.load(); }
  // The current reference count.
  LONG References() const { return m_References.load(); }
  // Sets every call counter back to zero (not the reference count).
  void ResetCounts();

 private:
  explicit CountingCollection(IComponentCollection* real);
  ~CountingCollection();
  CountingCollection(const CountingCollection&) = delete;
  CountingCollection& operator=(const CountingCollection&) = delete;

  LONG Reserved();

  IComponentCollection* m_Real;
  std::atomic<LONG> m_References{1};
  std::atomic<LONG> m_CreateComponentCalls{0};
  std::atomic<LONG> m_GetIndexCalls{0};
  std::atomic<LONG> m_GetItemCalls{0};
  std::atomic<LONG> m_ReservedCalls{0};
  std::atomic<LONG> m_AddRefCalls{0};
  std::atomic<LONG> m_ReleaseCalls{0};
  mutable std::mutex m_NamesMutex;
  std::map<std::wstring, LONG> m_CreateComponentNames;
  std::map<std::wstring, LONG> m_GetIndexNames;
};
