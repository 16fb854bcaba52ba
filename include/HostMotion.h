// Host-side configuration of the reference host's motion simulation (module
// MotionSimulation): the user's side of a motion-settings object and of a point, and
// the test benches of the simulated controller, carriage and scanner. Steps
// never call these interfaces; hosts, tools and tests do.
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
// Implemented by module MotionSimulation. Any thread; the mask is read by a step's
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
// module MotionSimulation. Any thread: every operation of the controller takes the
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

// The test bench of a "SimulatedCarriage" (the same object as its ICarriage).
// Implemented by module MotionSimulation. Any thread: the configuration is kept
// behind the carriage's lock, and a conversion works on a copy of it.
//
// The model: a planar two-link arm with a vertical axis, a wrist and up to
// four further axes carried along.
//   joint 0  q1, the shoulder angle in degrees, from the x axis;
//   joint 1  q2, the elbow angle in degrees, relative to the first link;
//   joint 2  z, the vertical axis, in length units;
//   joint 3  q4, the wrist angle in degrees, relative to the second link;
//   joints 4 to 7, linear axes carried along unchanged.
// The world has as many coordinates as the carriage has joints:
//   x = L1 cos q1 + L2 cos(q1 + q2),   y = L1 sin q1 + L2 sin(q1 + q2),
//   z = joint 2,   c = q1 + q2 + q4 (the tool's angle in the plane),
//   world k = joint k for k >= 4.
// WorldToJoint solves the arm for the configured elbow (q2 >= 0 for
// SIMULATEDCARRIAGE_ELBOW_POSITIVE, q2 <= 0 for _NEGATIVE) and gives every
// angle in (-180, 180]; so JointToWorld and WorldToJoint are each other's
// inverse for joints in that range whose q2 has the configured sign. A
// world point out of the arm's reach (distance from the axis below
// |L1 - L2| or above L1 + L2) is refused with E_FAIL and the joints vector
// left as it was.
//
// Vectors: a missing entry of the vector handed in counts as 0.0 and entries
// past the joint count are ignored; JointToWorld returns a new host
// "DblVector" of joint-count entries; WorldToJoint fills the first entries
// of the caller's vector, as many as both it and the carriage have. A null
// vector is E_POINTER. New carriages: 3 joints, L1 = 200, L2 = 150, elbow
// positive.
class ISimulatedCarriage : public IUnknown {
 public:
  // Slot 3. SIMULATEDCARRIAGE_MINJOINTS to SIMULATEDCARRIAGE_MAXJOINTS, else
  // E_INVALIDARG.
  virtual LONG SetJointCount(SHORT count) = 0;
  // Slot 4. Both lengths finite and positive, else E_INVALIDARG.
  virtual LONG SetLinkLengths(double first, double second) = 0;
  // Slot 5. Both outputs optional.
  virtual LONG GetLinkLengths(double* first, double* second) = 0;
  // Slot 6. SIMULATEDCARRIAGE_ELBOW_POSITIVE or _NEGATIVE, else E_INVALIDARG.
  virtual LONG SetElbow(LONG elbow) = 0;
};

const SHORT SIMULATEDCARRIAGE_MINJOINTS = 2;
const SHORT SIMULATEDCARRIAGE_MAXJOINTS = 8;
const SHORT SIMULATEDCARRIAGE_DEFAULTJOINTS = 3;
const LONG SIMULATEDCARRIAGE_ELBOW_POSITIVE = 1;
const LONG SIMULATEDCARRIAGE_ELBOW_NEGATIVE = -1;

// The user's side of a "Point" (the same object as its IPoint). Implemented
// by module MotionSimulation. Any thread: the coordinates are read and set together.
// A new point is at (0, 0, 0).
class IPointEdit : public IUnknown {
 public:
  // Slot 3.
  virtual LONG put_Coordinates(double x, double y, double z) = 0;
};

// The test bench of a "SimulatedScanner" (the same object as its IMCScanner
// and IMCScannerWrite). Implemented by module MotionSimulation. Any thread: every
// operation takes the scanner's one lock.
//
// The model: a profile scanner that measures, across its line, a range
// (distance) at each of a row of lateral positions; a sample may have no
// return. New scanners see a V-groove: 9 samples at lateral -20 to 20 in
// steps of 5, range 100 + max(0, 10 - |lateral|), the last sample (20)
// without a return.
//
// Arm arms the next reading. Read(pointFill, addZeros, ...) makes one
// reading:
// - points: a new points object answering ISimpleCollection, get_Count the
//   number of points and get_Item(i) a new "Point" (IPoint); each sample
//   with a return becomes a point laid into the plane pointFill chooses,
//   with u the lateral position and v the range: 0 "xy" (u, v, 0), 1 "xz"
//   (u, 0, v), 2 "yz" (0, u, v); a sample without a return is left out, or
//   with addZeros non-zero given as the point (0, 0, 0), so that there is
//   one point per sample;
// - raw: a new host "DblVector" of the ranges, one per sample, 0.0 where
//   there was no return;
// - time: milliseconds since the scanner was made (steady clock);
// - counter: the number of readings made so far, this one included.
// Another pointFill is E_INVALIDARG: no reading is made, points and raw are
// null, time and counter keep what the caller preset.
// Write keeps the object it is given (null included), so that it can be
// looked at, the latest SIMULATEDSCANNER_WRITELIMIT of them.
class ISimulatedScanner : public IUnknown {
 public:
  // Slot 3. The samples from now on: lateral positions and ranges, entry by
  // entry; a range that is not finite (NaN) is a sample without a return.
  // E_POINTER for a null vector, E_INVALIDARG when the counts differ or a
  // lateral position is not finite; the profile is then unchanged.
  virtual LONG SetProfile(IDblVector* lateral, IDblVector* range) = 0;
  // Slot 4. How often Arm, Read and Write were called; each output optional.
  virtual LONG GetCounts(LONG* arms, LONG* reads, LONG* writes) = 0;
  // Slot 5. The object of kept write index (0 = oldest kept), one reference;
  // null with S_FALSE when that write was given null; E_INVALIDARG when
  // there is no such write.
  virtual LONG GetWritten(LONG index, IUnknown** object) = 0;
  // Slot 6. 1 when armed (an Arm since the last reading), else 0.
  virtual LONG get_Armed(LONG* armed) = 0;
};

const LONG SIMULATEDSCANNER_FILL_XY = 0;
const LONG SIMULATEDSCANNER_FILL_XZ = 1;
const LONG SIMULATEDSCANNER_FILL_YZ = 2;
const LONG SIMULATEDSCANNER_WRITELIMIT = 64;

inline const IID IID_ISimulatedCarriage = __IIDOfc("ISimulatedCarriage");
inline const IID IID_IPointEdit = __IIDOfc("IPointEdit");
inline const IID IID_ISimulatedScanner = __IIDOfc("ISimulatedScanner");
