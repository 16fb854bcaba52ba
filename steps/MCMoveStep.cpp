#include "MCMoveStep.h"

#include "ModuleExport.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCMoveStep>::m_ObjectName = {10, L"MCMoveStep"};

const InterfaceMapEntry<CMCMoveStep>* CMCMoveStep::InterfaceMap() {
  static const InterfaceMapEntry<CMCMoveStep> kMap[] = {
      INTERFACE_ENTRY(CMCMoveStep, IObjectInfo),
      INTERFACE_ENTRY(CMCMoveStep, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCMoveStep, IParameters),
      INTERFACE_ENTRY(CMCMoveStep, IStep),
      INTERFACE_ENTRY(CMCMoveStep, IBindableObject),
      INTERFACE_ENTRY(CMCMoveStep, IDataPersist),
      INTERFACE_ENTRY(CMCMoveStep, IReplicableObject),
      INTERFACE_ENTRY(CMCMoveStep, IUIVerbCollectionSpecify),
      INTERFACE_DELEGATE(IInputParameters, &CMCMoveStep::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettings, &CMCMoveStep::MotionSettingsInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCMoveStep::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMCMoveStep::Execute(void*) { return E_NOTIMPL; }

LONG CMCMoveStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  if (pages) *pages = nullptr;
  return E_NOTIMPL;
}

LONG CMCMoveStep::DoAction(LONG action, IUnknown*) { return action; }

LONG CMCMoveStep::GetVerbs(LONG, IUnknown*, IUIVerbCollection** verbs) {
  if (verbs) *verbs = nullptr;
  return E_NOTIMPL;
}
