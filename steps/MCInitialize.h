// CMCInitialize: the "MCInitialize" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"
#include "VerbCollectionImpl.h"

class CMCInitialize final
    : public CObject<CMCInitialize>,
      public IObjectInfoImpl<CMCInitialize>,
      public IVerbCollectionImpl<CMCInitialize>,
      public IUIVerbCollectionSpecify,
      public InputParametersImpl<CMCInitialize, IParameters>,
      public IStepImplSynchronous<CMCInitialize, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCInitialize>* InterfaceMap();

  // Creates the "MotionSettingsBase" object, declares the "MotionControl"
  // input and adds "RunMethod" (a choice of
  // "Init|InitAndHome|Enable|Disable|Shutdown|Reset|Status"), "Wait" and
  // "MachineError", each an integer 0.
  LONG FinalConstruct() override;

  // The step's work; the step template calls it on the caller's thread.
  // Carries out the action 100 + "RunMethod" (see DoAction) and returns
  // DoAction's result. A "RunMethod" outside the choices (below 0 or above
  // 6) is refused with E_INVALIDARG, nothing asked of the controller and
  // "MachineError" untouched; STEPPARAMETER_MISSING (0x80004005) when
  // "RunMethod" is missing.
  LONG Execute(void* stopFlag);

  // IDataPersist: parameters and inputs, then the motion settings (folder
  // and XML streams; SaveMotionStep, LoadMotionStep). Load refuses while
  // the step runs.
  LONG Save(IDataStream* stream, LONG mode) override;
  LONG Load(IDataStream* stream, LONG mode) override;
  // Replication (InputParametersImpl::Replicate): the copy's settings
  // object is given the content of this step's (ReplicateMotionSettings).
  LONG ReplicateOwnState(IUnknown* copy);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;

  // IUIVerbCollectionSpecify
  // Carries out an action on the bound controller and its selected axes:
  //   100 Init: IController::Initialize, then enable each selected axis;
  //   101 InitAndHome: as 100, then home the selected axes that report not
  //       homed, with "Wait" as the wait flag;
  //   102 Enable / 103 Disable each selected axis;
  //   104 Shutdown / 105 Reset (then enable each selected axis);
  //   106 Status and every other code: nothing.
  // After 101 to 106 a status check writes "MachineError" (-1 controller not
  // ready; else for the first selected axis that trips a test: 1 not
  // enabled, -2147483648 fault, 2 not homed; else 0) and the result is 0.
  // For any other code the result is the code itself. Without a controller
  // "MachineError" becomes 1 and the result is the code. The context is not
  // used. STEPPARAMETER_MISSING (0x80004005), nothing done, when "Wait" or
  // "MachineError" is missing. Any thread the host calls from; "Wait" and
  // "RunMethod" are read without the collection bracket, "MachineError"
  // written with it.
  LONG DoAction(LONG action, IUnknown* context) override;
  LONG GetVerbs(LONG reserved, IUnknown* context, IUIVerbCollection** verbs) override;

  static IUnknown* MotionSettingsInner(CMCInitialize* self) { return self->m_MotionSettings.Get(); }

 protected:
  // The step's motion-settings object, created by FinalConstruct.
  SmartPtr<IUnknown> m_MotionSettings;

 private:
  // DoAction once "Wait" and "MachineError" are located: places holds
  // their indexes at their own places in the table of parameter names.
  LONG DoLocatedAction(LONG action, const LONG places[]);
};
