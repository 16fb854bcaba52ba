/*
 * Wraps a simulated controller, whose commands finish at once, and gives its motion a timeline.
 * Each Move, Home or routine compares bench positions before and after and records a per-axis
 * flight following a MotionProfile. The simulated clock m_Now then advances through the flights in
 * pieces, sampling positions for plotting and, when m_TimeScale is set, sleeping wall-clock time.
 * Public methods take m_Mutex and call the NOLOCK helpers, which expect it held. Faults from the
 * setup fire by simulated time or by command count. Stop reaches a command that is waiting with
 * the lock held through m_PendingStops and the m_Wake condition variable.
 */
#include "TimedController.h"

#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "HostObjects.h"

namespace mcsteps {

namespace {

// A null vector or a failed count gives an empty list. An item whose read fails still contributes
// 0.0.
std::vector<double> VectorValues(IDblVector* vector) {
  std::vector<double> values;
  LONG count = 0;
  if (!vector || vector->get_Count(&count) < 0) return values;
  for (LONG i = 0; i < count; ++i) {
    double value = 0.0;
    vector->get_Item(i, &value);
    values.push_back(value);
  }
  return values;
}

std::string VectorText(IDblVector* vector) {
  if (!vector) return "null";
  std::string text = "[";
  std::vector<double> values = VectorValues(vector);
  for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + NumberText(values[i]);
  return text + "]";
}

// Shows the mask's 16-bit pattern as four hex digits; a mask of -1 prints "0xFFFF".
std::string MaskText(SHORT mask) {
  char text[16];
  snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(static_cast<uint16_t>(mask)));
  return text;
}

// Converts a counted wide buffer to text. A null pointer or a negative length gives an empty
// string.
std::string RefText(tagREFString text) {
  if (!text.m_Text || text.m_Length < 0) return std::string();
  return Narrow(std::wstring(text.m_Text, static_cast<size_t>(text.m_Length)));
}

}  // namespace

// The wrapper needs three more interfaces from the created object. If any is missing, the
// half-built wrapper is released, which deletes it, and null is returned. Setup then runs in
// order: manual clock, axis count, per-axis positions and statuses, routine definitions, state,
// and a first sample at the starting time.
TimedController* TimedController::Create(const ControllerSetup& setup) {
  SmartPtrAttach<IMotionControl> motion(
      static_cast<IMotionControl*>(CreateNamed(L"SimulatedController", IID_IMotionControl)));
  if (!motion) return nullptr;
  TimedController* controller = new TimedController();
  controller->m_Name = setup.name;
  controller->m_Setup = setup;
  // One applied flag per fault, so each fault fires at most once whether it is triggered by time
  // or by command.
  controller->m_FaultApplied.assign(setup.faults.size(), false);
  controller->m_Motion = motion.Get();
  motion->QueryInterface(IID_IController, reinterpret_cast<void**>(&controller->m_Controller));
  motion->QueryInterface(IID_IProgrammableController, reinterpret_cast<void**>(&controller->m_Programs));
  motion->QueryInterface(IID_ISimulatedController, reinterpret_cast<void**>(&controller->m_Bench));
  ISimulatedController* bench = controller->m_Bench;
  if (!bench || !controller->m_Controller || !controller->m_Programs) {
    controller->Release();
    return nullptr;
  }
  // The simulated controller's own clock (for jogs) follows this one.
  bench->UseManualClock(1);
  bench->SetAxisCount(static_cast<SHORT>(setup.axes));
  for (const AxisSetup& axis : setup.axisSetups) {
    if (axis.hasPosition) bench->SetPosition(static_cast<SHORT>(axis.index), axis.position);
    // A negative status in the setup means the axis keeps the bench's own status.
    if (axis.status >= 0) bench->SetAxisStatus(static_cast<SHORT>(axis.index), axis.status);
  }
  for (const RoutineSetup& routine : setup.routines) {
    std::wstring name = Wide(routine.name);
    for (const RoutineMove& move : routine.moves) {
      SmartPtrAttach<IDblVector> target(NewVector(move.target));
      // Each move of a routine is defined under the routine's name in order, with its own mask and
      // target.
      bench->DefineRoutine({static_cast<LONG>(name.size()), name.c_str()}, static_cast<SHORT>(move.mask), target);
    }
  }
  bench->SetState(static_cast<SHORT>(setup.state));
  controller->SampleNOLOCK();
  return controller;
}

