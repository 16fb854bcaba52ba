#include "MCStop.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCStop>::m_ObjectName = {6, L"MCStop"};

const InterfaceMapEntry<CMCStop>* CMCStop::InterfaceMap() {
  static const InterfaceMapEntry<CMCStop> kMap[] = {
      INTERFACE_ENTRY(CMCStop, IObjectInfo),
      INTERFACE_ENTRY(CMCStop, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCStop, IParameters),
      INTERFACE_ENTRY(CMCStop, IStep),
      INTERFACE_ENTRY(CMCStop, IBindableObject),
      INTERFACE_ENTRY(CMCStop, IDataPersist),
      INTERFACE_ENTRY(CMCStop, IReplicableObject),
      INTERFACE_DELEGATE(IInputParameters, &CMCStop::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCStop::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMCStop::Execute(void*) { return E_NOTIMPL; }

LONG CMCStop::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(BASEObject::CreateNamedCollection, kStopStepPages, pages);
}
