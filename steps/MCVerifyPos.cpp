#include "MCVerifyPos.h"

#include "ModuleExport.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCVerifyPos>::m_ObjectName = {11, L"MCVerifyPos"};

const InterfaceMapEntry<CMCVerifyPos>* CMCVerifyPos::InterfaceMap() {
  static const InterfaceMapEntry<CMCVerifyPos> kMap[] = {
      INTERFACE_ENTRY(CMCVerifyPos, IObjectInfo),
      INTERFACE_ENTRY(CMCVerifyPos, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCVerifyPos, IParameters),
      INTERFACE_ENTRY(CMCVerifyPos, IStep),
      INTERFACE_ENTRY(CMCVerifyPos, IBindableObject),
      INTERFACE_ENTRY(CMCVerifyPos, IDataPersist),
      INTERFACE_ENTRY(CMCVerifyPos, IReplicableObject),
      INTERFACE_ENTRY(CMCVerifyPos, IUIVerbCollectionSpecify),
      INTERFACE_DELEGATE(IInputParameters, &CMCVerifyPos::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCVerifyPos::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMCVerifyPos::Execute(void*) { return E_NOTIMPL; }

LONG CMCVerifyPos::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  if (pages) *pages = nullptr;
  return E_NOTIMPL;
}

LONG CMCVerifyPos::DoAction(LONG action, IUnknown*) { return action; }

LONG CMCVerifyPos::GetVerbs(LONG, IUnknown*, IUIVerbCollection** verbs) {
  if (verbs) *verbs = nullptr;
  return E_NOTIMPL;
}