TimedController::~TimedController() = default;

// Only IUnknown, IMotionControl, IController and IProgrammableController are answered here;
// ISimulatedController is not exposed.
LONG TimedController::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IMotionControl) {
    *object = static_cast<IMotionControl*>(this);
  } else if (iid == IID_IController) {
    *object = static_cast<IController*>(this);
  } else if (iid == IID_IProgrammableController) {
    *object = static_cast<IProgrammableController*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

LONG TimedController::AddRef() { return ++m_References; }

// Deletes the object when the count reaches zero, which Create relies on when it gives up.
LONG TimedController::Release() {
  LONG count = --m_References;
  if (count == 0) delete this;
  return count;
}

// The first per-axis setup with a matching index supplies the limits; otherwise the
// controller-wide limits apply.
AxisLimits TimedController::LimitsOf(int axis) const {
  for (const AxisSetup& setup : m_Setup.axisSetups)
    if (setup.index == axis) return setup.limits;
  return m_Setup.limits;
}

std::vector<double> TimedController::RawPositionsNOLOCK() {
  SmartPtrAttach<IDblVector> vector;
  m_Motion->get_Position(&vector);
  return VectorValues(vector);
}

// Overlays flights on the bench's positions, which already hold the targets. An axis in flight
// reads its profile at the elapsed time: a flight started at 2.0 s read at 2.5 s gives
// PositionAt(0.5).
std::vector<double> TimedController::PositionsNOLOCK() {
  std::vector<double> positions = RawPositionsNOLOCK();
  for (const auto& flight : m_Flights) {
    if (static_cast<size_t>(flight.first) < positions.size())
      positions[static_cast<size_t>(flight.first)] = flight.second.profile.PositionAt(m_Now - flight.second.start);
  }
  return positions;
}

// Scans mask bits from axis 0 upward, stopping at the axis count, at 32, or once entries axes are
// found. The j-th selected axis therefore pairs with the j-th target value: mask 0x0005 with two
// targets selects axes 0 and 2.
std::vector<int> TimedController::SelectedAxesNOLOCK(SHORT mask, size_t entries) {
  SHORT count = 0;
  m_Motion->get_AxisCount(&count);
  int32_t bits = static_cast<int32_t>(mask);
  std::vector<int> axes;
  for (int axis = 0; axis < count && axis < 32 && axes.size() < entries; ++axis)
    if ((bits >> axis) & 1) axes.push_back(axis);
  return axes;
}

void TimedController::SampleNOLOCK() { m_Samples.push_back({m_Now, PositionsNOLOCK()}); }

// Splits the time into 4 pieces, or 16 while flights run. Wall time is seconds divided by the
// scale, capped at 60 s in total: 2 s at scale 0.5 sleeps 4 s as sixteen 0.25 s waits. When
// stoppable, a stop for an axis in flight ends a wait early. That piece's simulated time then
// shrinks in proportion to the wall time actually slept, and the loop ends.
void TimedController::AdvanceNOLOCK(double seconds, bool stoppable) {
  if (!(seconds > 0.0)) return;
  // Samples along the way, so that a plot shows the profiles' shape; the
  // wall-clock time the scale asks for is slept piece by piece.
  const int pieces = (m_Flights.empty() ? 4 : 16);
  double piece = seconds / pieces;
  double wallPiece = m_TimeScale > 0.0 ? std::min(seconds / m_TimeScale, 60.0) / pieces : 0.0;
  for (int i = 0; i < pieces; ++i) {
    double passed = piece;
    if (wallPiece > 0.0) {
      auto start = std::chrono::steady_clock::now();
      auto until = start + std::chrono::duration<double>(wallPiece);
      std::unique_lock<std::mutex> wake(m_WakeMutex);
      bool stopped = m_Wake.wait_until(wake, until, [&] { return stoppable && StopPendingNOLOCK(); });
      if (stopped) {
        double slept = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        passed = piece * std::min(1.0, slept / wallPiece);
      }
    }
    // Order per piece: own clock, the bench clock (which drives jogs), faults now due, then a
    // sample.
    m_Now += passed;
    m_Bench->AdvanceClock(passed);
    ApplyDueFaultsNOLOCK();
    SampleNOLOCK();
    if (passed < piece) break;  // a stop arrived
  }
  // Flights that have reached their end, within 1e-12, are dropped; the bench already holds those
  // targets.
  for (auto it = m_Flights.begin(); it != m_Flights.end();) {
    if (it->second.End() <= m_Now + 1e-12) it = m_Flights.erase(it);
    else ++it;
  }
}

// Runs to the latest flight end. If a pending stop froze some axes, the loop repeats so the
// remaining flights finish. All flights are cleared at the end, since the bench positions are
// already final.
void TimedController::SettleNOLOCK(bool stoppable) {
  for (;;) {
    double end = m_Now;
    for (const auto& flight : m_Flights) end = std::max(end, flight.second.End());
    AdvanceNOLOCK(end - m_Now, stoppable);
    if (!stoppable || !FreezePendingNOLOCK()) break;
  }
  m_Flights.clear();
}

// Only stop bits for axes that are in flight count, and only axes 0 to 31.
bool TimedController::StopPendingNOLOCK() {
  int32_t pending = m_PendingStops.load();
  for (const auto& flight : m_Flights)
    if (flight.first < 32 && ((pending >> flight.first) & 1)) return true;
  return false;
}

bool TimedController::FreezePendingNOLOCK() {
  int32_t pending = m_PendingStops.load();
  bool frozen = false;
  // Iterates over a copy because FreezeNOLOCK erases from m_Flights. Pending bits are not cleared
  // here; Stop clears its own bits once it holds the lock.
  for (auto& flight : std::map<int, Flight>(m_Flights)) {
    if (flight.first >= 32 || !((pending >> flight.first) & 1)) continue;
    FreezeNOLOCK(flight.first);
    frozen = true;
  }
  return frozen;
}

// Pins the bench at the profile's current point, because the bench already holds the target. An
// axis with no flight is left as it is.
void TimedController::FreezeNOLOCK(int axis) {
  auto flight = m_Flights.find(axis);
  if (flight == m_Flights.end()) return;
  m_Bench->SetPosition(static_cast<SHORT>(axis), flight->second.profile.PositionAt(m_Now - flight->second.start));
  m_Flights.erase(flight);
}

// A negative axis means a controller-wide fault: every flight is frozen and the controller state
// is set. Otherwise only that axis is frozen, and AXISSTATUS_FAULT is ORed into its current
// status.
void TimedController::ApplyFaultNOLOCK(const FaultSetup& fault) {
  if (fault.axis < 0) {
    for (auto& flight : std::map<int, Flight>(m_Flights)) FreezeNOLOCK(flight.first);
    m_Bench->SetState(static_cast<SHORT>(fault.state));
    return;
  }
  FreezeNOLOCK(fault.axis);
  LONG status = 0;
  m_Motion->get_AxisStatus(static_cast<SHORT>(fault.axis), &status);
  m_Bench->SetAxisStatus(static_cast<SHORT>(fault.axis), status | AXISSTATUS_FAULT);
}

void TimedController::ApplyDueFaultsNOLOCK() {
  for (size_t i = 0; i < m_Setup.faults.size(); ++i) {
    const FaultSetup& fault = m_Setup.faults[i];
    // A negative atTime means the fault is not time-triggered. Otherwise it fires once m_Now
    // reaches atTime, within 1e-12.
    if (m_FaultApplied[i] || fault.atTime < 0.0 || fault.atTime > m_Now + 1e-12) continue;
    m_FaultApplied[i] = true;
    ApplyFaultNOLOCK(fault);
  }
}

// Counts motion commands from 1. A fault whose atCommand equals the new count fires before the
// command reaches the bench, so atCommand 3 strikes as the third command starts.
void TimedController::CountCommandNOLOCK() {
  ++m_Commands;
  for (size_t i = 0; i < m_Setup.faults.size(); ++i) {
    if (m_FaultApplied[i] || m_Setup.faults[i].atCommand != m_Commands) continue;
    m_FaultApplied[i] = true;
    ApplyFaultNOLOCK(m_Setup.faults[i]);
  }
}

// Axes whose bench position did not change get no flight. Returns the latest flight end, or m_Now
// when nothing moves.
double TimedController::StartFlightsNOLOCK(const std::vector<double>& before, const std::vector<int>& axes) {
  std::vector<double> after = RawPositionsNOLOCK();
  double end = m_Now;
  for (int axis : axes) {
    size_t i = static_cast<size_t>(axis);
    if (i >= before.size() || i >= after.size() || before[i] == after[i]) continue;
    Flight flight;
    flight.profile = MotionProfile(before[i], after[i], LimitsOf(axis));
    flight.start = m_Now;
    m_Flights[axis] = flight;
    end = std::max(end, flight.End());
  }
  return end;
}

// Each pass finds the earliest unapplied timed fault up to end that hits an axis in flight, or the
// whole controller, and advances to it (or to end) while allowing stops. A stop that froze axes
// moves end to the remaining flights and loops again; if none remain the result is WAIT_STOPPED. A
// struck fault freezes everything and gives WAIT_FAULT; the fault itself was applied during the
// advance.
TimedController::WaitEnd TimedController::WaitForFlightsNOLOCK(double end) {
  bool stopped = false;
  for (;;) {
    // The first timed fault that falls inside the motion stops it there.
    double strike = end;
    bool struck = false;
    for (size_t i = 0; i < m_Setup.faults.size(); ++i) {
      const FaultSetup& fault = m_Setup.faults[i];
      if (m_FaultApplied[i] || fault.atTime < 0.0 || fault.atTime > end) continue;
      bool hits = fault.axis < 0 || m_Flights.count(fault.axis) != 0;
      if (hits && fault.atTime <= strike) {
        // Clamping to m_Now makes an overdue fault strike at once instead of asking for a negative
        // advance.
        strike = std::max(fault.atTime, m_Now);
        struck = true;
      }
    }
    AdvanceNOLOCK(strike - m_Now, true);
    if (FreezePendingNOLOCK()) {
      // Stopped axes stand; the others go on to their end.
      stopped = true;
      end = m_Now;
      for (const auto& flight : m_Flights) end = std::max(end, flight.second.End());
      if (m_Flights.empty()) return WAIT_STOPPED;
      continue;
    }
    if (struck) {
      for (auto& flight : std::map<int, Flight>(m_Flights)) FreezeNOLOCK(flight.first);
      return WAIT_FAULT;
    }
    SettleNOLOCK(true);
    return stopped ? WAIT_STOPPED : WAIT_DONE;
  }
}

// Only a completed wait keeps the bench's status. A fault or a stop becomes E_FAIL, with the
// matching result code when result is given.
LONG TimedController::WaitOutcomeNOLOCK(WaitEnd end, LONG status, LONG* result) {
  if (end == WAIT_DONE) return status;
  if (result) *result = end == WAIT_FAULT ? MOTIONRESULT_AXISFAULT : MOTIONRESULT_STOPPED;
  return E_FAIL;
}

void TimedController::TraceNOLOCK(const std::string& call, LONG status, const LONG* result) {
  if (!m_Trace) return;
  printf("    %8.3fs %s: %s -> 0x%08X", m_Now, m_Name.c_str(), call.c_str(), static_cast<unsigned>(status));
  if (result) printf(" result %d", static_cast<int>(*result));
  printf("\n");
}

LONG TimedController::get_AxisCount(SHORT* count) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  LONG status = m_Motion->get_AxisCount(count);
  TraceNOLOCK("get_AxisCount()", status, nullptr);
  return status;
}

