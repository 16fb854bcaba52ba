#include "MCVerifyPos.h"

#include "ModuleExport.h"
#include "PropertyPages.h"
#include "StepVerbs.h"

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
  return CreatePropertyPages(CreateSuperCollectionByName, kMotionStepPages, pages);
}

LONG CMCVerifyPos::DoAction(LONG action, IUnknown*) { return DoTaughtStepAction(*this, action); }

// Placeholder: the position capture of the "Train" verb is not written yet.
LONG CMCVerifyPos::Train() { return E_NOTIMPL; }

LONG CMCVerifyPos::GetVerbs(LONG, IUnknown*, IUIVerbCollection** verbs) {
  static const StepVerb kOwnVerbs[] = {{L"Train", VERBACTION_TRAIN}};
  return CreateStepVerbs(kOwnVerbs, sizeof kOwnVerbs / sizeof kOwnVerbs[0], verbs);
}
