/*
 * Implements the work the probe steps run and helpers that wait for a step to settle.
 * ProbeWork::Run counts each entry and finish under one mutex and, as the plan says, sleeps, holds
 * until Release or a raised stop flag, throws, or returns the planned result; the Wait methods
 * block on the condition variable that each change notifies, giving up after ten seconds. It also
 * sets the probe steps' object names and statics and can make worker thread creation fail. The
 * free Wait helpers poll instead, since a step's running state and reference count send no
 * notification.
 */
#include "StepProbes.h"

#include <errno.h>
#include <unistd.h>

#include <chrono>

namespace {

// Upper bound on every wait and poll in this file.
const auto kPatience = std::chrono::seconds(10);

template <class Condition>
bool PollFor(Condition condition) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Checks again every 200 microseconds until the condition holds or the deadline passes.
    usleep(200);
  }
  return true;
}

}  // namespace

void ProbeWork::SetPlan(const Plan& plan) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Plan = plan;
}

LONG ProbeWork::Run(void* stopFlag) {
  Plan plan;
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    // Copied under the lock, so a SetPlan during the run does not change this run.
    plan = m_Plan;
    ++m_Entered;
    m_LastFlag = stopFlag;
  }
  // Wakes WaitUntilEntered callers once the entry is counted.
  m_Changed.notify_all();
  if (plan.sleepMilliseconds > 0) usleep(static_cast<useconds_t>(plan.sleepMilliseconds) * 1000);
  if (plan.hold) {
    StepStopFlag* flag = static_cast<StepStopFlag*>(stopFlag);
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_HeldFlag = flag;
    m_Holding = true;
    m_Changed.notify_all();
    // The stop flag is not signalled, so look at it every millisecond.
    while (!m_Released && !(plan.leaveOnStop && flag && flag->load() == 1)) {
      // Ends once Release has been called, or, when the plan sets leaveOnStop, once the stop flag
      // reads 1; with a null flag only Release ends the hold.
      m_Changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    m_HeldFlag = nullptr;
    m_Holding = false;
  }
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    ++m_Finished;
  }
  m_Changed.notify_all();
  // Thrown after the finish is counted, so Finished includes runs that raise.
  if (plan.raise) throw 42;
  return plan.result;
}

void ProbeWork::Release() {
  // Notified under the lock: once it is given up, a step whose host
  // reference is gone may be destroyed by its worker at any moment.
  std::lock_guard<std::mutex> guard(m_Mutex);
  // Stays set until Close, so later holding runs return at once.
  m_Released = true;
  m_Changed.notify_all();
}

void ProbeWork::Close() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  // Lets the next holding run wait again.
  m_Released = false;
}

bool ProbeWork::WaitUntilEntered(int count) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  return m_Changed.wait_for(lock, kPatience, [&] { return m_Entered >= count; });
}

bool ProbeWork::WaitUntilHolding() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  return m_Changed.wait_for(lock, kPatience, [&] { return m_Holding; });
}

LONG ProbeWork::HeldRunStopFlag() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  // Reports -1 when no run is holding.
  return m_HeldFlag ? m_HeldFlag->load() : -1;
}

int ProbeWork::Entered() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_Entered;
}

int ProbeWork::Finished() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_Finished;
}

void* ProbeWork::LastStopFlag() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_LastFlag;
}

template <>
tagREFString IObjectInfoImpl<CSyncProbeStep>::m_ObjectName = {13, L"SyncProbeStep"};
template <>
tagREFString IObjectInfoImpl<CAsyncProbeStep>::m_ObjectName = {14, L"AsyncProbeStep"};

std::atomic<int> CSyncProbeStep::s_Live(0);
std::atomic<int> CAsyncProbeStep::s_Live(0);
std::atomic<int> CAsyncProbeStep::s_Runs(0);
std::atomic<bool> CAsyncProbeStep::s_FailThreadCreation(false);

const InterfaceMapEntry<CSyncProbeStep>* CSyncProbeStep::InterfaceMap() {
  static const InterfaceMapEntry<CSyncProbeStep> kMap[] = {
      INTERFACE_ENTRY(CSyncProbeStep, IObjectInfo),
      INTERFACE_ENTRY(CSyncProbeStep, IStep),
      INTERFACE_MAP_END,
  };
  return kMap;
}

const InterfaceMapEntry<CAsyncProbeStep>* CAsyncProbeStep::InterfaceMap() {
  static const InterfaceMapEntry<CAsyncProbeStep> kMap[] = {
      INTERFACE_ENTRY(CAsyncProbeStep, IObjectInfo),
      INTERFACE_ENTRY(CAsyncProbeStep, IStep),
      INTERFACE_ENTRY(CAsyncProbeStep, IStepResult),
      INTERFACE_MAP_END,
  };
  return kMap;
}

int CAsyncProbeStep::CreateWorkerThread(pthread_t* thread, const pthread_attr_t* attributes,
                                        WORKERSTARTROUTINE routine, void* argument) {
  // Lets a test make worker thread creation fail with EAGAIN, the status pthread_create gives when
  // resources run short.
  if (s_FailThreadCreation.load()) return EAGAIN;
  return pthread_create(thread, attributes, routine, argument);
}

bool WaitUntilIdle(IStep* step) {
  // Polled, since the step's running state sends no notification.
  return PollFor([step] { return step->IsRunning() == 0; });
}

bool WaitUntilOnlyReference(CAsyncProbeStep* probe) {
  return PollFor([probe] { return probe->ReferenceCount() == 1; });
}

bool WaitUntilNoneAlive(const std::atomic<int>& live) {
  return PollFor([&live] { return live.load() == 0; });
}
