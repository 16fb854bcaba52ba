#include "MCScannerWriteStep.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCSCannerWriteStep>::m_ObjectName = {14, L"MCScannerWrite"};

const InterfaceMapEntry<CMCSCannerWriteStep>* CMCSCannerWriteStep::InterfaceMap() {
  static const InterfaceMapEntry<CMCSCannerWriteStep> kMap[] = {
      INTERFACE_ENTRY(CMCSCannerWriteStep, IObjectInfo),
      INTERFACE_ENTRY(CMCSCannerWriteStep, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCSCannerWriteStep, IParameters),
      INTERFACE_ENTRY(CMCSCannerWriteStep, IStep),
      INTERFACE_ENTRY(CMCSCannerWriteStep, IBindableObject),
      INTERFACE_ENTRY(CMCSCannerWriteStep, IDataPersist),
      INTERFACE_ENTRY(CMCSCannerWriteStep, IReplicableObject),
      INTERFACE_DELEGATE(IInputParameters, &CMCSCannerWriteStep::InputParametersInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMCSCannerWriteStep::Execute(void*) { return E_NOTIMPL; }

LONG CMCSCannerWriteStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kScannerStepPages, pages);
}
