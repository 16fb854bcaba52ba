// MotionRunStop: what a motion step's run is moving, so that TurnOff, on the
// host's thread, can stop it while the worker waits in the controller.
//
// The worker records the controller and axis mask of its motion command just
// before sending it (MotionRunScope) and forgets them when the run ends; the
// host's thread calls Stop, which commands IMotionControl::Stop with that
// mask on that controller when the run's stop flag is set. A run whose stop
// flag is already set when it would record its command does not send it.
//
// Threads: Record/Forget on the worker, Stop on the host's thread; all under
// one mutex, which is never held across a controller call.
#pragma once

#include <mutex>

#include "MotionInterfaces.h"
#include "StepWorkerRecord.h"

class MotionRunStop {
 public:
  MotionRunStop() = default;
  MotionRunStop(const MotionRunStop&) = delete;
  MotionRunStop& operator=(const MotionRunStop&) = delete;

  // Host's thread. Stops the recorded motion when its run has been asked to
  // stop (its stop flag is set); nothing otherwise. The controller is
  // referenced for the call, so the worker may forget it meanwhile.
  void Stop();

 private:
  friend class MotionRunScope;

  // Worker thread. Records the motion (controller borrowed: the worker holds
  // it until after Forget). False, recording nothing, when stopFlag is
  // already set. A null stopFlag (a run not started by TurnOn) is never set.
  bool Record(IMotionControl* controller, SHORT mask, const StepStopFlag* stopFlag);
  void Forget();

  std::mutex m_Mutex;
  IMotionControl* m_Controller = nullptr;  // borrowed from the worker
  SHORT m_Mask = 0;
  const StepStopFlag* m_StopFlag = nullptr;  // the recorded run's flag
};

// The motion command of one run, recorded in a MotionRunStop for the scope's
// life. Declare it after the run's controller holder, so that the record is
// forgotten before the worker lets go of the controller.
class MotionRunScope {
 public:
  // stopFlag: Execute's argument (the run's StepStopFlag, or null).
  MotionRunScope(MotionRunStop& stop, IMotionControl* controller, SHORT mask, void* stopFlag);
  ~MotionRunScope();
  MotionRunScope(const MotionRunScope&) = delete;
  MotionRunScope& operator=(const MotionRunScope&) = delete;

  // True once the run has been asked to stop: before the command is sent,
  // it is not to be sent; after, the run has not done its work.
  bool Stopped() const;

 private:
  MotionRunStop& m_Stop;
  const StepStopFlag* m_StopFlag;
  bool m_Recorded;
};
