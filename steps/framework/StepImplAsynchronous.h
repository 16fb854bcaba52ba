// IStepImplAsynchronous<T, I, Timer>: IStep for a step whose work runs on a
// detached worker thread, one per run; the host polls IsRunning and may ask
// for a stop with TurnOff. The same sub-object answers IStepResult, through
// which the host reads the status of the last run that ended (TurnOn only
// says whether the run started); T lists it in its interface map.
//
// T derives from CObject<T> and this template and defines
// LONG Execute(void* stopFlag); the worker passes the address of the run's
// StepStopFlag. T may define
//   static int CreateWorkerThread(pthread_t*, const pthread_attr_t*,
//                                 WORKERSTARTROUTINE, void*)
// to replace pthread_create (tests use it to make thread creation fail), and
//   void StopRun()
// which TurnOff calls on the host's thread once the stop flag is set, to end
// the run's work at once (the motion steps stop the axes of the run); it is
// called again every STEP_STOP_REPEAT_WAITS waits while TurnOff waits, so
// that work the worker began just after the first call is stopped too.
//
// States:
//   Idle      no worker record, no stop flag, running 0.
//   Running   record and flag exist, flag 0, running 1, IsRunning 1.
//   Stopping  flag 1 (TurnOff was called), running 0, IsRunning still 1
//             until the worker has torn down.
// The worker's tear-down returns the step to Idle and stores the final
// duration.
//
// Threads: TurnOn, TurnOff, IsRunning and get_ExecutionTime run on the host's
// threads; WorkerThread and T::Execute on the worker. Everything the two
// share (record and flag pointers, running, last result, timer) is read and
// written only under m_StateMutex, held briefly and never across Execute,
// the event log or a Release. The worker's reference to the step is taken by
// TurnOn before the thread exists and dropped by the worker as its last act,
// so a host releasing its last reference during a run cannot destroy the step
// under the worker.
#pragma once

#include <pthread.h>
#include <unistd.h>

#include <mutex>
#include <new>

#include "StepEventLog.h"
#include "StepInterfaces.h"
#include "StepWorkerRecord.h"
#include "Timer.h"

// Number of 1-millisecond waits TurnOff makes for the worker to end.
const LONG STEP_STOP_WAIT_LIMIT = 10000;
// TurnOff calls T::StopRun again after this many of its waits.
const LONG STEP_STOP_REPEAT_WAITS = 100;

template <class T, class I, class Timer>
class IStepImplAsynchronous : public I, public IStepResult {
 public:
  IStepImplAsynchronous()
      : m_WorkerRecord(nullptr),
        m_StopFlag(nullptr),
        m_Running(0),
        m_StopWaitLimit(STEP_STOP_WAIT_LIMIT),
        m_LastResult(0),
        m_RunNumber(0),
        m_EndedResult(0),
        m_RunHasEnded(false) {}

  // Host's thread. Starts a run: 0 once the worker thread exists; E_FAIL
  // while a run is in progress or stopping, and when no thread could be
  // created (the step then stays Idle); E_OUTOFMEMORY, Idle, when the
  // worker's record cannot be had.
  LONG TurnOn() override {
    T* owner = static_cast<T*>(this);
    std::unique_lock<std::mutex> guard(m_StateMutex);
    if (m_Running == 1 || m_WorkerRecord) return E_FAIL;

    StepStopFlag* flag = new (std::nothrow) StepStopFlag(0);
    StepWorkerRecord* record = new (std::nothrow) StepWorkerRecord;
    if (!flag || !record) {
      delete flag;
      delete record;
      return E_OUTOFMEMORY;
    }
    m_Running = 1;
    m_Timer.Start();
    m_StopFlag = flag;
    record->m_Thread = pthread_t();
    record->m_StartRoutine = &IStepImplAsynchronous::WorkerThread;
    record->m_Argument = static_cast<I*>(this);
    pthread_attr_init(&record->m_Attributes);
    record->m_AttributesPointer = &record->m_Attributes;
    pthread_attr_setdetachstate(record->m_AttributesPointer, PTHREAD_CREATE_DETACHED);
    m_WorkerRecord = record;
    ++m_RunNumber;

    // The worker's reference. The state lock is held until the thread
    // handle is stored, so the worker cannot tear down before that.
    owner->AddRef();
    int error = T::CreateWorkerThread(&record->m_Thread, record->m_AttributesPointer,
                                      record->m_StartRoutine, record->m_Argument);
    if (error == 0) return S_OK;

    TearDownWorkerNOLOCK();
    guard.unlock();
    owner->Release();  // the host's reference keeps the step alive
    return E_FAIL;
  }

  // Host's thread. Asks the worker to stop, lets T::StopRun end the run's
  // work at once, and waits up to about ten seconds (m_StopWaitLimit waits
  // of 1 ms) for the worker to end. Always 0: on an idle step, during
  // Stopping (at once), and when the wait runs out (the worker then goes on
  // in the background and IsRunning stays 1).
  LONG TurnOff() override {
    unsigned long run;
    {
      std::lock_guard<std::mutex> guard(m_StateMutex);
      if (!m_WorkerRecord) return S_OK;
      if (m_StopFlag && m_StopFlag->load() != 0) return S_OK;
      m_Running = 0;
      m_Timer.Stop();  // the time so far; the worker stores the final one
      if (m_StopFlag) m_StopFlag->store(1);
      run = m_RunNumber;
    }
    T* owner = static_cast<T*>(this);
    for (LONG waits = 0; waits <= m_StopWaitLimit; ++waits) {
      if (WorkerEnded(run)) return S_OK;
      if (waits % STEP_STOP_REPEAT_WAITS == 0) owner->StopRun();
      usleep(1000);
    }
    return S_OK;
  }

