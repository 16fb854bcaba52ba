// CMCStop: the "MCStop" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

class CMCStop final
    : public CObject<CMCStop>,
      public IObjectInfoImpl<CMCStop>,
      public InputParametersImpl<CMCStop, IParameters>,
      public IStepImplSynchronous<CMCStop, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCStop>* InterfaceMap();

  // The step's work; the step template calls it.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;

  static IUnknown* MotionSettingsInner(CMCStop* self) { return self->m_MotionSettings.Get(); }

 protected:
  // The step's motion-settings object, created by FinalConstruct.
  SmartPtr<IUnknown> m_MotionSettings;
};
