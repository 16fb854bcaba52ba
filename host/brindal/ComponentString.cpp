/*
 * Holds a module name and a component name, set through SetField; CreateInstance resolves them to
 * a module component and creates it. A successful look-up is cached in m_Found. SetField clears
 * that cache and bumps m_Changes under the mutex, so a look-up that raced with a change is never
 * cached. Describe builds a descriptor with both names set in one call.
 */
#include "ComponentString.h"

#include "GlobalComponentCollection.h"
#include "HostComponentRegistry.h"
#include "HostModuleLoader.h"

HOST_COMPONENT(L"ComponentString", CComponentString);

const InterfaceMapEntry<CComponentString>* CComponentString::InterfaceMap() {
  static const InterfaceMapEntry<CComponentString> kMap[] = {
      INTERFACE_ENTRY(CComponentString, IComponentString),
      INTERFACE_MAP_END,
  };
  return kMap;
}

IComponentString* CComponentString::Describe(const wchar_t* module, const wchar_t* component) {
  IComponentString* descriptor = nullptr;
  if (_CreateInstance(nullptr, &IID_IComponentString, reinterpret_cast<void**>(&descriptor)) < 0) return nullptr;
  if (descriptor->SetField(COMPONENTFIELD_MODULE, {static_cast<LONG>(wcslen(module)), module}) < 0 ||
      descriptor->SetField(COMPONENTFIELD_NAME, {static_cast<LONG>(wcslen(component)), component}) < 0) {
    // A descriptor with only one name set cannot create anything, so the half-made one is
    // released.
    descriptor->Release();
    return nullptr;
  }
  return descriptor;
}

LONG CComponentString::SetField(LONG field, tagREFString text) {
  // A zero length with null text is allowed and sets an empty name; a negative length, or a
  // positive one with null text, is rejected.
  if (text.m_Length < 0 || (text.m_Length > 0 && !text.m_Text)) return E_INVALIDARG;
  std::wstring* target;
  if (field == COMPONENTFIELD_NAME) {
    target = &m_Component;
  } else if (field == COMPONENTFIELD_MODULE) {
    target = &m_Module;
  } else {
    return E_INVALIDARG;
  }
  try {
    // The copy is made before the lock is taken, so an allocation that throws happens outside it;
    // the swap under the lock does not throw.
    std::wstring copy(text.m_Text ? text.m_Text : L"", static_cast<size_t>(text.m_Length));
    std::lock_guard<std::mutex> lock(m_Mutex);
    target->swap(copy);
    ++m_Changes;
    m_Found.store(nullptr, std::memory_order_release);
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

LONG CComponentString::CreateInstance(const IID* iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!iid) return E_POINTER;
  IComponentCollection* collection = ExistingGlobalComponentCollection();
  // When a component is cached, the lock and the names are skipped entirely.
  if (const HostModuleComponent* found = m_Found.load(std::memory_order_acquire))
    return CreateFoundComponent(found, collection, iid, object);

  std::wstring module;
  std::wstring component;
  unsigned long changes;
  try {
    std::lock_guard<std::mutex> lock(m_Mutex);
    module = m_Module;
    component = m_Component;
    changes = m_Changes;
  } catch (...) {
    return E_FAIL;
  }
  if (module.empty() || component.empty()) return E_FAIL;
  const HostModuleComponent* found =
      FindModuleComponent({static_cast<LONG>(module.size()), module.c_str()},
                          {static_cast<LONG>(component.size()), component.c_str()}, collection);
  if (!found) return E_FAIL;
  try {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Example: a SetField between the copy above and here raises m_Changes from 3 to 4, so the
    // component found for the old names is used this once but not cached.
    if (m_Changes == changes) m_Found.store(found, std::memory_order_release);
  } catch (...) {
    // Not kept: the next creation looks the component up again.
  }
  return CreateFoundComponent(found, collection, iid, object);
}
