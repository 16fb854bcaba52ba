// A motion controller that answers at once, for the benchmarks: every axis
// enabled and homed, state ready, every call returning 0 without recording
// anything. get_Position hands out one host "DblVector" made at creation (a
// new reference each time), so that no call of the controller allocates.
// Move sets a flag that a benchmark can wait for.
//
// Threads: any; the only shared state written after creation is the atomic
// move flag and count.
#pragma once

#include <atomic>

#include "CObject.h"
#include "MotionInterfaces.h"

class CBenchController final : public CObject<CBenchController>,
                               public IMotionControl,
                               public IController,
                               public IProgrammableController {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CBenchController>* InterfaceMap();

  // A new controller with one reference and axisCount axes at 0.0.
  static CBenchController* Create(SHORT axisCount);
  ~CBenchController();

  // Set by every Move; cleared by the caller.
  std::atomic<bool> m_MoveEntered{false};
  std::atomic<long> m_Moves{0};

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
  LONG Initialize() override { return S_OK; }
  LONG Shutdown() override { return S_OK; }
  LONG Reset() override { return S_OK; }
  LONG get_State(SHORT* state) override;

  // IProgrammableController
  LONG RunRoutine(tagREFString, LONG, LONG) override { return S_OK; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG LoadProgram(tagREFString) override { return S_OK; }

 private:
  CBenchController() = default;
  SHORT m_AxisCount = 4;
  IDblVector* m_Positions = nullptr;
};
