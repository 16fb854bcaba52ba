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
    descriptor->Release();
    return nullptr;
  }
  return descriptor;
}

LONG CComponentString::SetField(LONG field, tagREFString text) {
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
    std::wstring copy(text.m_Text ? text.m_Text : L"", static_cast<size_t>(text.m_Length));
    std::lock_guard<std::mutex> lock(m_Mutex);
    target->swap(copy);
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

LONG CComponentString::CreateInstance(const IID* iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!iid) return E_POINTER;
  std::wstring module;
  std::wstring component;
  try {
    std::lock_guard<std::mutex> lock(m_Mutex);
    module = m_Module;
    component = m_Component;
  } catch (...) {
    return E_FAIL;
  }
  if (module.empty() || component.empty()) return E_FAIL;
  return CreateModuleComponent({static_cast<LONG>(module.size()), module.c_str()},
                               {static_cast<LONG>(component.size()), component.c_str()},
                               ExistingGlobalComponentCollection(), iid, object);
}
