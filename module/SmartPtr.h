// Holders of one interface reference each.
//   SmartPtr<I>        adds a reference when it is given a pointer;
//   SmartPtrAttach<I>  adopts a pointer that already carries a reference;
//   SmartPtrIID<I, &IID_I> asks any object for I.
// Which one a call site uses shows whether it takes or adopts the reference.
#pragma once

#include "InterfaceIds.h"
#include "Unknown.h"

template <class I>
class SmartPtr {
 public:
  SmartPtr() : m_Pointer(nullptr) {}
  SmartPtr(I* pointer) : m_Pointer(pointer) {  // NOLINT: implicit by design
    if (m_Pointer) m_Pointer->AddRef();
  }
  SmartPtr(const SmartPtr& other) : SmartPtr(other.m_Pointer) {}
  ~SmartPtr() { Release(); }

  // The new pointer is referenced before the old one is released, so
  // assigning the pointer already held is safe.
  SmartPtr& operator=(I* pointer) {
    if (pointer) pointer->AddRef();
    I* old = m_Pointer;
    m_Pointer = pointer;
    if (old) old->Release();
    return *this;
  }
  SmartPtr& operator=(const SmartPtr& other) { return *this = other.m_Pointer; }

  // Takes over a pointer that already carries a reference.
  void Attach(I* pointer) {
    I* old = m_Pointer;
    m_Pointer = pointer;
    if (old) old->Release();
  }
  // Hands the reference to the caller.
  I* Detach() {
    I* pointer = m_Pointer;
    m_Pointer = nullptr;
    return pointer;
  }
  void Release() {
    I* old = m_Pointer;
    m_Pointer = nullptr;
    if (old) old->Release();
  }
  // Address of the slot, for operations that write a new reference into it.
  // The holder must be empty.
  I** operator&() { return &m_Pointer; }

  I* operator->() const { return m_Pointer; }
  operator I*() const { return m_Pointer; }
  I* Get() const { return m_Pointer; }

 protected:
  I* m_Pointer;
};

// True when both pointers reach the same object identity (two nulls are the
// same object; a null and a non-null are not).
inline bool IsSameObject(IUnknown* a, IUnknown* b) {
  if (!a || !b) return a == b;
  IUnknown* identityA = nullptr;
  IUnknown* identityB = nullptr;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityA));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityB));
  bool same = identityA == identityB;
  if (identityA) identityA->Release();
  if (identityB) identityB->Release();
  return same;
}

inline bool operator==(const SmartPtr<IUnknown>& a, const SmartPtr<IUnknown>& b) {
  return IsSameObject(a.Get(), b.Get());
}

template <class I>
class SmartPtrAttach : public SmartPtr<I> {
 public:
  explicit SmartPtrAttach(I* pointer = nullptr) { this->m_Pointer = pointer; }
  SmartPtrAttach(const SmartPtrAttach&) = delete;
  SmartPtrAttach& operator=(const SmartPtrAttach&) = delete;
};

template <class I, const IID* piid>
class SmartPtrIID : public SmartPtr<I> {
 public:
  explicit SmartPtrIID(IUnknown* object) {
    if (object) object->QueryInterface(*piid, reinterpret_cast<void**>(&this->m_Pointer));
  }
  SmartPtrIID(const SmartPtrIID&) = delete;
  SmartPtrIID& operator=(const SmartPtrIID&) = delete;
};
