/*
 * Implements the simulated motion controller as a locked shell over SimulatedMachine. Each command
 * first builds its log text, reading any vector argument beforehand. It then takes the one mutex,
 * appends the entry to the call log and drives the machine at the clock's current time. Host
 * vectors and strings are read or created outside the lock. Routines replay stored moves in order,
 * and the test-bench methods set machine state, the clock and the log directly.
 */
#include "SimulatedController.h"

#include <math.h>

#include <vector>

#include "DblVectorAccess.h"
#include "HostComponentRegistry.h"
#include "HostObjectFactory.h"

HOST_COMPONENT(L"SimulatedController", CSimulatedController);

template <>
tagREFString IObjectInfoImpl<CSimulatedController>::m_ObjectName = {19, L"SimulatedController"};

namespace {

// Entries read from a target or speed vector: enough for every axis, and a
// readable log entry.
const size_t kVectorReadLimit = 64;

// The text of a borrowed view; false for a malformed one.
bool CopyText(tagREFString text, std::wstring* out) {
  // A negative length, or a positive length with a null pointer, is malformed. A zero length with
  // a null pointer counts as empty text.
  if (text.m_Length < 0 || (text.m_Length > 0 && !text.m_Text)) return false;
  out->assign(text.m_Text ? text.m_Text : L"", static_cast<size_t>(text.m_Length));
  return true;
}

// Log text for a vector argument. It tells a null vector and an unreadable one apart from a
// readable vector's values, so a failed call still logs what it was given.
std::wstring VectorArgumentText(IDblVector* vector, LONG readStatus, const std::vector<double>& values,
                                bool truncated) {
  if (!vector) return L"null";
  if (readStatus < 0) return L"unreadable";
  return VectorText(values, truncated);
}

IString* NewString(const std::wstring& text) {
  return CreateHostString(tagREFString{static_cast<LONG>(text.size()), text.c_str()});
}

}  // namespace

const InterfaceMapEntry<CSimulatedController>* CSimulatedController::InterfaceMap() {
  static const InterfaceMapEntry<CSimulatedController> kMap[] = {
      INTERFACE_ENTRY(CSimulatedController, IMotionControl),
      INTERFACE_ENTRY(CSimulatedController, IController),
      INTERFACE_ENTRY(CSimulatedController, IProgrammableController),
      INTERFACE_ENTRY(CSimulatedController, IObjectInfo),
      INTERFACE_ENTRY(CSimulatedController, ISimulatedController),
      INTERFACE_MAP_END,
  };
  return kMap;
}

// m_ProgramLoaded starts false, so GetLoadedProgram reports S_FALSE until a LoadProgram call
// succeeds.
CSimulatedController::CSimulatedController()
    : m_Machine(SIMULATEDCONTROLLER_DEFAULTAXES),
      m_Log(static_cast<size_t>(SIMULATEDCONTROLLER_LOGLIMIT)),
      m_ProgramLoaded(false) {}

// Only MOTIONRESULT_DONE becomes S_OK; every other code becomes E_FAIL. The raw code goes to
// *result, which may be null and is then skipped.
LONG CSimulatedController::Outcome(LONG motionResult, LONG* result) {
  if (result) *result = motionResult;
  return motionResult == MOTIONRESULT_DONE ? S_OK : E_FAIL;
}

// IMotionControl ------------------------------------------------------------

LONG CSimulatedController::get_AxisCount(SHORT* count) {
  if (!count) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  *count = static_cast<SHORT>(m_Machine.AxisCount());
  return S_OK;
}

LONG CSimulatedController::Move(SHORT axisMask, IDblVector* target, LONG wait, LONG* result) {
  std::vector<double> targets;
  bool truncated = false;
  // Read before the lock. If the read fails, the call is still logged, *result gets
  // MOTIONRESULT_BADVECTOR and the read's own status is returned rather than E_FAIL.
  LONG readStatus = ReadDblVector(target, kVectorReadLimit, &targets, &truncated);
  std::wstring entry = L"Move(" + MaskText(axisMask) + L", " +
                       VectorArgumentText(target, readStatus, targets, truncated) + L", " +
                       std::to_wstring(wait) + L")";
  std::lock_guard<std::mutex> lock(m_Mutex);
  // The entry is added before any check, so refused and failing calls appear in the call log and
  // in GetCallCount too.
  m_Log.Add(std::move(entry));
  if (readStatus < 0) {
    Outcome(MOTIONRESULT_BADVECTOR, result);
    return readStatus;
  }
  // Waiting or not, the move is complete when Move returns.
  return Outcome(m_Machine.Move(axisMask, targets, m_Clock.Now()), result);
}

