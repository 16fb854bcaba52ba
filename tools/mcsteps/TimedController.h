// The runner's controller: a host "SimulatedController" (module MotionSimulation)
// seen through a layer that gives its motion duration. Every command goes on
// to the simulated controller, which does the bookkeeping (positions,
// enabled/homed/fault bits, state, refusals, command log); this layer adds
//  - a simulated clock: each axis moves along a trapezoidal profile
//    (MotionProfile), a waiting Move or Home returns when the last axis
//    stands still, a non-waiting one at once, and get_Position reports
//    positions in flight; a command queues behind motion still in progress;
//  - Stop from another thread while a command waits: the stopped axes halt
//    where they are at once, and a waiting Move or Home whose axes were
//    stopped returns E_FAIL with MOTIONRESULT_STOPPED;
//  - soft limits, refused with MOTIONRESULT_SOFTLIMIT;
//  - injected faults and state changes at a simulated time or command;
//  - durations for the routines of the sequence file;
//  - an optional trace line per call, and position samples for a plot.
// The time scale says how many simulated seconds pass per wall-clock second:
// 0 (instant, the default) never sleeps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "HostMotion.h"
#include "MotionInterfaces.h"
#include "Sequence.h"
#include "SmartPtr.h"

namespace mcsteps {

const LONG MOTIONRESULT_SOFTLIMIT = -5;
// A waiting motion command whose axes were stopped before they arrived.
const LONG MOTIONRESULT_STOPPED = -6;

struct PositionSample {
  double time;
  std::vector<double> positions;
};

class TimedController final : public IMotionControl, public IController, public IProgrammableController {
 public:
  // Creates the simulated controller and applies setup; null when the host
  // has no "SimulatedController".
  static TimedController* Create(const ControllerSetup& setup);

  // IUnknown (shared by the three interfaces)
  LONG QueryInterface(const IID& iid, void** object) override;
  LONG AddRef() override;
  LONG Release() override;

  // IMotionControl
  LONG get_AxisCount(SHORT* count) override;
  LONG Move(SHORT axisMask, IDblVector* target, LONG wait, LONG* result) override;
  LONG Jog(SHORT axisMask, IDblVector* speeds, LONG* result) override;
  LONG Home(SHORT axisMask, SHORT wait, LONG* result) override;
  LONG Stop(SHORT axisMask) override;
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG get_Position(IDblVector** position) override;
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG get_AxisStatus(SHORT axis, LONG* status) override;
  LONG EnableAxis(SHORT axis, LONG enable) override;
  // IController
  LONG Initialize() override;
  LONG Shutdown() override;
  LONG Reset() override;
  LONG get_State(SHORT* state) override;
  // IProgrammableController
  LONG RunRoutine(tagREFString routine, LONG waitTime, LONG flags) override;
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG LoadProgram(tagREFString program) override;

  // Runner operations.
  void SetTimeScale(double scale);
  void SetTrace(bool trace) { m_Trace = trace; }
  // Answers that failed because the host could not make a result object
  // (a position vector), counted since the controller was made.
  long HostFailures();
  // Lets simulated time pass (a <wait> of the sequence).
  void Wait(double seconds);
  // Lets every motion in progress finish.
  void Settle();
  double Now();
  std::vector<PositionSample> Samples();
  const std::string& Name() const { return m_Name; }
  ISimulatedController* Bench() const { return m_Bench; }

 private:
  TimedController() = default;
  ~TimedController();

  struct Flight {
    MotionProfile profile;
    double start = 0.0;  // simulated time the motion began
    double End() const { return start + profile.Duration(); }
  };

  // How a waiting command's wait ended.
  enum WaitEnd { WAIT_DONE, WAIT_FAULT, WAIT_STOPPED };

  std::vector<double> RawPositionsNOLOCK();
  std::vector<double> PositionsNOLOCK();
  std::vector<int> SelectedAxesNOLOCK(SHORT mask, size_t entries);
  // Lets seconds of simulated time pass, sleeping as the time scale asks.
  // With stoppable, a Stop asked for a flying axis while sleeping ends it
  // early, at the simulated time reached by then.
  void AdvanceNOLOCK(double seconds, bool stoppable = false);
  // With stoppable, flights a Stop was asked for halt where they are.
  void SettleNOLOCK(bool stoppable = false);
  // True when a Stop waiting for the lock selects a flying axis.
  bool StopPendingNOLOCK();
  // Halts the flights a Stop waiting for the lock selects; true if any.
  bool FreezePendingNOLOCK();
  void FreezeNOLOCK(int axis);
  void ApplyDueFaultsNOLOCK();
  void CountCommandNOLOCK();
  void ApplyFaultNOLOCK(const FaultSetup& fault);
  void SampleNOLOCK();
  // Starts profiles from before to the controller's positions now.
  double StartFlightsNOLOCK(const std::vector<double>& before, const std::vector<int>& axes);
  // A waiting command: run time on to the end of the flights, to the first
  // fault that strikes one of them, or until a Stop halts them.
  WaitEnd WaitForFlightsNOLOCK(double end);
  // The status of a waiting command after its wait, with the result word of
  // a fault or a stop.
  static LONG WaitOutcomeNOLOCK(WaitEnd end, LONG status, LONG* result);
  void TraceNOLOCK(const std::string& call, LONG status, const LONG* result);
  AxisLimits LimitsOf(int axis) const;

  std::atomic<LONG> m_References{1};
  std::mutex m_Mutex;
  // Axes (bit i, axis i) of the Stop calls waiting for m_Mutex; a command
  // holding m_Mutex while it waits watches them, woken through m_Wake.
  std::atomic<int32_t> m_PendingStops{0};
  std::mutex m_WakeMutex;
  std::condition_variable m_Wake;
  std::string m_Name;
  SmartPtr<IMotionControl> m_Motion;
  SmartPtr<IController> m_Controller;
  SmartPtr<IProgrammableController> m_Programs;
  SmartPtr<ISimulatedController> m_Bench;
  ControllerSetup m_Setup;
  std::vector<bool> m_FaultApplied;
  std::map<int, Flight> m_Flights;
  double m_Now = 0.0;
  double m_TimeScale = 0.0;
  int m_Commands = 0;
  bool m_Trace = false;
  long m_HostFailures = 0;
  std::vector<PositionSample> m_Samples;
};

}  // namespace mcsteps
