#include "MCMoveStep.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "PropertyPages.h"
#include "StepVerbs.h"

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
  return CreatePropertyPages(CREFString::CreateCollection, kMotionStepPages, pages);
}

LONG CMCMoveStep::DoAction(LONG action, IUnknown*) { return DoTaughtStepAction(*this, action); }

// Placeholder: the position capture of the "Train" verb is not written yet.
LONG CMCMoveStep::Train() { return E_NOTIMPL; }

LONG CMCMoveStep::GetVerbs(LONG, IUnknown*, IUIVerbCollection** verbs) {
  static const StepVerb kOwnVerbs[] = {{L"Train", VERBACTION_TRAIN}};
  return CreateStepVerbs(kOwnVerbs, sizeof kOwnVerbs / sizeof kOwnVerbs[0], verbs);
}
