#include "MCScannerReadStep.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCSCannerReadStep>::m_ObjectName = {13, L"MCScannerRead"};

const InterfaceMapEntry<CMCSCannerReadStep>* CMCSCannerReadStep::InterfaceMap() {
  static const InterfaceMapEntry<CMCSCannerReadStep> kMap[] = {
      INTERFACE_ENTRY(CMCSCannerReadStep, IObjectInfo),
      INTERFACE_ENTRY(CMCSCannerReadStep, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCSCannerReadStep, IParameters),
      INTERFACE_ENTRY(CMCSCannerReadStep, IStep),
      INTERFACE_ENTRY(CMCSCannerReadStep, IBindableObject),
      INTERFACE_ENTRY(CMCSCannerReadStep, IDataPersist),
      INTERFACE_DELEGATE(IInputParameters, &CMCSCannerReadStep::InputParametersInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMCSCannerReadStep::Execute(void*) { return E_NOTIMPL; }

LONG CMCSCannerReadStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kScannerStepPages, pages);
}
