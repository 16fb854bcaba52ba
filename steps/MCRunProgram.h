// CMCRunProgram: the "MCRunProgram" step component.
//
// Drives a controller that stores programs of its own: when a point is
// bound to "Point" as well as a controller to "MotionControl", it first
// moves every axis to the point's (x, y, z); then it loads the program
// "ProgramName" on the controller and runs its routine "RoutineName" with
// "WaitTime" and "Auxilary Flags", handed on unchanged. The programmable side
// is the controller seen through IProgrammableController. Synchronous:
// Execute runs on the caller's thread; the two names are read under the
// collection lock, the integers without it.
#pragma once

#include "CObject.h"
#include "Geometry.h"
#include "MotionInterfaces.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

// Indexes of the step's inputs and parameters.
enum RunProgramInput {
  RUNPROGRAM_INPUT_MOTIONCONTROL = 0,
  RUNPROGRAM_INPUT_POINT = 1,
};
enum RunProgramParameter {
  RUNPROGRAM_PROGRAMNAME = 0,
  RUNPROGRAM_ROUTINENAME = 1,
  RUNPROGRAM_WAITTIME = 2,
  RUNPROGRAM_AUXILARYFLAGS = 3,
};

class CMCRunProgram final
    : public CObject<CMCRunProgram>,
      public IObjectInfoImpl<CMCRunProgram>,
      public InputParametersImpl<CMCRunProgram, IParameters>,
      public IStepImplSynchronous<CMCRunProgram, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCRunProgram>* InterfaceMap();

  // Declares the inputs "MotionControl" (IMotionControl) and "Point"
  // (IPoint) and adds "ProgramName" and "RoutineName" (the text "Name",
  // file-name kind), "WaitTime" (integer 0, integer kind) and "Auxilary
  // Flags" (integer 0).
  LONG FinalConstruct() override;

  // The step's work; the step template calls it on the caller's thread.
  // 0 after a run whose program the controller loaded and whose routine it
  // ran; the controller's own failure status when LoadProgram refuses the
  // program (the routine is then not run: it would be one of whichever
  // program was loaded before) or RunRoutine refuses the routine. The move
  // to the point is made whatever the controller answers to it.
  // E_INVALIDARG, with nothing done, when no controller is bound;
  // E_NOINTERFACE when the controller cannot run programs (the move to the
  // point has been made by then); STEPPARAMETER_MISSING (0x80004005), with nothing sent and
  // no parameter written, when one of the step's parameters is missing
  // (MotionStepCommon.h).
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;

 private:
  // The controller bound to input 0, read through the input's binding.
  IMotionControl* BoundController();
  // The point bound to input 1, or null.
  IPoint* BoundPoint();
};
