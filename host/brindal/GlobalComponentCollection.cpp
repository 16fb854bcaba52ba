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
  const ComponentTableEntry* entry = ComponentTableEntryAt(ComponentTableIndexOf(name));
  if (!entry) return E_FAIL;
  if (!iid) {
    IComponentString* descriptor = CComponentString::Describe(entry->module, entry->component);
    if (!descriptor) return E_FAIL;
    *object = descriptor;
    return S_OK;
  }
  return CreateModuleComponent(TextOf(entry->module), TextOf(entry->component), this, iid, object);
}
