// InitializeModule and CreateFunction of a host module.
#include "HostModuleEntry.h"

#include "HostComponentRegistry.h"
#include "HostLock.h"

namespace {

pthread_mutex_t gHeldCollectionMutex = PTHREAD_MUTEX_INITIALIZER;
// One reference held. A plain pointer rather than a holder object: it is not
// released at exit, when the collection's own module may be tearing down.
IComponentCollection* gHeldCollection = nullptr;

}  // namespace

extern "C" MODULE_EXPORT LONG InitializeModule(void*, IComponentCollection* collection) {
  // The new collection is referenced before the old one is released, so
  // handing over the collection already held is safe.
  if (collection) collection->AddRef();
  IComponentCollection* old;
  {
    HostLock lock(gHeldCollectionMutex);
    old = gHeldCollection;
    gHeldCollection = collection;
  }
  if (old) old->Release();
  return S_OK;
}

extern "C" MODULE_EXPORT LONG CreateFunction(tagREFString name, CREATEFUNCTION* function) {
  if (!function) return S_OK;
  if (CREATEFUNCTION create = FindHostComponent(name)) *function = create;
  return S_OK;
}

IComponentCollection* HeldHostCollection() {
  HostLock lock(gHeldCollectionMutex);
  if (gHeldCollection) gHeldCollection->AddRef();
  return gHeldCollection;
}
