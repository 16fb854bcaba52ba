// CMCCarriageMapStep: the "MCCarriageMapStep" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

class CMCCarriageMapStep final
    : public CObject<CMCCarriageMapStep>,
      public IObjectInfoImpl<CMCCarriageMapStep>,
      public InputParametersImpl<CMCCarriageMapStep, IParameters>,
      public IStepImplSynchronous<CMCCarriageMapStep, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCCarriageMapStep>* InterfaceMap();

  // The step's work; the step template calls it.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;
};
