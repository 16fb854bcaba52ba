// A component descriptor looked up once and kept for the life of the module.
// Threads may race to fill it: the first descriptor stored wins and a later
// one is released, so no reference is lost or leaked.
#pragma once

#include <atomic>

#include "ComponentCollection.h"

class CachedDescriptor {
 public:
  CachedDescriptor() : m_Descriptor(nullptr) {}
  ~CachedDescriptor() {
    IComponentString* descriptor = m_Descriptor.exchange(nullptr);
    if (descriptor) descriptor->Release();
  }
  CachedDescriptor(const CachedDescriptor&) = delete;
  CachedDescriptor& operator=(const CachedDescriptor&) = delete;

  // The cached descriptor (borrowed), or null.
  IComponentString* Get() const { return m_Descriptor.load(std::memory_order_acquire); }

  // Adopts candidate's reference. Returns the descriptor now cached.
  IComponentString* Fill(IComponentString* candidate) {
    if (!candidate) return Get();
    IComponentString* expected = nullptr;
    if (m_Descriptor.compare_exchange_strong(expected, candidate, std::memory_order_acq_rel)) return candidate;
    candidate->Release();
    return expected;
  }

 private:
  std::atomic<IComponentString*> m_Descriptor;
};
