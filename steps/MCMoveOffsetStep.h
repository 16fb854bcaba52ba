// CMCMoveOffsetStep: the "MCMoveOffsetStep" step component.
#pragma once

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplAsynchronous.h"
#include "MotionRunStop.h"

class CMCMoveOffsetStep final
    : public CObject<CMCMoveOffsetStep>,
      public IObjectInfoImpl<CMCMoveOffsetStep>,
      public InputParametersImpl<CMCMoveOffsetStep, IParameters>,
      public IStepImplAsynchronous<CMCMoveOffsetStep, IStep, CTimer>,
      public IUIVerbCollectionSpecify,
      public IUIPropertyPageSpecify {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMCMoveOffsetStep>* InterfaceMap();

  // Creates the "MotionSettings" object, declares the "MotionControl"
  // input and adds "PositionTolerance", "Wait", "mcBad",
  // "OffsetAxis1".."OffsetAxis8", "UseReference", "Reference1".."Reference8".
  LONG FinalConstruct() override;

  // The step's work; the worker thread calls it with the run's stop flag.
  // Moves the selected axes among the first eight by their offsets,
  // from the current position or, with "UseReference", from the taught
  // reference; a waited move with a tolerance above 0.0 is verified.
  // "mcBad" is 1 from the start of the run until it ends well (0).
  // E_FAIL without a controller, when a position cannot be read, when the
  // controller reports a failed move (waited for or not, whatever the
  // tolerance), when a computed target is not finite (nothing is sent), or
  // when an axis is out of tolerance (a target, an arrived position or a
  // tolerance that is not finite is out of tolerance); a failed position read's own status when it has one;
  // STEPPARAMETER_MISSING (0x80004005), with nothing sent and
  // no parameter written, when one of the step's parameters is missing
  // (MotionStepCommon.h); STEP_STOPPED_RESULT when TurnOff stopped the run
  // (no move is sent once the stop was asked for).
  // "mcBad" then still becomes 1 when it is there.
  //
  // Only axes 0 to 7 get a computed target: a selected axis from the ninth
  // up to the controller's axis count is left out of the mask sent with the
  // move (see AxisMaskWithout); the vector keeps one entry per selected axis.
  //
  // Worker thread; every parameter is read without the collection bracket,
  // "mcBad" written with the locking put_Item.
  LONG Execute(void* stopFlag);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;

  // Captures the controller's current position into the step's reference
  // (the "TrainReference" verb, action 101): the position of the j-th
  // selected axis goes to "Reference<j+1>". E_INVALIDARG without a
  // controller, E_FAIL (no parameter changed) when the controller supplies
  // no position vector; STEPPARAMETER_MISSING, nothing asked of the
  // controller, when a reference parameter is missing; the first failure
  // of reading the vector or storing a reference, where the capture stops
  // (StoreSelectedPositions). Host's thread, also while a run is under way.
  virtual LONG Train();

  // IDataPersist: parameters and inputs, then the motion settings (folder
  // and XML streams; SaveMotionStep, LoadMotionStep). Load refuses while
  // the step runs.
  LONG Save(IDataStream* stream, LONG mode) override;
  LONG Load(IDataStream* stream, LONG mode) override;
  // Replication (InputParametersImpl::Replicate): the copy's settings
  // object is given the content of this step's (ReplicateMotionSettings).
  LONG ReplicateOwnState(IUnknown* copy);

  // IUIVerbCollectionSpecify
  LONG DoAction(LONG action, IUnknown* context) override;
  LONG GetVerbs(LONG reserved, IUnknown* context, IUIVerbCollection** verbs) override;

  static IUnknown* MotionSettingsInner(CMCMoveOffsetStep* self) { return self->m_MotionSettings.Get(); }

  // Host's thread, from TurnOff: stops the axes of the run's move on the
  // run's controller. A run stopped before it sent its move sends none; a
  // stopped run ends with STEP_STOPPED_RESULT.
  void StopRun() { m_RunStop.Stop(); }

 protected:
  // The step's motion-settings object, created by FinalConstruct.
  SmartPtr<IUnknown> m_MotionSettings;
  // The move of the run under way, for StopRun.
  MotionRunStop m_RunStop;
};
