// The registry behind HOST_COMPONENT and CreateFunction.
#include "HostComponentRegistry.h"

#include <vector>

#include "HostLock.h"

namespace {

// Keeps the caller's name pointer and length, not a copy of the text, so the name must stay valid
// for as long as the registry is used.
struct RegisteredComponent {
  tagREFString name;
  CREATEFUNCTION create;
};

pthread_mutex_t gRegistryMutex = PTHREAD_MUTEX_INITIALIZER;

// Leaked on purpose (see the header). Guarded by gRegistryMutex.
std::vector<RegisteredComponent>& Registry() {
  static std::vector<RegisteredComponent>* registry = new std::vector<RegisteredComponent>();
  return *registry;
}

bool SameName(const tagREFString& a, const tagREFString& b) {
  if (a.m_Length != b.m_Length) return false;
  for (LONG i = 0; i < a.m_Length; ++i) {
    if (a.m_Text[i] != b.m_Text[i]) return false;
  }
  return true;
}

}  // namespace

bool RegisterHostComponent(const wchar_t* name, CREATEFUNCTION create) {
  if (!name || !create) return false;
  tagREFString key = {static_cast<LONG>(wcslen(name)), name};
  HostLock lock(gRegistryMutex);
  for (const RegisteredComponent& entry : Registry()) {
    // The duplicate check and the append happen under one hold of the mutex, so of two threads
    // registering one name only the first succeeds.
    if (SameName(entry.name, key)) return false;
  }
  Registry().push_back({key, create});
  return true;
}

CREATEFUNCTION FindHostComponent(tagREFString name) {
  // Empty or textless names are rejected before the lock is taken.
  if (name.m_Length <= 0 || !name.m_Text) return nullptr;
  HostLock lock(gRegistryMutex);
  for (const RegisteredComponent& entry : Registry()) {
    if (SameName(entry.name, name)) return entry.create;
  }
  return nullptr;
}
