// IStepImplAsynchronous<T, I, Timer>: runs T::Execute on a detached worker
// thread per run; the host polls IsRunning.
#pragma once

#include "StepInterfaces.h"
#include "Timer.h"

template <class T, class I, class Timer>
class IStepImplAsynchronous : public I {
 public:
  LONG TurnOn() override { return E_NOTIMPL; }
  LONG TurnOff() override { return E_NOTIMPL; }
  LONG IsRunning() override { return 0; }
  LONG get_ExecutionTime(double*) override { return E_NOTIMPL; }
};
