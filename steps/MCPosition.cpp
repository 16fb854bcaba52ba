#include "MCPosition.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCPosition>::m_ObjectName = {10, L"MCPosition"};

const InterfaceMapEntry<CMCPosition>* CMCPosition::InterfaceMap() {
  static const InterfaceMapEntry<CMCPosition> kMap[] = {
      INTERFACE_ENTRY(CMCPosition, IObjectInfo),
      INTERFACE_ENTRY(CMCPosition, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCPosition, IParameters),
      INTERFACE_ENTRY(CMCPosition, IStep),
      INTERFACE_ENTRY(CMCPosition, IBindableObject),
      INTERFACE_ENTRY(CMCPosition, IDataPersist),
      INTERFACE_DELEGATE(IInputParameters, &CMCPosition::InputParametersInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMCPosition::Execute(void*) { return E_NOTIMPL; }

LONG CMCPosition::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kParameterStepPages, pages);
}
