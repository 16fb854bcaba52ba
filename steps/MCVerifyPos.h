// CMCVerifyPos: the "MCVerifyPos" step component.
//
// Compares the current position of the selected axes of the controller bound
// to "MotionControl" with the taught references "PositionAxis1".."8" (in
// selection order) and publishes the largest deviation ("MaxPositionError",
// a double) and a readiness code for the axes ("mcNotReady", an integer).
// It moves nothing and does not fail on a deviation: later steps bind to
// its outputs and decide. Synchronous: Execute runs on the caller's thread.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

// Indexes of the step's parameters.
enum VerifyPosParameter {
  VERIFYPOS_MAXPOSITIONERROR = 0,  // output, the largest deviation
  VERIFYPOS_NOTREADY = 1,          // output, the readiness code
  VERIFYPOS_POSITIONAXIS1 = 2,     // references of the 1st..8th selected axis
};

// Readiness codes of "mcNotReady", from the status word of the first
// selected axis (ascending order) that is not ready.
const LONG VERIFYPOS_READY = 0;                                    // every selected axis ready (or none)
const LONG VERIFYPOS_NOTENABLED = 1;                               // bit 0 clear
const LONG VERIFYPOS_NOTHOMED = 2;                                 // bit 0 set, bit 1 clear
const LONG VERIFYPOS_FAULT = static_cast<LONG>(0x80000000u);      // bits 0 and 1 set, bit 31 set

// The readiness code of one axis's status word: bit 0 is tested first, then
// bit 1, then bit 31.
LONG AxisReadinessCode(LONG statusWord);

class CMCVerifyPos final
    : public CObject<CMCVerifyPos>,
      public IObjectInfoImpl<CMCVerifyPos>,
      public InputParametersImpl<CMCVerifyPos, IParameters>,
      public IStepImplSynchronous<CMCVerifyPos, IStep, CTimer>,
      public IUIVerbCollectionSpecify,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCVerifyPos>* InterfaceMap();

  // Creates the "MotionSettingsBase" object, declares the "MotionControl"
  // input and adds the parameters in the order of VerifyPosParameter.
  LONG FinalConstruct() override;

  // The step's work; the step template calls it on the caller's thread.
  // E_INVALIDARG without a controller and E_FAIL when the controller gives
  // no position vector, both with the outputs untouched; STEPPARAMETER_MISSING (0x80004005), with nothing sent and
  // no parameter written, when one of the step's parameters is missing
  // (MotionStepCommon.h).
  // Else 0 with both outputs written. Selected axes past the eighth have
  // no reference and are not compared, but their readiness still counts. A
  // compared axis whose position the vector does not hold, or whose
  // position or reference is not finite, deviates infinitely.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;

  // Captures the controller's current position of the selected axes into
  // the references (the "Train" verb, action 101): the j-th selected axis
  // into "PositionAxis<j+1>". E_INVALIDARG without a controller; E_FAIL,
  // nothing stored, when the controller gives no position vector;
  // STEPPARAMETER_MISSING, nothing asked of the controller, when a
  // reference parameter is missing; the first failure of reading the vector
  // or storing a reference, where the capture stops (StoreSelectedPositions).
  virtual LONG Train();

  // IUIVerbCollectionSpecify
  LONG DoAction(LONG action, IUnknown* context) override;
  LONG GetVerbs(LONG reserved, IUnknown* context, IUIVerbCollection** verbs) override;

  // IDataPersist: parameters and inputs, then the motion settings (folder
  // and XML streams; SaveMotionStep, LoadMotionStep). Load refuses while
  // the step runs.
  LONG Save(IDataStream* stream, LONG mode) override;
  LONG Load(IDataStream* stream, LONG mode) override;
  // Replication (InputParametersImpl::Replicate): the copy's settings
  // object is given the content of this step's (ReplicateMotionSettings).
  LONG ReplicateOwnState(IUnknown* copy);

  static IUnknown* MotionSettingsInner(CMCVerifyPos* self) { return self->m_MotionSettings.Get(); }

 protected:
  // The step's motion-settings object, created by FinalConstruct.
  SmartPtr<IUnknown> m_MotionSettings;
};
