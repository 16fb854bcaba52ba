// CMCStop: the "MCStop" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

class CMCStop final
    : public CObject<CMCStop>,
      public IObjectInfoImpl<CMCStop>,
      public InputParametersImpl<CMCStop, IParameters>,
      public IStepImplSynchronous<CMCStop, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCStop>* InterfaceMap();

  // Creates the "MotionSettingsBase" object, declares the "MotionControl"
  // input and adds the parameter "DisableAxis" (integer 0, flags 0).
  LONG FinalConstruct() override;

  // The step's work; the step template calls it on the caller's thread.
  // Stops the selected axes and, when "DisableAxis" is set, disables each
  // selected axis of the controller in ascending order. The status of Stop;
  // E_INVALIDARG without a controller; STEPPARAMETER_MISSING (0x80004005), with nothing sent and
  // no parameter written, when one of the step's parameters is missing
  // (MotionStepCommon.h).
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

  static IUnknown* MotionSettingsInner(CMCStop* self) { return self->m_MotionSettings.Get(); }

 protected:
  // The step's motion-settings object, created by FinalConstruct.
  SmartPtr<IUnknown> m_MotionSettings;
};