// Order matters. First, due faults fire and earlier flights finish. Then the command is counted,
// which may inject a fault. Then targets are checked against per-axis soft limits, and only then
// is the move forwarded. A refused move still counts as a command. Only axes with their own setup
// entry are limit-checked.
LONG TimedController::Move(SHORT axisMask, IDblVector* target, LONG wait, LONG* result) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  std::string call = "Move(" + MaskText(axisMask) + ", " + VectorText(target) + ", " + std::to_string(wait) + ")";
  ApplyDueFaultsNOLOCK();
  SettleNOLOCK(true);
  CountCommandNOLOCK();
  std::vector<double> targets = VectorValues(target);
  std::vector<int> axes = SelectedAxesNOLOCK(axisMask, targets.size());
  for (size_t j = 0; j < axes.size(); ++j) {
    for (const AxisSetup& setup : m_Setup.axisSetups) {
      if (setup.index == axes[j] && (targets[j] < setup.softMin || targets[j] > setup.softMax)) {
        if (result) *result = MOTIONRESULT_SOFTLIMIT;
        TraceNOLOCK(call + " refused: axis " + std::to_string(axes[j]) + " soft limit", E_FAIL, result);
        return E_FAIL;
      }
    }
  }
  // Earlier flights were settled above, so these raw values are the true starting points.
  std::vector<double> before = RawPositionsNOLOCK();
  LONG status = m_Motion->Move(axisMask, target, wait, result);
  if (status >= 0) {
    double end = StartFlightsNOLOCK(before, axes);
    if (wait) status = WaitOutcomeNOLOCK(WaitForFlightsNOLOCK(end), status, result);
  }
  TraceNOLOCK(call, status, result);
  return status;
}

