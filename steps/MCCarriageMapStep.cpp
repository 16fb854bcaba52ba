#include "MCCarriageMapStep.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCCarriageMapStep>::m_ObjectName = {17, L"MCCarriageMapStep"};

const InterfaceMapEntry<CMCCarriageMapStep>* CMCCarriageMapStep::InterfaceMap() {
  static const InterfaceMapEntry<CMCCarriageMapStep> kMap[] = {
      INTERFACE_ENTRY(CMCCarriageMapStep, IObjectInfo),
      INTERFACE_ENTRY(CMCCarriageMapStep, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCCarriageMapStep, IParameters),
      INTERFACE_ENTRY(CMCCarriageMapStep, IStep),
      INTERFACE_ENTRY(CMCCarriageMapStep, IBindableObject),
      INTERFACE_ENTRY(CMCCarriageMapStep, IDataPersist),
      INTERFACE_ENTRY(CMCCarriageMapStep, IReplicableObject),
      INTERFACE_DELEGATE(IInputParameters, &CMCCarriageMapStep::InputParametersInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMCCarriageMapStep::Execute(void*) { return E_NOTIMPL; }

LONG CMCCarriageMapStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kParameterStepPages, pages);
}
