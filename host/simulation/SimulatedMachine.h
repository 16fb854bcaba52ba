// SimulatedMachine: the axes and state of a simulated motion controller,
// without locking, logging or interfaces (the controller component adds
// those). Times are simulated seconds from the controller's clock; commands
// take the time at which they happen.
//
// Rules (the contract of ISimulatedController in HostMotion.h): motion needs
// state CONTROLLERSTATE_READY and every axis to be moved enabled and free of
// faults, or nothing moves and a negative MOTIONRESULT_* code is returned;
// Stop and enabling are always carried out; a disable, a fault and leaving
// the ready state stop jogs where the axes are.
#pragma once

#include <vector>

#include "ComponentTypes.h"
#include "AxisMotion.h"

class SimulatedMachine {
 public:
  explicit SimulatedMachine(int axisCount);

  int AxisCount() const { return static_cast<int>(m_Axes.size()); }
  bool HasAxis(int axis) const { return axis >= 0 && axis < AxisCount(); }
  // Keeps the first axes, adds new ones at 0.0, enabled, not homed, without
  // fault. The caller checks the range.
  void SetAxisCount(int count);

  // Status word of an existing axis: AXISSTATUS_ENABLED, _HOMED, _FAULT.
  LONG StatusWord(int axis) const;
  // Takes bits 0, 1 and 31; disabling or faulting stops a jog.
  void SetStatusWord(int axis, LONG status, double now);
  double PositionAt(int axis, double now) const { return m_Axes[static_cast<size_t>(axis)].motion.PositionAt(now); }
  std::vector<double> PositionsAt(double now) const;
  double JogSpeed(int axis) const { return m_Axes[static_cast<size_t>(axis)].motion.Speed(); }
  // Puts an existing axis at position, holding.
  void PlaceAt(int axis, double position, double now);

  SHORT State() const { return m_State; }
  // Any state; leaving the ready state stops every jog.
  void SetState(SHORT state, double now);

  // Commands; each returns MOTIONRESULT_DONE or a negative MOTIONRESULT_*.
  // Entry j of targets/speeds belongs to the j-th selected axis; selected
  // axes past the last entry are left alone. Values must be finite.
  LONG Move(SHORT mask, const std::vector<double>& targets, double now);
  LONG Jog(SHORT mask, const std::vector<double>& speeds, double now);
  // Every selected axis to 0.0, homed.
  LONG Home(SHORT mask, double now);
  void Stop(SHORT mask, double now);
  void Enable(int axis, bool enable, double now);

  // The controller's life cycle.
  void Initialize() { m_State = 1; }
  void Shutdown(double now) { SetState(0, now); }
  // Clears every fault and makes the controller ready; stops every jog.
  void Reset(double now);

 private:
  struct Axis {
    AxisMotion motion;
    bool enabled = true;
    bool homed = false;
    bool fault = false;
  };

  // The selected axes that have an entry among count values.
  std::vector<int> AxesToMove(SHORT mask, size_t count) const;
  // MOTIONRESULT_DONE when all of axes may move now.
  LONG MayMove(const std::vector<int>& axes) const;
  void StopAll(double now);

  std::vector<Axis> m_Axes;
  SHORT m_State;
};