// Same pattern as Move, but the values become per-axis jog speeds starting at the clock's current
// time.
LONG CSimulatedController::Jog(SHORT axisMask, IDblVector* speeds, LONG* result) {
  std::vector<double> values;
  bool truncated = false;
  LONG readStatus = ReadDblVector(speeds, kVectorReadLimit, &values, &truncated);
  std::wstring entry = L"Jog(" + MaskText(axisMask) + L", " +
                       VectorArgumentText(speeds, readStatus, values, truncated) + L")";
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Log.Add(std::move(entry));
  if (readStatus < 0) {
    Outcome(MOTIONRESULT_BADVECTOR, result);
    return readStatus;
  }
  return Outcome(m_Machine.Jog(axisMask, values, m_Clock.Now()), result);
}

// Home takes no vector, so it goes straight to the machine after logging; wait appears only in the
// log text.
LONG CSimulatedController::Home(SHORT axisMask, SHORT wait, LONG* result) {
  std::wstring entry = L"Home(" + MaskText(axisMask) + L", " + std::to_wstring(wait) + L")";
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Log.Add(std::move(entry));
  return Outcome(m_Machine.Home(axisMask, m_Clock.Now()), result);
}

// Stop is always carried out and always returns S_OK, whatever the mask.
LONG CSimulatedController::Stop(SHORT axisMask) {
  std::wstring entry = L"Stop(" + MaskText(axisMask) + L")";
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Log.Add(std::move(entry));
  m_Machine.Stop(axisMask, m_Clock.Now());
  return S_OK;
}

LONG CSimulatedController::get_Position(IDblVector** position) {
  if (!position) return E_POINTER;
  *position = nullptr;
  std::vector<double> positions;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // All axes are sampled under the lock at one clock time so they agree. The host vector is
    // created after the lock is released.
    positions = m_Machine.PositionsAt(m_Clock.Now());
  }
  *position = NewDblVector(positions);
  return *position ? S_OK : E_FAIL;
}

LONG CSimulatedController::get_AxisStatus(SHORT axis, LONG* status) {
  if (!status) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  // The axis is checked under the lock because SetAxisCount can change the count from another
  // thread.
  if (!m_Machine.HasAxis(axis)) return E_INVALIDARG;
  *status = m_Machine.StatusWord(axis);
  return S_OK;
}

LONG CSimulatedController::EnableAxis(SHORT axis, LONG enable) {
  std::wstring entry = L"EnableAxis(" + std::to_wstring(axis) + L", " + std::to_wstring(enable) + L")";
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Log.Add(std::move(entry));
  // Validation comes after logging, so an invalid axis or enable value is still recorded.
  if (!m_Machine.HasAxis(axis) || (enable != 0 && enable != 1)) return E_INVALIDARG;
  m_Machine.Enable(axis, enable == 1, m_Clock.Now());
  return S_OK;
}

// IController ---------------------------------------------------------------

LONG CSimulatedController::Initialize() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Log.Add(L"Initialize()");
  // Only sets the machine state; no fault is cleared and no motion is stopped.
  m_Machine.Initialize();
  return S_OK;
}

LONG CSimulatedController::Shutdown() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Log.Add(L"Shutdown()");
  m_Machine.Shutdown(m_Clock.Now());
  return S_OK;
}

LONG CSimulatedController::Reset() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Log.Add(L"Reset()");
  m_Machine.Reset(m_Clock.Now());
  return S_OK;
}

LONG CSimulatedController::get_State(SHORT* state) {
  if (!state) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  *state = m_Machine.State();
  return S_OK;
}

// IProgrammableController ---------------------------------------------------

LONG CSimulatedController::RunRoutine(tagREFString routine, LONG waitTime, LONG flags) {
  std::wstring name;
  // If the view is malformed, name stays empty: the call is logged with empty quotes and then
  // refused.
  bool wellFormed = CopyText(routine, &name);
  std::wstring entry = L"RunRoutine(" + QuotedText(name) + L", " + std::to_wstring(waitTime) + L", " +
                       std::to_wstring(flags) + L")";
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Log.Add(std::move(entry));
  if (!wellFormed) return E_INVALIDARG;
  // Find gives null for an unknown routine. The returned pointer is used only while the lock is
  // held, so no concurrent change to the routines can invalidate it.
  const std::vector<RoutineMove>* moves = m_Routines.Find(name);
  if (!moves) return E_FAIL;
  for (const RoutineMove& move : *moves) {
    // Every move of the routine uses the current clock time. The machine's own refusal code is not
    // passed on; the caller sees only E_FAIL.
    if (m_Machine.Move(move.axisMask, move.targets, m_Clock.Now()) != MOTIONRESULT_DONE) return E_FAIL;
  }
  return S_OK;
}

