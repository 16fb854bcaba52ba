// CMCCarriageMapStep: the "MCCarriageMapStep" step component.
//
// Converts up to eight coordinates between the joint space and the world
// space of the carriage bound to "Carriage": "InputPos1".."InputPos8" go in,
// the converted coordinates come out in "OutputPos1".."OutputPos8" (at most
// eight; outputs past the converted count keep their values). "JointToWorld"
// non-zero converts joints to world, zero world to joints. No motion.
// Synchronous: Execute runs on the caller's thread; it reads without the
// collection lock, and each output write takes the lock on its own.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

// Indexes of the step's parameters.
enum CarriageMapParameter {
  CARRIAGEMAP_NBAXIS = 0,        // number of coordinates to convert
  CARRIAGEMAP_JOINTTOWORLD = 1,  // non-zero: joint to world; zero: world to joint
  CARRIAGEMAP_INPUTPOS1 = 2,     // "InputPosK" is index K+1
  CARRIAGEMAP_OUTPUTPOS1 = 10,   // "OutputPosK" is index K+9
};

// Coordinates the step has parameters for, in and out.
const LONG CARRIAGEMAP_POSITIONS = 8;

class CMCCarriageMapStep final
    : public CObject<CMCCarriageMapStep>,
      public IObjectInfoImpl<CMCCarriageMapStep>,
      public InputParametersImpl<CMCCarriageMapStep, IParameters>,
      public IStepImplSynchronous<CMCCarriageMapStep, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCCarriageMapStep>* InterfaceMap();

  // Declares the "Carriage" input (ICarriage) and adds the 18 parameters in
  // the order of CarriageMapParameter, every one integer 0.
  LONG FinalConstruct() override;

  // The step's work; the step template calls it on the caller's thread.
  // The input vector holds "NbAxis" coordinates (none when it is negative):
  // the first eight from the input positions, any further ones 0.0. E_FAIL
  // (0x80004005) when no carriage is bound, or when no vector can be made;
  // the status of a failed resize of the input vector;
  // STEPPARAMETER_MISSING (0x80004005), nothing asked of the carriage and
  // no output written, when one of its parameters is missing
  // (MotionStepCommon.h); else 0, also when the carriage converted nothing.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;
};
