// CMCSCannerReadStep: the "MCScannerRead" step component.
//
// Takes one reading from the scanner bound to "Scanner" (arming it first
// when "ReadTimeout(ms)" is positive) and publishes it: the points object
// ("Points", laid into the plane "PointFill" chooses, completed with zeros
// when "AddZeros" asks), its number of points ("PointCount"), the raw data
// ("Raw"), a time stamp ("Time") and a counter ("Counter"), all of them
// transient results that later steps bind to. "Points" and "Raw" are never
// saved; "PointCount", "Time" and "Counter" are, as plain values.
// Synchronous: Execute runs on the caller's thread; it reads without the
// collection lock, and each output write takes the lock on its own. The
// step is not replicable.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

// Indexes of the step's parameters.
enum ScannerReadParameter {
  SCANNERREAD_READTIMEOUT = 0,  // only tested for being positive: arm first
  SCANNERREAD_POINTFILL = 1,    // choice "xy|xz|yz": 0, 1 or 2
  SCANNERREAD_ADDZEROS = 2,
  SCANNERREAD_POINTS = 3,       // outputs from here on
  SCANNERREAD_POINTCOUNT = 4,
  SCANNERREAD_RAW = 5,
  SCANNERREAD_TIME = 6,
  SCANNERREAD_COUNTER = 7,
};

// The number of points a points object reports: its ISimpleCollection
// count, else its IDblVector count; 0 for a null object or one that answers
// neither.
LONG ScannerPointCount(IUnknown* points);

class CMCSCannerReadStep final
    : public CObject<CMCSCannerReadStep>,
      public IObjectInfoImpl<CMCSCannerReadStep>,
      public InputParametersImpl<CMCSCannerReadStep, IParameters>,
      public IStepImplSynchronous<CMCSCannerReadStep, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCSCannerReadStep>* InterfaceMap();

  // Declares the "Scanner" input (IMCScanner) and adds the eight parameters
  // in the order of ScannerReadParameter.
  LONG FinalConstruct() override;

  // The step's work; the step template calls it on the caller's thread.
  // 0 after a reading (whatever the scanner answered); E_FAIL (0x80004005),
  // no parameter touched, when no scanner is bound;
  // STEPPARAMETER_MISSING (0x80004005), no reading taken and no parameter
  // touched, when one of its parameters is missing (MotionStepCommon.h),
  // as after a Load that rebuilt it from a file without "Points" and "Raw".
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;
};
