// Host-side configuration of the reference host's motion simulation (module
// Kestrun): the user's side of a motion-settings object and the test bench of
// the simulated controller. Steps never call these interfaces; hosts, tools
// and tests do.
//
// Their identifiers belong to the host alone: they are not in the list of
// identifiers the motion-step module derives and exports. Each binary that
// includes this header derives its own copies, by the same rule, when it is
// loaded.
#pragma once

#include "Collections.h"
#include "InterfaceIds.h"
#include "StringsAndVariants.h"

// The user's side of a "MotionSettings" or "MotionSettingsBase" object.
// Implemented by module Kestrun. Any thread; the mask is read by a step's
// worker thread while the host's thread may set it.
class IMotionSettingsEdit : public IUnknown {
 public:
  // Slot 3. The axes the owning step acts on: bit i for axis i, the 16 bits
  // sign-extended to 32 (so -1 selects every axis). New objects hold -1.
  virtual LONG put_AxisMask(SHORT mask) = 0;
  // Slot 4. How often PrepareHome (kind MOTIONPREPARE_HOME) or PrepareMove
  // (kind MOTIONPREPARE_MOVE) was called, and how many of those calls came
  // without a controller. Both outputs are optional. E_INVALIDARG for another
  // kind. A "MotionSettingsBase" object is never prepared: both counts 0.
  virtual LONG get_PrepareCount(LONG kind, LONG* calls, LONG* callsWithoutController) = 0;
};

const LONG MOTIONPREPARE_HOME = 0;
const LONG MOTIONPREPARE_MOVE = 1;

// The test bench of a "SimulatedController" (the same object as its
// IMotionControl, IController and IProgrammableController). Implemented by
// module Kestrun. Any thread: every operation of the controller takes the
// controller's one lock.
//
// The model. The controller has 0 to SIMULATEDCONTROLLER_MAXAXES axes (4 when
// created). Each axis has a position, an enabled, a homed and a fault flag,
// and a jog speed. A new axis is at 0.0, enabled, not homed, without fault.
// The controller's state (IController::get_State) starts at 1, ready.
//
// Motion. Move, Home and a routine's moves complete before the call returns,
// whether or not the caller asked to wait. A jogging axis moves at its speed
// in simulated time until Stop, a move or homing of that axis, a disable, a
// fault, Shutdown or Reset stops it where it then is. Simulated time is the
// steady clock of the process times the time scale (1.0 when created), or a
// manual clock that moves only through AdvanceClock.
//
// Refusals. Move, Jog, Home and RunRoutine refuse to move anything when the
// state is not 1, or when an axis they would move is disabled or faulted
// (axes in ascending order, the first such axis decides; disabled is tested
// before fault), or when a value to move by is not finite. A refusal
// returns E_FAIL and writes one of the negative MOTIONRESULT_* codes below to
// the call's result word (when one is given). A missing or unreadable target
// or speed vector returns the failing status (E_POINTER for none) with
// MOTIONRESULT_BADVECTOR. Stop is never refused; EnableAxis only for an
// axis or a value out of range (E_INVALIDARG).
//
// Selection. Bit i of a 16-bit mask, sign-extended to 32 bits, selects axis
// i; bits of axes the controller does not have are ignored. Entry j of a
// target or speed vector belongs to the j-th selected axis in ascending
// order. A selected axis without an entry (a vector shorter than the
// selection) is left alone.
class ISimulatedController : public IUnknown {
 public:
  // Slot 3. Resizes the controller to count axes (0 to
  // SIMULATEDCONTROLLER_MAXAXES, else E_INVALIDARG). Axes that remain keep
  // their state; new axes are as described above.
  virtual LONG SetAxisCount(SHORT count) = 0;
  // Slot 4. Puts the axis at position at once, stopping its jog. Not a
  // command: it is not logged and never refused.
  virtual LONG SetPosition(SHORT axis, double position) = 0;
  // Slot 5. Sets the enabled, homed and fault flags from bits 0, 1 and 31 of
  // status (other bits are ignored); the way to inject a fault. Disabling or
  // faulting stops the axis's jog.
  virtual LONG SetAxisStatus(SHORT axis, LONG status) = 0;
  // Slot 6. Sets the controller's state as get_State reports it; motion
  // needs state 1. Leaving state 1 stops every jog.
  virtual LONG SetState(SHORT state) = 0;
  // Slot 7. Appends one move to the routine called name (exact, case-
  // sensitive; created on first use): the masked axes go to target, whose
  // entries are copied now. A null target is E_POINTER.
  virtual LONG DefineRoutine(tagREFString name, SHORT axisMask, IDblVector* target) = 0;
  // Slot 8. Forgets every routine.
  virtual LONG ClearRoutines() = 0;
  // Slot 9. A new string holding the name last given to LoadProgram; an
  // empty string and S_FALSE when no program was loaded.
  virtual LONG GetLoadedProgram(IString** program) = 0;
  // Slot 10. The axis's current jog speed, 0.0 when it is not jogging.
  virtual LONG GetJogSpeed(SHORT axis, double* speed) = 0;
  // Slot 11. The number of commands in the log (see the entry formats below).
  virtual LONG GetCallCount(LONG* count) = 0;
  // Slot 12. A new string holding log entry index (0 = oldest kept);
  // E_INVALIDARG when there is no such entry.
  virtual LONG GetCall(LONG index, IString** entry) = 0;
  // Slot 13. Empties the log.
  virtual LONG ClearCalls() = 0;
  // Slot 14. Simulated seconds per clock second, finite and not negative
  // (0 freezes simulated time), else E_INVALIDARG.
  virtual LONG SetTimeScale(double scale) = 0;
  // Slot 15. 1: from now on the clock moves only through AdvanceClock;
  // 0: back to the steady clock. Simulated time never jumps on a switch.
  // E_INVALIDARG for other values.
  virtual LONG UseManualClock(LONG manual) = 0;
  // Slot 16. Moves the manual clock on by seconds (finite, not negative);
  // E_INVALIDARG for other values, E_FAIL when the steady clock is in use.
  virtual LONG AdvanceClock(double seconds) = 0;
};

