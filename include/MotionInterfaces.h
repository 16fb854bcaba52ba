// Motion services of the host: controller, settings, carriage, scanners.
// A step reaches them through the object bound to one of its inputs, on the
// host's thread or on an asynchronous step's worker thread. Axis numbers are
// 0-based; an axis mask has bit i for axis i.
#pragma once

#include "Collections.h"

class IMotionControl : public IUnknown {
 public:
  virtual LONG get_AxisCount(SHORT* count) = 0;  // slot 3
  // Slot 4. Moves the masked axes to target (entry j = j-th selected axis).
  // wait non-zero: returns when done. *result negative: the motion failed.
  virtual LONG Move(SHORT axisMask, IDblVector* target, LONG wait, LONG* result) = 0;
  // Slot 5. Jogs the masked axes at speeds (entry j = j-th selected axis).
  virtual LONG Jog(SHORT axisMask, IDblVector* speeds, LONG* result) = 0;
  // Slot 6. Homes the masked axes; wait non-zero: returns when done.
  virtual LONG Home(SHORT axisMask, SHORT wait, LONG* result) = 0;
  virtual LONG Stop(SHORT axisMask) = 0;  // slot 7
  virtual LONG Reserved8() = 0;
  // Slot 9. A new vector of the current positions, entry i = axis i.
  virtual LONG get_Position(IDblVector** position) = 0;
  virtual LONG Reserved10() = 0;
  // Slot 11. Bit 0 enabled, bit 1 homed, bit 31 fault.
  virtual LONG get_AxisStatus(SHORT axis, LONG* status) = 0;
  // Slot 12. 0 disables, 1 enables.
  virtual LONG EnableAxis(SHORT axis, LONG enable) = 0;
};

const LONG AXISSTATUS_ENABLED = 0x00000001;
const LONG AXISSTATUS_HOMED = 0x00000002;
const LONG AXISSTATUS_FAULT = static_cast<LONG>(0x80000000u);

class IMotionSettingsBase : public IUnknown {
 public:
  // Slot 3. The selected axes; callers preset the output, which stands when
  // nothing is written.
  virtual LONG get_AxisMask(SHORT* mask) = 0;
};

class IMotionSettings : public IMotionSettingsBase {
 public:
  virtual LONG Reserved4() = 0;
  virtual LONG Reserved5() = 0;
  virtual LONG Reserved6() = 0;
  virtual LONG Reserved7() = 0;
  virtual LONG Reserved8() = 0;
  virtual LONG Reserved9() = 0;
  virtual LONG Reserved10() = 0;
  virtual LONG Reserved11() = 0;
  virtual LONG Reserved12() = 0;
  virtual LONG PrepareHome(IMotionControl* controller) = 0;  // slot 13
  virtual LONG PrepareMove(IMotionControl* controller) = 0;  // slot 14
};

// The controller's state machine; the same object as IMotionControl.
class IController : public IUnknown {
 public:
  virtual LONG Initialize() = 0;            // slot 3
  virtual LONG Shutdown() = 0;              // slot 4
  virtual LONG Reset() = 0;                 // slot 5
  virtual LONG get_State(SHORT* state) = 0;  // slot 6, 1 = ready
};

const SHORT CONTROLLERSTATE_READY = 1;

// Programs stored in the controller; the same object as IMotionControl.
class IProgrammableController : public IUnknown {
 public:
  virtual LONG RunRoutine(tagREFString routine, LONG waitTime, LONG flags) = 0;  // slot 3
  virtual LONG Reserved4() = 0;
  virtual LONG LoadProgram(tagREFString program) = 0;  // slot 5
};

class ICarriage : public IUnknown {
 public:
  virtual LONG get_JointCount(SHORT* count) = 0;  // slot 3
  virtual LONG Reserved4() = 0;
  virtual LONG Reserved5() = 0;
  virtual LONG Reserved6() = 0;
  virtual LONG Reserved7() = 0;
  virtual LONG Reserved8() = 0;
  // Slot 9. Fills the caller's pre-sized joints vector.
  virtual LONG WorldToJoint(IDblVector* world, IDblVector* joints) = 0;
  // Slot 10. A new vector of world coordinates.
  virtual LONG JointToWorld(IDblVector* joints, IDblVector** world) = 0;
};

class IMCScanner : public IUnknown {
 public:
  virtual LONG Arm() = 0;  // slot 3
  // Slot 4. A reading: points object, raw data, time stamp, counter.
  virtual LONG Read(SHORT pointFill, SHORT addZeros, IUnknown** points, IUnknown** raw,
                    double* time, LONG* counter) = 0;
};

class IMCScannerWrite : public IUnknown {
 public:
  virtual LONG Write(IUnknown* object) = 0;  // slot 3
};