// Does not settle earlier flights. Instead it freezes the selected axes where they currently are,
// so the jog starts from the visible point; the bench's manual clock then carries the jog.
LONG TimedController::Jog(SHORT axisMask, IDblVector* speeds, LONG* result) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ApplyDueFaultsNOLOCK();
  CountCommandNOLOCK();
  for (int axis : SelectedAxesNOLOCK(axisMask, 32)) FreezeNOLOCK(axis);
  LONG status = m_Motion->Jog(axisMask, speeds, result);
  TraceNOLOCK("Jog(" + MaskText(axisMask) + ", " + VectorText(speeds) + ")", status, result);
  return status;
}

// Same sequence as Move but without soft limits, and it selects every masked axis.
LONG TimedController::Home(SHORT axisMask, SHORT wait, LONG* result) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ApplyDueFaultsNOLOCK();
  SettleNOLOCK(true);
  CountCommandNOLOCK();
  std::vector<int> axes = SelectedAxesNOLOCK(axisMask, 32);
  std::vector<double> before = RawPositionsNOLOCK();
  LONG status = m_Motion->Home(axisMask, wait, result);
  if (status >= 0) {
    double end = StartFlightsNOLOCK(before, axes);
    if (wait) status = WaitOutcomeNOLOCK(WaitForFlightsNOLOCK(end), status, result);
  }
  TraceNOLOCK("Home(" + MaskText(axisMask) + ", " + std::to_string(wait) + ")", status, result);
  return status;
}

