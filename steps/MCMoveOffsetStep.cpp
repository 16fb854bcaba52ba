#include "MCMoveOffsetStep.h"

#include "ModuleExport.h"
#include "PropertyPages.h"
#include "StepVerbs.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCMoveOffsetStep>::m_ObjectName = {16, L"MCMoveOffsetStep"};

const InterfaceMapEntry<CMCMoveOffsetStep>* CMCMoveOffsetStep::InterfaceMap() {
  static const InterfaceMapEntry<CMCMoveOffsetStep> kMap[] = {
      INTERFACE_ENTRY(CMCMoveOffsetStep, IObjectInfo),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IParameters),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IStep),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IBindableObject),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IDataPersist),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IReplicableObject),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IUIVerbCollectionSpecify),
      INTERFACE_DELEGATE(IInputParameters, &CMCMoveOffsetStep::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettings, &CMCMoveOffsetStep::MotionSettingsInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCMoveOffsetStep::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMCMoveOffsetStep::Execute(void*) { return E_NOTIMPL; }

LONG CMCMoveOffsetStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CreateSuperCollectionByName, kMotionStepPages, pages);
}

LONG CMCMoveOffsetStep::DoAction(LONG action, IUnknown*) { return DoTaughtStepAction(*this, action); }

// Placeholder: the position capture of the "Train" verb is not written yet.
LONG CMCMoveOffsetStep::Train() { return E_NOTIMPL; }

LONG CMCMoveOffsetStep::GetVerbs(LONG, IUnknown*, IUIVerbCollection** verbs) {
  static const StepVerb kOwnVerbs[] = {{L"TrainReference", VERBACTION_TRAIN}};
  return CreateStepVerbs(kOwnVerbs, sizeof kOwnVerbs / sizeof kOwnVerbs[0], verbs);
}
