#include "MCHomeStep.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCHomeStep>::m_ObjectName = {10, L"MCHomeStep"};

const InterfaceMapEntry<CMCHomeStep>* CMCHomeStep::InterfaceMap() {
  static const InterfaceMapEntry<CMCHomeStep> kMap[] = {
      INTERFACE_ENTRY(CMCHomeStep, IObjectInfo),
      INTERFACE_ENTRY(CMCHomeStep, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCHomeStep, IParameters),
      INTERFACE_ENTRY(CMCHomeStep, IStep),
      INTERFACE_ENTRY(CMCHomeStep, IBindableObject),
      INTERFACE_ENTRY(CMCHomeStep, IDataPersist),
      INTERFACE_ENTRY(CMCHomeStep, IReplicableObject),
      INTERFACE_DELEGATE(IInputParameters, &CMCHomeStep::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettings, &CMCHomeStep::MotionSettingsInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCHomeStep::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMCHomeStep::Execute(void*) { return E_NOTIMPL; }

LONG CMCHomeStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kMotionStepPages, pages);
}