LONG CSimulatedController::LoadProgram(tagREFString program) {
  std::wstring name;
  bool wellFormed = CopyText(program, &name);
  std::wstring entry = L"LoadProgram(" + QuotedText(name) + L")";
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Log.Add(std::move(entry));
  if (!wellFormed) return E_INVALIDARG;
  // swap moves the copied name in without another copy; the previous name ends up in the local and
  // is dropped.
  m_LoadedProgram.swap(name);
  m_ProgramLoaded = true;
  return S_OK;
}

// ISimulatedController ------------------------------------------------------

LONG CSimulatedController::SetAxisCount(SHORT count) {
  // Zero axes is allowed. The range is checked before locking, so a refused count changes nothing.
  if (count < 0 || count > SIMULATEDCONTROLLER_MAXAXES) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Machine.SetAxisCount(count);
  return S_OK;
}

LONG CSimulatedController::SetPosition(SHORT axis, double position) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (!m_Machine.HasAxis(axis)) return E_INVALIDARG;
  m_Machine.PlaceAt(axis, position, m_Clock.Now());
  return S_OK;
}

LONG CSimulatedController::SetAxisStatus(SHORT axis, LONG status) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (!m_Machine.HasAxis(axis)) return E_INVALIDARG;
  m_Machine.SetStatusWord(axis, status, m_Clock.Now());
  return S_OK;
}

LONG CSimulatedController::SetState(SHORT state) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Machine.SetState(state, m_Clock.Now());
  return S_OK;
}

LONG CSimulatedController::DefineRoutine(tagREFString name, SHORT axisMask, IDblVector* target) {
  std::wstring routine;
  // The name is validated first. An unreadable target then returns its read status, and nothing is
  // stored.
  if (!CopyText(name, &routine)) return E_INVALIDARG;
  RoutineMove move = {axisMask, {}};
  bool truncated = false;
  // Targets are capped at SIMULATEDCONTROLLER_MAXAXES entries, not at the kVectorReadLimit used by
  // Move and Jog.
  LONG status = ReadDblVector(target, static_cast<size_t>(SIMULATEDCONTROLLER_MAXAXES), &move.targets, &truncated);
  if (status < 0) return status;
  std::lock_guard<std::mutex> lock(m_Mutex);
  // Each call stores one move under the name; RunRoutine later runs the moves found for that name
  // in order.
  m_Routines.Append(routine, move);
  return S_OK;
}

LONG CSimulatedController::ClearRoutines() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Routines.Clear();
  return S_OK;
}

LONG CSimulatedController::GetLoadedProgram(IString** program) {
  if (!program) return E_POINTER;
  std::wstring name;
  bool loaded;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    name = m_LoadedProgram;
    // Name and flag are copied together under the lock so they match.
    loaded = m_ProgramLoaded;
  }
  *program = NewString(name);
  if (!*program) return E_FAIL;
  // When nothing has been loaded the string is still created (empty) and handed out, but the
  // status is S_FALSE instead of S_OK.
  return loaded ? S_OK : S_FALSE;
}

LONG CSimulatedController::GetJogSpeed(SHORT axis, double* speed) {
  if (!speed) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (!m_Machine.HasAxis(axis)) return E_INVALIDARG;
  *speed = m_Machine.JogSpeed(axis);
  return S_OK;
}

LONG CSimulatedController::GetCallCount(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  *count = static_cast<LONG>(m_Log.Count());
  return S_OK;
}

LONG CSimulatedController::GetCall(LONG index, IString** entry) {
  if (!entry) return E_POINTER;
  *entry = nullptr;
  std::wstring text;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Checked under the same lock as the read, so a concurrent ClearCalls cannot make the index
    // stale between check and read.
    if (index < 0 || static_cast<size_t>(index) >= m_Log.Count()) return E_INVALIDARG;
    text = m_Log.At(static_cast<size_t>(index));
  }
  *entry = NewString(text);
  return *entry ? S_OK : E_FAIL;
}

LONG CSimulatedController::ClearCalls() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Log.Clear();
  return S_OK;
}

LONG CSimulatedController::SetTimeScale(double scale) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  // SetScale decides which scales are valid; a refused value gives E_INVALIDARG.
  return m_Clock.SetScale(scale) ? S_OK : E_INVALIDARG;
}

LONG CSimulatedController::UseManualClock(LONG manual) {
  // Only 0 or 1; any other value is refused before locking.
  if (manual != 0 && manual != 1) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Clock.UseManual(manual == 1);
  return S_OK;
}

LONG CSimulatedController::AdvanceClock(double seconds) {
  // isfinite refuses NaN and infinities, and a negative step is refused too. Advance can still
  // refuse a valid step, which gives E_FAIL.
  if (!isfinite(seconds) || seconds < 0.0) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Clock.Advance(seconds) ? S_OK : E_FAIL;
}
