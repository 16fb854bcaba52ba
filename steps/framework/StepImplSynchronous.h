// IStepImplSynchronous<T, I, Timer>: IStep for a step whose work runs on the
// caller's thread. TurnOn runs T::Execute(nullptr), times it and returns its
// status; an exception escaping Execute becomes one event-log line and the
// result STEP_EXCEPTION_RESULT (-999).
//
// T derives from CObject<T> and this template and defines
// LONG Execute(void* stopFlag).
#pragma once

#include "StepEventLog.h"
#include "StepInterfaces.h"
#include "Timer.h"

template <class T, class I, class Timer>
class IStepImplSynchronous : public I {
 public:
  IStepImplSynchronous() {}

  // Host's thread. Runs the step and returns Execute's status. Nothing
  // prevents a second TurnOn from another thread during a run; each run's
  // timing is then measured from the latest start. The timer needs no lock
  // (see Timer.h).
  LONG TurnOn() override {
    m_Timer.Start();
    LONG result;
    try {
      result = static_cast<T*>(this)->Execute(nullptr);
    } catch (...) {
      STEPWriteExceptionLine(this, L"Exception %d", 0);
      result = STEP_EXCEPTION_RESULT;
    }
    m_Timer.Stop();
    return result;
  }

  // A synchronous step cannot be stopped.
  LONG TurnOff() override { return E_NOTIMPL; }

  // Nothing runs once TurnOn has returned.
  LONG IsRunning() override { return 0; }

  // Any thread. Milliseconds of the last TurnOn, 0.0 before the first; a
  // null pointer is accepted and left alone.
  LONG get_ExecutionTime(double* milliseconds) override {
    if (!milliseconds) return S_OK;
    *milliseconds = m_Timer.Duration();
    return S_OK;
  }

 protected:
  // Duration of the last run, then its start instant (the creation time
  // before the first run); shared by runs and readers on any thread.
  Timer m_Timer;
};
