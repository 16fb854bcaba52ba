// CSimulatedController: the "SimulatedController" component, a motion
// controller without hardware. One object answers IMotionControl,
// IController, IProgrammableController, IObjectInfo and the test bench
// ISimulatedController; its behaviour is described with the latter in
// HostMotion.h.
//
// Threads: any thread may call any operation. A step's worker thread moves
// the axes while the host's thread reads positions, so every operation takes
// the controller's one mutex around its state (axes, clock, routines, log).
// Host objects (vectors, strings) are created and read outside that lock.
#pragma once

#include <mutex>
#include <string>

#include "CObject.h"
#include "CommandLog.h"
#include "ControllerRoutines.h"
#include "HostMotion.h"
#include "MotionInterfaces.h"
#include "ObjectInfoImpl.h"
#include "SimulatedMachine.h"
#include "SimulationClock.h"

class CSimulatedController final : public CObject<CSimulatedController>,
                                   public IObjectInfoImpl<CSimulatedController>,
                                   public IMotionControl,
                                   public IController,
                                   public IProgrammableController,
                                   public ISimulatedController {
 public:
  COMPONENT_IUNKNOWN()

  CSimulatedController();

  static const InterfaceMapEntry<CSimulatedController>* InterfaceMap();

  // IMotionControl
  LONG get_AxisCount(SHORT* count) override;
  LONG Move(SHORT axisMask, IDblVector* target, LONG wait, LONG* result) override;
  LONG Jog(SHORT axisMask, IDblVector* speeds, LONG* result) override;
  LONG Home(SHORT axisMask, SHORT wait, LONG* result) override;
  LONG Stop(SHORT axisMask) override;
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG get_Position(IDblVector** position) override;
  LONG Reserved10() override { return E_NOTIMPL; }
  // E_INVALIDARG for an axis the controller does not have.
  LONG get_AxisStatus(SHORT axis, LONG* status) override;
  // enable 0 or 1; E_INVALIDARG for another value or an axis out of range.
  LONG EnableAxis(SHORT axis, LONG enable) override;

  // IController
  LONG Initialize() override;  // state 1
  LONG Shutdown() override;    // state 0, jogs stopped
  LONG Reset() override;       // faults cleared, jogs stopped, state 1
  LONG get_State(SHORT* state) override;

  // IProgrammableController
  // Runs the named routine's moves in order; E_FAIL for an unknown routine
  // or when a move is refused (the moves before it stay done). The wait time
  // and flags are logged, not interpreted.
  LONG RunRoutine(tagREFString routine, LONG waitTime, LONG flags) override;
  LONG Reserved4() override { return E_NOTIMPL; }
  // Remembers the program name (GetLoadedProgram); routines do not depend
  // on it.
  LONG LoadProgram(tagREFString program) override;

  // ISimulatedController
  LONG SetAxisCount(SHORT count) override;
  LONG SetPosition(SHORT axis, double position) override;
  LONG SetAxisStatus(SHORT axis, LONG status) override;
  LONG SetState(SHORT state) override;
  LONG DefineRoutine(tagREFString name, SHORT axisMask, IDblVector* target) override;
  LONG ClearRoutines() override;
  LONG GetLoadedProgram(IString** program) override;
  LONG GetJogSpeed(SHORT axis, double* speed) override;
  LONG GetCallCount(LONG* count) override;
  LONG GetCall(LONG index, IString** entry) override;
  LONG ClearCalls() override;
  LONG SetTimeScale(double scale) override;
  LONG UseManualClock(LONG manual) override;
  LONG AdvanceClock(double seconds) override;

 private:
  // A motion command's outcome as status and result word.
  static LONG Outcome(LONG motionResult, LONG* result);

  std::mutex m_Mutex;  // guards everything below
  SimulationClock m_Clock;
  SimulatedMachine m_Machine;
  ControllerRoutines m_Routines;
  CommandLog m_Log;
  std::wstring m_LoadedProgram;
  bool m_ProgramLoaded;
};
