// CMCJog: the "MCJog" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"

class CMCJog final
    : public CObject<CMCJog>,
      public IObjectInfoImpl<CMCJog>,
      public InputParametersImpl<CMCJog, IParameters>,
      public IStepImplSynchronous<CMCJog, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCJog>* InterfaceMap();

  // The step's work; the step template calls it.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;

  static IUnknown* MotionSettingsInner(CMCJog* self) { return self->m_MotionSettings.Get(); }

 protected:
  // The step's motion-settings object, created by FinalConstruct.
  SmartPtr<IUnknown> m_MotionSettings;
};
