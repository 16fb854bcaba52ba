#include "MCInitialize.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "PropertyPages.h"
#include "StepVerbs.h"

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
  return CreatePropertyPages(CREFString::CreateCollection, kMotionStepPages, pages);
}

LONG CMCInitialize::DoAction(LONG action, IUnknown*) { return action; }

LONG CMCInitialize::GetVerbs(LONG, IUnknown*, IUIVerbCollection** verbs) {
  static const StepVerb kOwnVerbs[] = {
      {L"Init", VERBACTION_INIT},         {L"Init_Hme", VERBACTION_INIT_AND_HOME},
      {L"Enable", VERBACTION_ENABLE},     {L"Disable", VERBACTION_DISABLE},
      {L"Shutdown", VERBACTION_SHUTDOWN}, {L"Reset", VERBACTION_RESET},
      {L"Status", VERBACTION_STATUS},
  };
  return CreateStepVerbs(kOwnVerbs, sizeof kOwnVerbs / sizeof kOwnVerbs[0], verbs);
}
