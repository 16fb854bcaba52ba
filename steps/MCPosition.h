// CMCPosition: the "MCPosition" step component.
//
// Publishes the current position of every axis of the controller bound to
// "MotionControl" in its outputs "PositionAxis1".."PositionAxis8": axis K-1
// goes to "PositionAxisK", whatever axes a mask would select (the step has
// no settings object). Axes past the eighth are not published. The outputs
// are transient and never saved. Synchronous: Execute runs on the caller's
// thread. The step is not replicable.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

// Index of "PositionAxis1"; "PositionAxisK" is K-1.
const LONG POSITION_POSITIONAXIS1 = 0;

class CMCPosition final
    : public CObject<CMCPosition>,
      public IObjectInfoImpl<CMCPosition>,
      public InputParametersImpl<CMCPosition, IParameters>,
      public IStepImplSynchronous<CMCPosition, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCPosition>* InterfaceMap();

  // Declares the "MotionControl" input and adds "PositionAxis1".."8"
  // (integer 0, flags PARAMFLAG_TRANSIENT | PARAMFLAG_NOSAVE).
  LONG FinalConstruct() override;

  // The step's work; the step template calls it on the caller's thread.
  // E_INVALIDARG without a controller and E_FAIL when the controller gives
  // no position vector, both with no parameter changed;
  // STEPPARAMETER_MISSING (0x80004005), nothing asked of the controller,
  // when one of its outputs is missing (MotionStepCommon.h); else 0.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;
};
