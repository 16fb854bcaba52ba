#include "MCJog.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCJog>::m_ObjectName = {5, L"MCJog"};

const InterfaceMapEntry<CMCJog>* CMCJog::InterfaceMap() {
  static const InterfaceMapEntry<CMCJog> kMap[] = {
      INTERFACE_ENTRY(CMCJog, IObjectInfo),
      INTERFACE_ENTRY(CMCJog, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCJog, IParameters),
      INTERFACE_ENTRY(CMCJog, IStep),
      INTERFACE_ENTRY(CMCJog, IBindableObject),
      INTERFACE_ENTRY(CMCJog, IDataPersist),
      INTERFACE_ENTRY(CMCJog, IReplicableObject),
      INTERFACE_DELEGATE(IInputParameters, &CMCJog::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettings, &CMCJog::MotionSettingsInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCJog::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMCJog::Execute(void*) { return E_NOTIMPL; }

LONG CMCJog::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kJogStepPages, pages);
}
