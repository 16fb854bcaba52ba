// CMCRunProgram: the "MCRunProgram" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

class CMCRunProgram final
    : public CObject<CMCRunProgram>,
      public IObjectInfoImpl<CMCRunProgram>,
      public InputParametersImpl<CMCRunProgram, IParameters>,
      public IStepImplSynchronous<CMCRunProgram, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCRunProgram>* InterfaceMap();

  // The step's work; the step template calls it.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;
};
