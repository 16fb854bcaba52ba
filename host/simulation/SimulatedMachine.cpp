/*
 * Keeps one Axis record (motion, enabled, homed, fault) per axis plus a controller state, and
 * carries out commands at a given time. Move and Jog pair the mask's selected axes with value
 * entries through AxesToMove. They then check permission with MayMove and finiteness, and change
 * no axis until every check passes, so a refused command moves nothing. Disables, faults and
 * leaving the ready state stop motion through AxisMotion at the given time.
 */
#include "SimulatedMachine.h"

#include <math.h>

#include "AxisSelection.h"
#include "HostMotion.h"
#include "MotionInterfaces.h"

namespace {

// Checks only the first count entries. Callers pass the number of selected axes, which AxesToMove
// keeps no larger than values.size().
bool AllFinite(const std::vector<double>& values, size_t count) {
  for (size_t j = 0; j < count; ++j) {
    if (!isfinite(values[j])) return false;
  }
  return true;
}

}  // namespace

// The state starts ready and the axes come from SetAxisCount, so a negative count gives a machine
// with no axes.
SimulatedMachine::SimulatedMachine(int axisCount) : m_State(CONTROLLERSTATE_READY) { SetAxisCount(axisCount); }

// resize keeps existing axes and adds default Axis records; a count of zero or below empties the
// list.
void SimulatedMachine::SetAxisCount(int count) { m_Axes.resize(count > 0 ? static_cast<size_t>(count) : 0); }

LONG SimulatedMachine::StatusWord(int axis) const {
  // No bounds check here; callers must test HasAxis first. For example, an axis that is enabled
  // and faulted gives ENABLED|FAULT.
  const Axis& a = m_Axes[static_cast<size_t>(axis)];
  LONG status = 0;
  if (a.enabled) status |= AXISSTATUS_ENABLED;
  if (a.homed) status |= AXISSTATUS_HOMED;
  if (a.fault) status |= AXISSTATUS_FAULT;
  return status;
}

void SimulatedMachine::SetStatusWord(int axis, LONG status, double now) {
  Axis& a = m_Axes[static_cast<size_t>(axis)];
  a.enabled = (status & AXISSTATUS_ENABLED) != 0;
  a.homed = (status & AXISSTATUS_HOMED) != 0;
  a.fault = (status & AXISSTATUS_FAULT) != 0;
  // Clearing enabled or setting fault stops motion where the axis is, the same rule Enable and
  // MayMove keep.
  if (!a.enabled || a.fault) a.motion.StopAt(now);
}

std::vector<double> SimulatedMachine::PositionsAt(double now) const {
  std::vector<double> positions;
  positions.reserve(m_Axes.size());
  // One position per axis in index order, all taken at the same now.
  for (const Axis& a : m_Axes) positions.push_back(a.motion.PositionAt(now));
  return positions;
}

void SimulatedMachine::PlaceAt(int axis, double position, double now) {
  m_Axes[static_cast<size_t>(axis)].motion.HoldAt(position, now);
}

void SimulatedMachine::SetState(SHORT state, double now) {
  // Motion stops before the state changes. Setting the ready state again does not restart
  // anything.
  if (state != CONTROLLERSTATE_READY) StopAll(now);
  m_State = state;
}

std::vector<int> SimulatedMachine::AxesToMove(SHORT mask, size_t count) const {
  std::vector<int> axes = SelectedAxes(mask, AxisCount());
  // If the mask selects three axes but only two values are given, the third selected axis is
  // dropped and left alone.
  if (axes.size() > count) axes.resize(count);
  return axes;
}

LONG SimulatedMachine::MayMove(const std::vector<int>& axes) const {
  // State is checked before any axis. For each axis in selection order, disabled is checked before
  // fault, and the first failing axis decides the code.
  if (m_State != CONTROLLERSTATE_READY) return MOTIONRESULT_NOTREADY;
  for (int axis : axes) {
    const Axis& a = m_Axes[static_cast<size_t>(axis)];
    if (!a.enabled) return MOTIONRESULT_AXISDISABLED;
    if (a.fault) return MOTIONRESULT_AXISFAULT;
  }
  return MOTIONRESULT_DONE;
}

LONG SimulatedMachine::Move(SHORT mask, const std::vector<double>& targets, double now) {
  std::vector<int> axes = AxesToMove(mask, targets.size());
  LONG allowed = MayMove(axes);
  if (allowed != MOTIONRESULT_DONE) return allowed;
  // Only entries actually used are checked, and only after the permission checks. A controller
  // that is not ready therefore reports NOTREADY even for NaN targets.
  if (!AllFinite(targets, axes.size())) return MOTIONRESULT_BADVECTOR;
  // All selected axes are placed in one pass after every check has passed.
  for (size_t j = 0; j < axes.size(); ++j) m_Axes[static_cast<size_t>(axes[j])].motion.HoldAt(targets[j], now);
  return MOTIONRESULT_DONE;
}

LONG SimulatedMachine::Jog(SHORT mask, const std::vector<double>& speeds, double now) {
  std::vector<int> axes = AxesToMove(mask, speeds.size());
  LONG allowed = MayMove(axes);
  if (allowed != MOTIONRESULT_DONE) return allowed;
  if (!AllFinite(speeds, axes.size())) return MOTIONRESULT_BADVECTOR;
  for (size_t j = 0; j < axes.size(); ++j) m_Axes[static_cast<size_t>(axes[j])].motion.JogAt(speeds[j], now);
  return MOTIONRESULT_DONE;
}

LONG SimulatedMachine::Home(SHORT mask, double now) {
  // Home is not limited by any vector: every selected axis goes to 0.0.
  std::vector<int> axes = SelectedAxes(mask, AxisCount());
  LONG allowed = MayMove(axes);
  if (allowed != MOTIONRESULT_DONE) return allowed;
  for (int axis : axes) {
    Axis& a = m_Axes[static_cast<size_t>(axis)];
    a.motion.HoldAt(0.0, now);
    a.homed = true;
  }
  return MOTIONRESULT_DONE;
}

void SimulatedMachine::Stop(SHORT mask, double now) {
  // No state, enable or fault checks: stopping always happens.
  for (int axis : SelectedAxes(mask, AxisCount())) m_Axes[static_cast<size_t>(axis)].motion.StopAt(now);
}

void SimulatedMachine::Enable(int axis, bool enable, double now) {
  Axis& a = m_Axes[static_cast<size_t>(axis)];
  a.enabled = enable;
  // Enabling neither clears a fault nor restarts motion.
  if (!enable) a.motion.StopAt(now);
}

void SimulatedMachine::Reset(double now) {
  StopAll(now);
  // Faults are cleared after motion stops; the enabled and homed flags stay as they were.
  for (Axis& a : m_Axes) a.fault = false;
  m_State = CONTROLLERSTATE_READY;
}

void SimulatedMachine::StopAll(double now) {
  for (Axis& a : m_Axes) a.motion.StopAt(now);
}
