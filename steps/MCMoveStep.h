// CMCMoveStep: the "MCMoveStep" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplAsynchronous.h"

class CMCMoveStep final
    : public CObject<CMCMoveStep>,
      public IObjectInfoImpl<CMCMoveStep>,
      public InputParametersImpl<CMCMoveStep, IParameters>,
      public IStepImplAsynchronous<CMCMoveStep, IStep, CTimer>,
      public IUIVerbCollectionSpecify,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCMoveStep>* InterfaceMap();

  // The step's work; the step template calls it.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;

  // Captures the controller's current position into the step's taught
  // positions (the "Train" verb, action 101).
  LONG Train();

  // IUIVerbCollectionSpecify
  LONG DoAction(LONG action, IUnknown* context) override;
  LONG GetVerbs(LONG reserved, IUnknown* context, IUIVerbCollection** verbs) override;

  static IUnknown* MotionSettingsInner(CMCMoveStep* self) { return self->m_MotionSettings.Get(); }

 protected:
  // The step's motion-settings object, created by FinalConstruct.
  SmartPtr<IUnknown> m_MotionSettings;
};
