// CMCInitialize: the "MCInitialize" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplSynchronous.h"
#include "VerbCollectionImpl.h"

class CMCInitialize final
    : public CObject<CMCInitialize>,
      public IObjectInfoImpl<CMCInitialize>,
      public IVerbCollectionImpl<CMCInitialize>,
      public IUIVerbCollectionSpecify,
      public InputParametersImpl<CMCInitialize, IParameters>,
      public IStepImplSynchronous<CMCInitialize, IStep, CTimer>,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCInitialize>* InterfaceMap();

  // The step's work; the step template calls it.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;

  // IUIVerbCollectionSpecify
  LONG DoAction(LONG action, IUnknown* context) override;
  LONG GetVerbs(LONG reserved, IUnknown* context, IUIVerbCollection** verbs) override;

  static IUnknown* MotionSettingsInner(CMCInitialize* self) { return self->m_MotionSettings.Get(); }

 protected:
  // The step's motion-settings object, created by FinalConstruct.
  SmartPtr<IUnknown> m_MotionSettings;
};