// A waiting Move holds m_Mutex, so the bits are set first. Locking and releasing m_WakeMutex
// before notifying keeps a waiter from missing the wake between its check and its wait. Once the
// lock is held, the bits are cleared and any selected axis still in flight is frozen.
LONG TimedController::Stop(SHORT axisMask) {
  // A command waiting with the lock held sees the request and halts these
  // axes; then the lock is free.
  int32_t axes = static_cast<int32_t>(axisMask);
  m_PendingStops.fetch_or(axes);
  {
    std::lock_guard<std::mutex> wake(m_WakeMutex);
  }
  m_Wake.notify_all();
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_PendingStops.fetch_and(~axes);
  ApplyDueFaultsNOLOCK();
  for (int axis : SelectedAxesNOLOCK(axisMask, 32)) FreezeNOLOCK(axis);
  LONG status = m_Motion->Stop(axisMask);
  SampleNOLOCK();
  TraceNOLOCK("Stop(" + MaskText(axisMask) + ")", status, nullptr);
  return status;
}

// Counts get_Position calls whose vector could not be built.
long TimedController::HostFailures() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_HostFailures;
}

// A failed NewVector gives E_FAIL and is counted in m_HostFailures.
LONG TimedController::get_Position(IDblVector** position) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (!position) return E_POINTER;
  ApplyDueFaultsNOLOCK();
  std::vector<double> positions = PositionsNOLOCK();
  *position = NewVector(positions);
  LONG status = *position ? S_OK : E_FAIL;
  if (!*position) ++m_HostFailures;
  std::string text = "[";
  for (size_t i = 0; i < positions.size(); ++i) text += (i ? ", " : "") + NumberText(positions[i]);
  TraceNOLOCK("get_Position() = " + text + "]", status, nullptr);
  return status;
}

LONG TimedController::get_AxisStatus(SHORT axis, LONG* status) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ApplyDueFaultsNOLOCK();
  LONG answer = m_Motion->get_AxisStatus(axis, status);
  char text[64];
  // Traces 0 when the status pointer is null.
  snprintf(text, sizeof text, "get_AxisStatus(%d) = 0x%08X", axis, status ? static_cast<unsigned>(*status) : 0u);
  TraceNOLOCK(text, answer, nullptr);
  return answer;
}

LONG TimedController::EnableAxis(SHORT axis, LONG enable) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ApplyDueFaultsNOLOCK();
  // Disabling an axis freezes its flight first, so the bench stops at the point reached.
  if (!enable) FreezeNOLOCK(axis);
  LONG status = m_Motion->EnableAxis(axis, enable);
  TraceNOLOCK("EnableAxis(" + std::to_string(axis) + ", " + std::to_string(enable) + ")", status, nullptr);
  return status;
}

