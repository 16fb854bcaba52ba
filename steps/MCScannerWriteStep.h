// CMCSCannerWriteStep: the "MCScannerWrite" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

class CMCSCannerWriteStep final
    : public CObject<CMCSCannerWriteStep>,
      public IObjectInfoImpl<CMCSCannerWriteStep>,
      public InputParametersImpl<CMCSCannerWriteStep, IParameters>,
      public IStepImplSynchronous<CMCSCannerWriteStep, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCSCannerWriteStep>* InterfaceMap();

  // The step's work; the step template calls it.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;
};
