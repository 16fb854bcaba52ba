#include "MCInitialize.h"

#include "ModuleExport.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCInitialize>::m_ObjectName = {12, L"MCInitialize"};

const InterfaceMapEntry<CMCInitialize>* CMCInitialize::InterfaceMap() {
  static const InterfaceMapEntry<CMCInitialize> kMap[] = {
      INTERFACE_ENTRY(CMCInitialize, IObjectInfo),
      INTERFACE_ENTRY(CMCInitialize, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCInitialize, IParameters),
      INTERFACE_ENTRY(CMCInitialize, IStep),
      INTERFACE_ENTRY(CMCInitialize, IBindableObject),
      INTERFACE_ENTRY(CMCInitialize, IDataPersist),
      INTERFACE_ENTRY(CMCInitialize, IReplicableObject),
      INTERFACE_ENTRY(CMCInitialize, IUIVerbCollectionSpecify),
      INTERFACE_DELEGATE(IInputParameters, &CMCInitialize::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCInitialize::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMCInitialize::Execute(void*) { return E_NOTIMPL; }

LONG CMCInitialize::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  if (pages) *pages = nullptr;
  return E_NOTIMPL;
}

LONG CMCInitialize::DoAction(LONG action, IUnknown*) { return action; }

LONG CMCInitialize::GetVerbs(LONG, IUnknown*, IUIVerbCollection** verbs) {
  if (verbs) *verbs = nullptr;
  return E_NOTIMPL;
}