const SHORT SIMULATEDCONTROLLER_MAXAXES = 32;
const SHORT SIMULATEDCONTROLLER_DEFAULTAXES = 4;

// Result words of a refused motion command (see ISimulatedController).
const LONG MOTIONRESULT_DONE = 0;
const LONG MOTIONRESULT_NOTREADY = -1;      // the controller's state is not 1
const LONG MOTIONRESULT_AXISDISABLED = -2;  // an axis to move is disabled
const LONG MOTIONRESULT_AXISFAULT = -3;     // an axis to move reports a fault
const LONG MOTIONRESULT_BADVECTOR = -4;     // no target or speed vector, or it cannot be read

// The command log of a simulated controller. Every call of a command
// operation adds one entry, refused or not, in call order; queries
// (get_AxisCount, get_Position, get_AxisStatus, get_State) and the
// operations of ISimulatedController add none. The log keeps the latest
// SIMULATEDCONTROLLER_LOGLIMIT entries. Entry texts, with masks as 0x and
// four upper-case hexadecimal digits of the 16-bit value, numbers in the
// shortest form that reads back exactly, vectors as their entries (the first
// 64, then "..."), null or unreadable when there is no vector to read:
//   Move(0x0005, [1.5, -2], 1)      Move(0xFFFF, null, 0)
//   Jog(0x0003, [10, 0])            Home(0x0003, 1)
//   Stop(0x0006)                    EnableAxis(2, 0)
//   Initialize()  Shutdown()  Reset()
//   LoadProgram("Weld")             RunRoutine("Seam", 100, 0)
const LONG SIMULATEDCONTROLLER_LOGLIMIT = 4096;

// The host's own identifiers, derived from the interface names.
inline const IID IID_IMotionSettingsEdit = __IIDOfc("IMotionSettingsEdit");
inline const IID IID_ISimulatedController = __IIDOfc("ISimulatedController");
