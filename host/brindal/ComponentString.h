// CComponentString: the "ComponentString" component, a descriptor naming one
// creatable component by module and component name and creating instances
// of it. The collection hands one out per look-up; modules also build their
// own and fill in the two names with SetField.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "CObject.h"
#include "ComponentCollection.h"
#include "HostModuleLoader.h"

class CComponentString final : public CObject<CComponentString>, public IComponentString {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CComponentString>* InterfaceMap();

  // A new descriptor of component in module, answering IComponentString, or
  // null.
  static IComponentString* Describe(const wchar_t* module, const wchar_t* component);

  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  // Loads the module (handing it the global collection when one exists) and
  // creates the component. What the names were found to be is kept until a
  // name is set again, so that a descriptor creating many instances looks
  // its component up once. Any thread.
  LONG CreateInstance(const IID* iid, void** object) override;
  // Field 1 = component name, field 4 = module name; other fields
  // E_INVALIDARG. The text is copied.
  LONG SetField(LONG field, tagREFString text) override;

 private:
  // SetField and CreateInstance may meet on two threads when a descriptor
  // is shared; the names are copied under this lock.
  std::mutex m_Mutex;
  std::wstring m_Module;
  std::wstring m_Component;
  // Counts the changes of the names (under m_Mutex): a component found for
  // names that changed meanwhile is not kept.
  unsigned long m_Changes = 0;
  // The component the names were found to be, or null when not looked up
  // since they were last set. Stored under m_Mutex, read without it.
  std::atomic<const HostModuleComponent*> m_Found{nullptr};
};
