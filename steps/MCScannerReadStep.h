// CMCSCannerReadStep: the "MCScannerRead" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

class CMCSCannerReadStep final
    : public CObject<CMCSCannerReadStep>,
      public IObjectInfoImpl<CMCSCannerReadStep>,
      public InputParametersImpl<CMCSCannerReadStep, IParameters>,
      public IStepImplSynchronous<CMCSCannerReadStep, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCSCannerReadStep>* InterfaceMap();

  // The step's work; the step template calls it.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;
};
