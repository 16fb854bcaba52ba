// Step classes for testing the step templates: a synchronous and an
// asynchronous step whose Execute does what the test asks (return a status,
// sleep, throw, hold until released or stopped) and which count their live
// instances.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "CObject.h"
#include "ObjectInfoImpl.h"
#include "StepImplAsynchronous.h"
#include "StepImplSynchronous.h"

// What Execute does, set before TurnOn; and what it saw. Thread-safe.
class ProbeWork {
 public:
  struct Plan {
    LONG result = 0;            // returned status
    int sleepMilliseconds = 0;  // slept before anything else
    bool hold = false;          // wait for Release() before ending
    bool leaveOnStop = false;   // while holding, also end once the stop flag is 1
    bool raise = false;         // throw an int at the end instead of returning
  };

  void SetPlan(const Plan& plan);

  // The body of Execute.
  LONG Run(void* stopFlag);

  // Lets every holding run (and later ones) end; Close() makes runs hold again.
  void Release();
  void Close();

  // Blocks until Execute has been entered count times in all. False after
  // ten seconds.
  bool WaitUntilEntered(int count);
  // Blocks until a run is holding; false after ten seconds.
  bool WaitUntilHolding();
  // The stop flag of the run that is holding; loaded atomically. -1 when no
  // run holds.
  LONG HeldRunStopFlag();

  int Entered();
  int Finished();
  // The stop-flag pointer the last run was given (compared, not read).
  void* LastStopFlag();

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  Plan m_Plan;
  bool m_Released = false;
  int m_Entered = 0;
  int m_Finished = 0;
  bool m_Holding = false;
  StepStopFlag* m_HeldFlag = nullptr;
  void* m_LastFlag = nullptr;
};

class CSyncProbeStep final : public CObject<CSyncProbeStep>,
                             public IObjectInfoImpl<CSyncProbeStep>,
                             public IStepImplSynchronous<CSyncProbeStep, IStep, CTimer> {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CSyncProbeStep>* InterfaceMap();

  CSyncProbeStep() { ++s_Live; }
  ~CSyncProbeStep() { --s_Live; }

  LONG Execute(void* stopFlag) { return m_Work.Run(stopFlag); }

  ProbeWork m_Work;
  static std::atomic<int> s_Live;
};

class CAsyncProbeStep final : public CObject<CAsyncProbeStep>,
                              public IObjectInfoImpl<CAsyncProbeStep>,
                              public IStepImplAsynchronous<CAsyncProbeStep, IStep, CTimer> {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CAsyncProbeStep>* InterfaceMap();

  CAsyncProbeStep() { ++s_Live; }
  ~CAsyncProbeStep() { --s_Live; }

  LONG Execute(void* stopFlag) {
    ++s_Runs;
    return m_Work.Run(stopFlag);
  }

  // Replaces pthread_create; fails with EAGAIN while s_FailThreadCreation.
  static int CreateWorkerThread(pthread_t* thread, const pthread_attr_t* attributes,
                                WORKERSTARTROUTINE routine, void* argument);

  void SetStopWaitLimit(LONG waits) { m_StopWaitLimit = waits; }
  LONG LastRunResult() { return LastResult(); }
  // True while a worker record or a stop flag exists.
  bool HasWorkerState() {
    std::lock_guard<std::mutex> guard(m_StateMutex);
    return m_WorkerRecord || m_StopFlag;
  }

  ProbeWork m_Work;
  static std::atomic<int> s_Live;
  static std::atomic<int> s_Runs;  // Execute calls of all probes
  static std::atomic<bool> s_FailThreadCreation;
};

template <>
tagREFString IObjectInfoImpl<CSyncProbeStep>::m_ObjectName;
template <>
tagREFString IObjectInfoImpl<CAsyncProbeStep>::m_ObjectName;

// Polls until the step's IsRunning is 0; false after ten seconds.
bool WaitUntilIdle(IStep* step);
// Polls until the probe's reference count is 1 (the caller's): the worker
// drops its reference a moment after IsRunning has turned 0. False after ten
// seconds.
bool WaitUntilOnlyReference(CAsyncProbeStep* probe);
// Polls until no probe of the class is alive; false after ten seconds.
bool WaitUntilNoneAlive(const std::atomic<int>& live);