LONG TimedController::Initialize() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ApplyDueFaultsNOLOCK();
  LONG status = m_Controller->Initialize();
  TraceNOLOCK("Initialize()", status, nullptr);
  return status;
}

// Freezes every flight where it stands, without settling and without checking faults.
LONG TimedController::Shutdown() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (auto& flight : std::map<int, Flight>(m_Flights)) FreezeNOLOCK(flight.first);
  LONG status = m_Controller->Shutdown();
  TraceNOLOCK("Shutdown()", status, nullptr);
  return status;
}

// Same freezing as Shutdown before the bench resets.
LONG TimedController::Reset() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (auto& flight : std::map<int, Flight>(m_Flights)) FreezeNOLOCK(flight.first);
  LONG status = m_Controller->Reset();
  TraceNOLOCK("Reset()", status, nullptr);
  return status;
}

LONG TimedController::get_State(SHORT* state) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ApplyDueFaultsNOLOCK();
  LONG status = m_Controller->get_State(state);
  TraceNOLOCK("get_State() = " + std::to_string(state ? *state : 0), status, nullptr);
  return status;
}

// The bench runs the whole routine instantly. The moves of the first setup with this name are then
// replayed in time: bench positions go back to before, and each move becomes flights from the
// positions reached so far, with the bench set to the target at once. Any stop or fault aborts the
// remaining moves with E_FAIL. A name not in the setup keeps the bench's instant result.
LONG TimedController::RunRoutine(tagREFString routine, LONG waitTime, LONG flags) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  std::string name = RefText(routine);
  std::string call = "RunRoutine(\"" + name + "\", " + std::to_string(waitTime) + ", " + std::to_string(flags) + ")";
  ApplyDueFaultsNOLOCK();
  SettleNOLOCK(true);
  CountCommandNOLOCK();
  std::vector<double> before = RawPositionsNOLOCK();
  LONG status = m_Programs->RunRoutine(routine, waitTime, flags);
  if (status >= 0) {
    // The simulated controller has run the moves at once; replay them in
    // time, one after the other, from where the axes were.
    for (const RoutineSetup& setup : m_Setup.routines) {
      if (setup.name != name) continue;
      std::vector<double> positions = before;
      for (size_t i = 0; i < before.size(); ++i) m_Bench->SetPosition(static_cast<SHORT>(i), before[i]);
      for (const RoutineMove& move : setup.moves) {
        std::vector<int> axes = SelectedAxesNOLOCK(static_cast<SHORT>(move.mask), move.target.size());
        double end = m_Now;
        for (size_t j = 0; j < axes.size(); ++j) {
          size_t i = static_cast<size_t>(axes[j]);
          if (i >= positions.size() || positions[i] == move.target[j]) continue;
          Flight flight;
          flight.profile = MotionProfile(positions[i], move.target[j], LimitsOf(axes[j]));
          flight.start = m_Now;
          m_Flights[axes[j]] = flight;
          end = std::max(end, flight.End());
          positions[i] = move.target[j];
          m_Bench->SetPosition(static_cast<SHORT>(axes[j]), move.target[j]);
        }
        if (WaitForFlightsNOLOCK(end) != WAIT_DONE) {
          status = E_FAIL;
          break;
        }
      }
      break;
    }
  }
  TraceNOLOCK(call, status, nullptr);
  return status;
}

// Neither counts a command nor checks faults.
LONG TimedController::LoadProgram(tagREFString program) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  LONG status = m_Programs->LoadProgram(program);
  TraceNOLOCK("LoadProgram(\"" + RefText(program) + "\")", status, nullptr);
  return status;
}

// Zero means no sleeping; simulated time passes instantly.
void TimedController::SetTimeScale(double scale) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_TimeScale = scale;
}

// Applying faults again after advancing covers a non-positive duration, where AdvanceNOLOCK
// returns at once.
void TimedController::Wait(double seconds) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  AdvanceNOLOCK(seconds);
  ApplyDueFaultsNOLOCK();
}

void TimedController::Settle() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  SettleNOLOCK();
}

double TimedController::Now() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Now;
}

// Returns a copy so the caller can plot while the controller keeps running.
std::vector<PositionSample> TimedController::Samples() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Samples;
}

}  // namespace mcsteps
