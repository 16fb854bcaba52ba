// The object base of every component the module creates.
//
// A component class T derives from CObject<T> first (its identity) and then
// from its interface sub-objects. It lists what it answers in a static
// interface map and puts COMPONENT_IUNKNOWN() in its body, which gives every
// sub-object the one QueryInterface, AddRef and Release of CObject<T>.
#pragma once

#include <atomic>
#include <new>

#include "InterfaceIds.h"
#include "Unknown.h"

typedef LONG (*CREATEFUNCTION)(void* outer, const IID* iid, void** object);

// Runs work, the body of an interface operation whose code may raise (the
// standard library's strings and vectors when memory runs out), so that no
// exception leaves the module into the host: std::bad_alloc becomes
// 0x8007000E (E_OUTOFMEMORY), any other exception 0x80004005.
template <class Work>
LONG CallWithoutExceptions(Work work) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// One line of a class's interface map: either a sub-object of the class
// (subObject) or an inner object that answers for the class (delegate).
template <class T>
struct InterfaceMapEntry {
  const IID* iid;
  void* (*subObject)(T* self);
  IUnknown* (*delegate)(T* self);
};

template <class T, class I>
void* InterfaceSubObject(T* self) {
  return static_cast<I*>(self);
}

#define INTERFACE_ENTRY(T, I) {&IID_##I, &InterfaceSubObject<T, I>, nullptr}
#define INTERFACE_DELEGATE(I, getter) {&IID_##I, nullptr, getter}
#define INTERFACE_MAP_END {nullptr, nullptr, nullptr}

// The number of CObject-based objects of this binary that are alive:
// constructed and not yet destroyed. Every module counts its own (the
// symbol is not exported), so a host or a test can ask each module whether
// its objects are given back.
inline std::atomic<long> gCObjectsAlive{0};

template <class T>
class CObject : public IUnknown {
 public:
  CObject() : m_RefCount(1) { gCObjectsAlive.fetch_add(1, std::memory_order_relaxed); }

  // Slots 0 to 2 are given their real bodies in T through COMPONENT_IUNKNOWN().
  LONG QueryInterface(const IID&, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  LONG AddRef() override { return InternalAddRef(); }
  LONG Release() override { return InternalRelease(); }

  // Slots 3 to 6 of the object base.
  virtual LONG FinalConstruct() { return 0; }
  virtual void FinalRelease() {}
  // Hooks around collection access and a worker's tear-down; they exclude
  // nothing in the step classes.
  virtual void Lock() {}
  virtual void Unlock() {}

  LONG InternalAddRef() {
    // Sequentially consistent: a full barrier on both sides of the increment.
    return m_RefCount.fetch_add(1, std::memory_order_seq_cst) + 1;
  }

  LONG InternalRelease() {
    // Sequentially consistent so that every write made through a reference
    // happens before the destruction done by whoever reaches zero.
    LONG count = m_RefCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
    if (count != 0) return count;
    Destroy(static_cast<T*>(this));
    return 0;
  }

  LONG InternalQueryInterface(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    T* self = static_cast<T*>(this);
    if (__IIDEqual(iid, IID_IUnknown)) {
      InternalAddRef();
      *out = static_cast<IUnknown*>(static_cast<CObject<T>*>(self));
      return S_OK;
    }
    *out = nullptr;
    for (const InterfaceMapEntry<T>* entry = T::InterfaceMap(); entry->iid; ++entry) {
      if (!__IIDEqual(iid, *entry->iid)) continue;
      if (entry->subObject) {
        InternalAddRef();
        *out = entry->subObject(self);
        return S_OK;
      }
      IUnknown* inner = entry->delegate(self);
      if (!inner) return E_NOINTERFACE;
      return inner->QueryInterface(iid, out);
    }
    return E_NOINTERFACE;
  }

  // Only for tests and diagnostics.
  LONG ReferenceCount() const { return m_RefCount.load(); }

  // The creation function handed out by CreateFunction: builds one object
  // and answers iid. The outer-object pointer is never read.
  static LONG _CreateInstance(void* outer, const IID* iid, void** object) {
    (void)outer;
    if (!iid || !object) return E_POINTER;
    T* self = new (std::nothrow) T();
    if (!self) return E_OUTOFMEMORY;
    LONG status = self->FinalConstruct();
    if (status != 0) {
      Destroy(self);
      return status;
    }
    void* answer = nullptr;
    status = self->InternalQueryInterface(*iid, &answer);
    if (status < 0) {
      Destroy(self);
      return status;
    }
    *object = answer;
    self->InternalRelease();  // the caller's reference is now the only one
    return S_OK;
  }

 protected:
  ~CObject() { gCObjectsAlive.fetch_sub(1, std::memory_order_relaxed); }

 private:
  static void Destroy(T* self) {
    // Stabilise: a Release made from inside the destruction (a member
    // releasing a reference back to us) cannot reach zero a second time.
    self->m_RefCount.store(kDestroying);
    self->FinalRelease();
    delete self;
  }

  static const LONG kDestroying = 0x3FFFFFFF;
  std::atomic<LONG> m_RefCount;
};

// Gives the sub-objects of T the object's single IUnknown operations.
#define COMPONENT_IUNKNOWN()                                                              \
  LONG QueryInterface(const IID& iid, void** out) override {                              \
    return this->InternalQueryInterface(iid, out);                                        \
  }                                                                                        \
  LONG AddRef() override { return this->InternalAddRef(); }                                \
  LONG Release() override { return this->InternalRelease(); }
