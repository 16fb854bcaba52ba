// CMCSCannerWriteStep: the "MCScannerWrite" step component.
//
// Hands the object bound to its "Object" input (null when nothing is bound)
// to the scanner bound to its "Scanner" input (IMCScannerWrite::Write). Its
// one parameter, "ReadTimeout(ms)", is edited and persisted but not used by
// a run. Synchronous: Execute runs on the caller's thread and touches no
// parameter.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

// Indexes of the step's inputs.
enum ScannerWriteInput {
  SCANNERWRITE_INPUT_SCANNER = 0,  // IMCScannerWrite
  SCANNERWRITE_INPUT_OBJECT = 1,   // any object
};

class CMCSCannerWriteStep final
    : public CObject<CMCSCannerWriteStep>,
      public IObjectInfoImpl<CMCSCannerWriteStep>,
      public InputParametersImpl<CMCSCannerWriteStep, IParameters>,
      public IStepImplSynchronous<CMCSCannerWriteStep, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCSCannerWriteStep>* InterfaceMap();

  // Declares the inputs "Scanner" (IMCScannerWrite) and "Object"
  // (IUnknown) and adds "ReadTimeout(ms)" (integer 5000).
  LONG FinalConstruct() override;

  // The step's work; the step template calls it on the caller's thread.
  // 0 after the write call (whatever the scanner answered); E_FAIL
  // (0x80004005) when no scanner that can be written to is bound.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;
};
