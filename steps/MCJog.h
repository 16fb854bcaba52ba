// CMCJog: the "MCJog" step component.
//
// With "Turn On" set, jogs the selected axes of the controller bound to
// "MotionControl" at the speeds "SpeedAxis1".."SpeedAxis8" ("SpeedAxisK"
// belongs to axis K-1, not to the K-th selected axis); with "Turn On" clear,
// stops the same axes. It returns as soon as the command is sent.
// Synchronous: Execute runs on the caller's thread and reads its parameters
// without the collection lock.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

// Indexes of the step's parameters.
enum JogParameter {
  JOG_TURNON = 0,       // non-zero: jog; 0: stop
  JOG_SPEEDAXIS1 = 1,   // "SpeedAxisK" is index K, the speed of axis K-1
};

class CMCJog final
    : public CObject<CMCJog>,
      public IObjectInfoImpl<CMCJog>,
      public InputParametersImpl<CMCJog, IParameters>,
      public IStepImplSynchronous<CMCJog, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCJog>* InterfaceMap();

  // Creates the "MotionSettings" object, declares the "MotionControl"
  // input and adds "Turn On" (integer 1) and "SpeedAxis1".."8" (0.0).
  LONG FinalConstruct() override;

  // The step's work; the step template calls it on the caller's thread.
  // "Turn On" 0: Stop with the mask, and its status. Otherwise Jog with the
  // mask and a speed vector of one entry per controller axis (one per
  // selected axis when the controller does not tell its count), whose first
  // entries hold the selected axes' speeds in selection order, the rest 0.0;
  // the status of Jog. E_INVALIDARG
  // without a controller; E_FAIL, nothing sent, when no vector can be made;
  // STEPPARAMETER_MISSING (0x80004005), nothing sent, when one of its
  // parameters is missing (MotionStepCommon.h).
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

  static IUnknown* MotionSettingsInner(CMCJog* self) { return self->m_MotionSettings.Get(); }

 protected:
  // The step's motion-settings object, created by FinalConstruct.
  SmartPtr<IUnknown> m_MotionSettings;
};