  // IStepResult. Any thread. The status of the last run that ended (see
  // StepInterfaces.h): 0 once a run has ended, S_FALSE while one is under
  // way or before the first has ended.
  LONG get_LastResult(LONG* status) override {
    if (!status) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_StateMutex);
    *status = m_EndedResult;
    return (m_WorkerRecord || !m_RunHasEnded) ? S_FALSE : S_OK;
  }

  // Host's thread, from TurnOff: ends the run's work at once. The default
  // does nothing; T hides it when its work can be cut short from outside.
  void StopRun() {}

  // Any thread. 1 from TurnOn until the worker has torn down, else 0.
  LONG IsRunning() override {
    std::lock_guard<std::mutex> guard(m_StateMutex);
    return m_WorkerRecord ? 1 : 0;
  }

  // Any thread. Milliseconds of the last run (0.0 before the first; the time
  // up to TurnOff while stopping); a null pointer is accepted and left alone.
  LONG get_ExecutionTime(double* milliseconds) override {
    if (!milliseconds) return S_OK;
    std::lock_guard<std::mutex> guard(m_StateMutex);
    *milliseconds = m_Timer.Duration();
    return S_OK;
  }

  // Worker thread: the start routine of every run; argument is the step's
  // IStep sub-object, which carries the reference TurnOn took for this run.
  static void* WorkerThread(void* argument) {
    IStepImplAsynchronous* step = static_cast<IStepImplAsynchronous*>(static_cast<I*>(argument));
    T* owner = static_cast<T*>(step);

    StepStopFlag* flag;
    {
      std::lock_guard<std::mutex> guard(step->m_StateMutex);
      flag = step->m_StopFlag;  // freed only by this thread's tear-down
      step->m_LastResult = 0;
    }
    try {
      LONG result = owner->Execute(static_cast<void*>(flag));
      std::lock_guard<std::mutex> guard(step->m_StateMutex);
      step->m_LastResult = result;
    } catch (...) {
      // The line carries the result as it stood (0); the run then ends with
      // the result of a synchronous step's exception.
      STEPWriteExceptionLine(step, L"Exception Async %d", step->LastResult());
      std::lock_guard<std::mutex> guard(step->m_StateMutex);
      step->m_LastResult = STEP_EXCEPTION_RESULT;
    }

    owner->Lock();
    {
      std::lock_guard<std::mutex> guard(step->m_StateMutex);
      step->TearDownWorkerNOLOCK();
      step->m_Timer.Stop();  // from TurnOn to now, replacing TurnOff's value
      step->m_EndedResult = step->m_LastResult;
      step->m_RunHasEnded = true;
    }
    owner->Unlock();
    owner->Release();  // may destroy the step
    return nullptr;
  }

  // The default thread creation; see the header comment.
  static int CreateWorkerThread(pthread_t* thread, const pthread_attr_t* attributes,
                                WORKERSTARTROUTINE routine, void* argument) {
    return pthread_create(thread, attributes, routine, argument);
  }

 protected:
  // The status the current or last run's Execute returned (0 before it
  // returns, STEP_EXCEPTION_RESULT after an exception). Any thread.
  LONG LastResult() {
    std::lock_guard<std::mutex> guard(m_StateMutex);
    return m_LastResult;
  }

  // Any thread. True once the worker of that run has torn down.
  bool WorkerEnded(unsigned long run) {
    std::lock_guard<std::mutex> guard(m_StateMutex);
    return !m_WorkerRecord || m_RunNumber != run;
  }

  // Frees the worker record and the stop flag and returns to Idle. Caller
  // holds m_StateMutex.
  void TearDownWorkerNOLOCK() {
    if (m_WorkerRecord) {
      m_WorkerRecord->m_Thread = pthread_t();
      if (m_WorkerRecord->m_AttributesPointer) pthread_attr_destroy(m_WorkerRecord->m_AttributesPointer);
      delete m_WorkerRecord;
    }
    delete m_StopFlag;
    m_WorkerRecord = nullptr;
    m_StopFlag = nullptr;
    m_Running = 0;
  }

  // The template's state, in the framework's order.
  StepWorkerRecord* m_WorkerRecord;  // null when no worker exists
  StepStopFlag* m_StopFlag;          // null when no worker exists
  SHORT m_Running;                   // 1 from TurnOn until TurnOff or the worker's end
  LONG m_StopWaitLimit;              // waits of 1 ms that TurnOff makes
  LONG m_LastResult;                 // Execute's status of the current or last run
  Timer m_Timer;                     // duration of the last run, then its start instant

  // Counts runs, so that TurnOff waits for the end of the run it stopped,
  // not of a later one.
  unsigned long m_RunNumber;
  // The result of the last run that ended, as IStepResult reports it, and
  // whether one has ended; set by the worker's tear-down.
  LONG m_EndedResult;
  bool m_RunHasEnded;
  // Guards every field above against the worker.
  std::mutex m_StateMutex;
};
