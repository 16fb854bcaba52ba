#include "GlobalComponentCollection.h"

#include <atomic>
#include <string>

#include "ComponentString.h"
#include "ComponentTable.h"
#include "HostComponentRegistry.h"
#include "HostKeyText.h"
#include "HostLock.h"
#include "HostModuleLoader.h"

HOST_COMPONENT(L"GlobalComponentCollection", CGlobalComponentCollection);

namespace {

pthread_mutex_t gInstanceMutex = PTHREAD_MUTEX_INITIALIZER;
// Holds the instance's creation reference for the life of the process.
std::atomic<IComponentCollection*> gInstance{nullptr};

IComponentCollection* Instance() {
  if (IComponentCollection* instance = gInstance.load(std::memory_order_acquire)) return instance;
  HostLock lock(gInstanceMutex);
  IComponentCollection* instance = gInstance.load(std::memory_order_acquire);
  if (!instance) {
    CObject<CGlobalComponentCollection>::_CreateInstance(nullptr, &IID_IComponentCollection,
                                                         reinterpret_cast<void**>(&instance));
    gInstance.store(instance, std::memory_order_release);
  }
  return instance;
}

tagREFString TextOf(const wchar_t* text) { return {static_cast<LONG>(wcslen(text)), text}; }

// What each entry of the component table was found to be in its module,
// once found (null until then, and for an entry whose module or component
// is not available, which is asked for again next time). Entries at or
// beyond kFoundEntries are found through the loader's own index each time.
const LONG kFoundEntries = 64;
std::atomic<const HostModuleComponent*> gFound[kFoundEntries];

// The component of the table entry at index, found in its module, which is
// handed the collection first when it was handed another one last; null when
// not available.
const HostModuleComponent* FoundComponent(LONG index, const ComponentTableEntry* entry,
                                          IComponentCollection* collection) {
  if (index < kFoundEntries) {
    if (const HostModuleComponent* found = gFound[index].load(std::memory_order_acquire)) return found;
  }
  const HostModuleComponent* found = FindModuleComponent(TextOf(entry->module), TextOf(entry->component), collection);
  if (found && index < kFoundEntries) gFound[index].store(found, std::memory_order_release);
  return found;
}

}  // namespace

IComponentCollection* ExistingGlobalComponentCollection() { return gInstance.load(std::memory_order_acquire); }

const InterfaceMapEntry<CGlobalComponentCollection>* CGlobalComponentCollection::InterfaceMap() {
  static const InterfaceMapEntry<CGlobalComponentCollection> kMap[] = {
      INTERFACE_ENTRY(CGlobalComponentCollection, IComponentCollection),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CGlobalComponentCollection::_CreateInstance(void*, const IID* iid, void** object) {
  if (!iid || !object) return E_POINTER;
  IComponentCollection* instance = Instance();
  if (!instance) return E_FAIL;
  return instance->QueryInterface(*iid, object);
}

LONG CGlobalComponentCollection::get_Item(LONG index, IUnknown** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  const ComponentTableEntry* entry = ComponentTableEntryAt(index);
  if (!entry) return E_INVALIDARG;
  IComponentString* descriptor = CComponentString::Describe(entry->module, entry->component);
  if (!descriptor) return E_FAIL;
  *item = descriptor;
  return S_OK;
}

LONG CGlobalComponentCollection::get_Index(IUnknown* key, LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  std::wstring name;
  if (!HostKeyText(key, &name)) return key ? E_INVALIDARG : E_POINTER;
  LONG found = ComponentTableIndexOf({static_cast<LONG>(name.size()), name.c_str()});
  if (found < 0) return E_FAIL;
  *index = found;
  return S_OK;
}

LONG CGlobalComponentCollection::CreateComponent(tagREFString name, const IID* iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  LONG index = ComponentTableIndexOf(name);
  const ComponentTableEntry* entry = ComponentTableEntryAt(index);
  if (!entry) return E_FAIL;
  if (!iid) {
    IComponentString* descriptor = CComponentString::Describe(entry->module, entry->component);
    if (!descriptor) return E_FAIL;
    *object = descriptor;
    return S_OK;
  }
  const HostModuleComponent* found = FoundComponent(index, entry, this);
  if (!found) return E_FAIL;
  // Hands this collection to the module again only when the module was
  // handed another one since.
  return CreateFoundComponent(found, this, iid, object);
}
