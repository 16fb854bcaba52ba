// CMCHomeStep: the "MCHomeStep" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

class CMCHomeStep final
    : public CObject<CMCHomeStep>,
      public IObjectInfoImpl<CMCHomeStep>,
      public InputParametersImpl<CMCHomeStep, IParameters>,
      public IStepImplSynchronous<CMCHomeStep, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCHomeStep>* InterfaceMap();

  // Creates the "MotionSettings" object, declares the "MotionControl"
  // input and adds the parameter "WaitToComplete" (integer 1, flags 0x10).
  LONG FinalConstruct() override;

  // The step's work; the step template calls it on the caller's thread.
  // Hands the controller (null when none is bound) to the settings'
  // PrepareHome, then homes the selected axes with the wait flag cut to 16
  // bits. The status of Home; E_INVALIDARG without a controller;
  // STEPPARAMETER_MISSING (0x80004005), with nothing sent and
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

  static IUnknown* MotionSettingsInner(CMCHomeStep* self) { return self->m_MotionSettings.Get(); }

 protected:
  // The step's motion-settings object, created by FinalConstruct.
  SmartPtr<IUnknown> m_MotionSettings;
};
