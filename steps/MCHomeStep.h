// CMCHomeStep: the "MCHomeStep" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

class CMCHomeStep final
    : public CObject<CMCHomeStep>,
      public IObjectInfoImpl<CMCHomeStep>,
      public InputParametersImpl<CMCHomeStep, IParameters>,
      public IStepImplSynchronous<CMCHomeStep, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCHomeStep>* InterfaceMap();

  // The step's work; the step template calls it.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;

  static IUnknown* MotionSettingsInner(CMCHomeStep* self) { return self->m_MotionSettings.Get(); }

 protected:
  // The step's motion-settings object, created by FinalConstruct.
  SmartPtr<IUnknown> m_MotionSettings;
};
