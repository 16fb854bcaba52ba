// CMCMoveStep: the "MCMoveStep" step component.
#pragma once

#include <mutex>

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "InputParametersImpl.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "StepImplAsynchronous.h"
#include "MotionRunStop.h"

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

  CMCMoveStep() {}
  // Releases the target vector (then the settings object).
  ~CMCMoveStep();

  // Creates the "MotionSettings" object, declares the "MotionControl"
  // input and adds "PositionTolerance", "WaitToComplete" and
  // "PositionAxis1".."PositionAxis8".
  LONG FinalConstruct() override;

  // The step's work; the worker thread calls it with the run's stop flag.
  // Moves the selected axes to their taught positions, in selection
  // order, through the target vector, then checks the arrival against
  // "PositionTolerance" when it is not 0.0. E_INVALIDARG without a
  // controller, E_FAIL when an axis is out of tolerance (or its position
  // cannot be read, or no target vector can be had; a target, an arrived
  // position or a tolerance that is not finite is out of tolerance; a taught
  // position that is not finite sends no move); the controller's own status
  // when it refuses the move, E_FAIL when its result word reports a failed
  // move (with or without a tolerance); STEPPARAMETER_MISSING (0x80004005), with nothing sent and
  // no parameter written, when one of the step's parameters is missing
  // (MotionStepCommon.h); STEP_STOPPED_RESULT when TurnOff stopped the run
  // (no move is sent once the stop was asked for). Else 0.
  //
  // Only the first eight selected axes have taught positions: a selected
  // axis past the eighth is left out of the mask sent with the move (see
  // AxisMaskWithout) and out of the check; the vector keeps one entry per
  // selected axis, 0.0 for those left out.
  //
  // Worker thread. It holds its own reference to the target vector for the
  // whole run, so Train or put_TargetPosition on the host's thread only
  // change which vector the step keeps.
  LONG Execute(void* stopFlag);

  // The target of the last move, in selection order (after a Train: the
  // captured positions, entry i = axis i), with one reference; null and
  // E_FAIL before the first run or train; E_POINTER for a null out. Any
  // thread. The vector handed out is the one the next run resizes and
  // fills: a caller reads its entries only while no run is under way.
  virtual LONG get_TargetPosition(IDblVector** target);
  // Keeps target (null allowed) as the vector the next run fills and sends.
  // Always 0. Any thread.
  virtual LONG put_TargetPosition(IDblVector* target);

  // IUIPropertyPageSpecify
  LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) override;

  // Captures the controller's current position into the step's taught
  // positions (the "Train" verb, action 101): the position of the j-th
  // selected axis goes to "PositionAxis<j+1>"; the position vector becomes
  // the step's target vector. E_INVALIDARG without a controller, E_FAIL
  // (no parameter changed) when the controller supplies no position vector;
  // STEPPARAMETER_MISSING, nothing asked of the controller and the target
  // vector kept, when a position parameter is missing; the first failure of
  // reading the vector or storing a position, where the capture stops
  // (StoreSelectedPositions), with no target vector kept.
  // Host's thread, also while a run is under way.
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

  static IUnknown* MotionSettingsInner(CMCMoveStep* self) { return self->m_MotionSettings.Get(); }

  // Host's thread, from TurnOff: stops the axes of the run's move on the
  // run's controller. A run stopped before it sent its move sends none; a
  // stopped run ends with STEP_STOPPED_RESULT.
  void StopRun() { m_RunStop.Stop(); }

 protected:
  // The step's motion-settings object, created by FinalConstruct.
  SmartPtr<IUnknown> m_MotionSettings;
  // The move of the run under way, for StopRun.
  MotionRunStop m_RunStop;
  // The target of the last move; one reference, or null. Swapped only under
  // m_TargetMutex; users take their own reference under it.
  IDblVector* m_TargetPosition = nullptr;
  std::mutex m_TargetMutex;

 private:
  // The vector this run fills and sends, with one reference: the step's
  // target vector, created when the step has none. Null when none can be
  // created.
  IDblVector* RunTargetVector();
  // Makes target (referenced here; null allowed) the step's target vector;
  // the old one is released after the swap.
  void ReplaceTargetPosition(IDblVector* target);
};
