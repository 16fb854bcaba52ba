/*
 * Implements the recording controller. Every interface method builds a RecordedCall, with a text
 * made by the helpers below, appends it under m_Mutex and answers from the configured fields. The
 * setters and readers change and copy those fields under the same mutex. Reading the caller's
 * vectors and creating get_Position's output vector happen outside the lock. Move alone waits on
 * m_MoveChanged while holding is on; HoldMoves and Stop notify it, and WaitUntilMoveHeld waits on
 * it too.
 */
#include "RecordingController.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <stdio.h>

#include <chrono>

#include "HostComponents.h"
#include "SmartPtr.h"

std::atomic<int> CRecordingController::s_Live{0};

namespace {

// Formats the mask as four hex digits. For example 5 gives "0x0005", and -1 gives "0xFFFF" through
// the cast to uint16_t rather than a sign-extended value.
std::string MaskText(SHORT mask) {
  char text[16];
  snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(static_cast<uint16_t>(mask)));
  return text;
}

// %.15g drops trailing zeros, so 11.0 prints as "11" and 0.5 as "0.5".
std::string NumberText(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.15g", value);
  return text;
}

std::string VectorText(const RecordedCall& call) {
  // A null vector prints as null and an empty one as [].
  if (!call.hasVector) return "null";
  std::string text = "[";
  for (size_t i = 0; i < call.vector.size(); ++i) {
    if (i) text += ",";
    text += NumberText(call.vector[i]);
  }
  return text + "]";
}

std::string NarrowText(tagREFString text) {
  std::string narrow;
  // Copies m_Length characters and casts each to char, so ASCII text passes through unchanged. The
  // text need not end in a terminator.
  for (LONG i = 0; i < text.m_Length; ++i) narrow += static_cast<char>(text.m_Text[i]);
  return narrow;
}

bool Selects(SHORT mask, LONG axis) {
  // The mask is sign-extended to 32 bits before the shift, so 0x0005 selects axes 0 and 2, while a
  // negative mask such as -1 also selects axes 16 to 31. Axes outside 0 to 31 are never selected,
  // which keeps the shift in range.
  return axis >= 0 && axis < 32 && ((static_cast<uint32_t>(static_cast<int32_t>(mask)) >> axis) & 1u) != 0;
}

}  // namespace

const InterfaceMapEntry<CRecordingController>* CRecordingController::InterfaceMap() {
  static const InterfaceMapEntry<CRecordingController> kMap[] = {
      INTERFACE_ENTRY(CRecordingController, IMotionControl),
      INTERFACE_ENTRY(CRecordingController, IController),
      INTERFACE_ENTRY(CRecordingController, IProgrammableController),
      INTERFACE_MAP_END,
  };
  return kMap;
}

CRecordingController* CRecordingController::Create() { return new CRecordingController(); }

// Four entries each, matching the default axis count of 4.
CRecordingController::CRecordingController() : m_Positions(4, 0.0), m_ArrivalErrors(4, 0.0) { ++s_Live; }

CRecordingController::~CRecordingController() { --s_Live; }

void CRecordingController::SetAxisCount(SHORT count) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_AxisCount = count;
  // The vectors only grow here, so positions beyond a lowered count are kept and reappear if the
  // count rises again. A count of zero or below leaves them as they are.
  size_t size = count > 0 ? static_cast<size_t>(count) : 0;
  if (m_Positions.size() < size) m_Positions.resize(size, 0.0);
  if (m_ArrivalErrors.size() < size) m_ArrivalErrors.resize(size, 0.0);
}

void CRecordingController::SetPositions(const std::vector<double>& positions) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  for (size_t i = 0; i < positions.size(); ++i) {
    // Grows the positions to fit, so five values given with four axes store a fifth that
    // get_Position leaves out until the count reaches 5.
    if (i >= m_Positions.size()) m_Positions.resize(i + 1, 0.0);
    m_Positions[i] = positions[i];
  }
}

void CRecordingController::SetAxisStatus(SHORT axis, LONG status) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_AxisStatus[axis] = status;
}

void CRecordingController::SetAllAxisStatus(LONG status) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  // Clearing the overrides makes every axis, including those set by SetAxisStatus, answer the new
  // default.
  m_AxisStatus.clear();
  m_DefaultAxisStatus = status;
}

void CRecordingController::SetState(SHORT state) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_State = state;
}

void CRecordingController::SetStatus(const std::string& operation, LONG status) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Statuses[operation] = status;
}

void CRecordingController::SetResultWord(LONG result) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_ResultWord = result;
}

void CRecordingController::SetPositionAnswer(bool supply, LONG status) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_SupplyPosition = supply;
  m_PositionStatus = status;
}

void CRecordingController::SetMoveApplies(bool applies) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_MoveApplies = applies;
}

void CRecordingController::SetArrivalError(SHORT axis, double error) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  if (axis < 0) return;
  if (m_ArrivalErrors.size() <= static_cast<size_t>(axis)) m_ArrivalErrors.resize(axis + 1, 0.0);
  m_ArrivalErrors[axis] = error;
}

void CRecordingController::SetAnswersAxisCount(bool answers) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_AnswersAxisCount = answers;
}

void CRecordingController::HoldMoves(bool hold) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_HoldMoves = hold;
  // Wakes held Moves so they re-check their condition, and wakes any waiter in WaitUntilMoveHeld.
  m_MoveChanged.notify_all();
}

bool CRecordingController::WaitUntilMoveHeld() {
  std::unique_lock<std::mutex> guard(m_Mutex);
  // wait_for with a predicate returns the predicate's value at the end. It is true as soon as some
  // Move is waiting, and false if none is after ten seconds.
  return m_MoveChanged.wait_for(guard, std::chrono::seconds(10), [this] { return m_HeldMoves > 0; });
}

void CRecordingController::ReleaseMoves() { HoldMoves(false); }

long CRecordingController::HeldMoveThread() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_HeldMoveThread;
}

std::vector<RecordedCall> CRecordingController::Calls() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_Calls;
}

std::vector<std::string> CRecordingController::CommandTexts() {
  std::vector<std::string> texts;
  for (const RecordedCall& call : Calls()) {
    // Queries are the calls with query set: get_AxisCount, get_Position, get_AxisStatus and
    // get_State.
    if (!call.query) texts.push_back(call.text);
  }
  return texts;
}

std::vector<std::string> CRecordingController::CallTexts() {
  std::vector<std::string> texts;
  for (const RecordedCall& call : Calls()) texts.push_back(call.text);
  return texts;
}

std::vector<RecordedCall> CRecordingController::CallsOf(const std::string& operation) {
  std::vector<RecordedCall> calls;
  for (const RecordedCall& call : Calls()) {
    if (call.operation == operation) calls.push_back(call);
  }
  return calls;
}

void CRecordingController::ClearCalls() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Calls.clear();
}

std::vector<double> CRecordingController::Positions() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_Positions;
}

void CRecordingController::RecordNOLOCK(RecordedCall call) { m_Calls.push_back(std::move(call)); }

LONG CRecordingController::StatusOfNOLOCK(const std::string& operation) {
  auto found = m_Statuses.find(operation);
  return found == m_Statuses.end() ? S_OK : found->second;
}

std::vector<double> CRecordingController::EntriesOf(IDblVector* vector, bool* present) {
  std::vector<double> entries;
  *present = vector != nullptr;
  if (!vector) return entries;
  LONG count = 0;
  vector->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    double value = 0.0;
    vector->get_Item(i, &value);
    entries.push_back(value);
  }
  return entries;
}

LONG CRecordingController::get_AxisCount(SHORT* count) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  RecordedCall call;
  call.operation = "get_AxisCount";
  call.query = true;
  call.text = "get_AxisCount()";
  RecordNOLOCK(call);
  if (!count) return E_POINTER;
  // With answering off, *count keeps whatever the caller put there, while the call is still
  // recorded and its status returned.
  if (m_AnswersAxisCount) *count = m_AxisCount;
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingController::Move(SHORT axisMask, IDblVector* target, LONG wait, LONG* result) {
  RecordedCall call;
  call.operation = "Move";
  call.mask = axisMask;
  call.vector = EntriesOf(target, &call.hasVector);
  call.wait = wait;
  // The text is built before the lock, since reading the target calls into the host vector. For
  // example, mask 5, target (11, 32) and wait 1 give Move(0x0005,[11,32],1).
  call.text = "Move(" + MaskText(axisMask) + "," + VectorText(call) + "," + std::to_string(wait) + ")";

  std::unique_lock<std::mutex> guard(m_Mutex);
  RecordNOLOCK(call);
  bool stopped = false;
  if (m_HoldMoves) {
    // The count and thread id let WaitUntilMoveHeld and HeldMoveThread see this Move, and the
    // notify wakes such a waiter. stops keeps the Stop count this wait started with.
    ++m_HeldMoves;
    m_HeldMoveThread = static_cast<long>(syscall(SYS_gettid));
    m_MoveChanged.notify_all();
    unsigned stops = m_Stops;
    // The wait releases m_Mutex. A Stop whose mask shares a bit with axisMask ends the wait as
    // stopped. A Stop that shares none moves the baseline to the new count, so only later Stops
    // are compared. Turning holding off also ends the wait, with stopped false.
    m_MoveChanged.wait(guard, [&] {
      stopped = stops != m_Stops && (m_LastStopMask & axisMask) != 0;
      if (stops != m_Stops) stops = m_Stops;
      return !m_HoldMoves || stopped;
    });
    --m_HeldMoves;
  }
  // Selected axes below the axis count take the target entries in order until the entries run out.
  // With 4 axes, mask 0x0005 and target (11, 32), axis 0 becomes 11 and axis 2 becomes 32, or 32.5
  // if axis 2 has an arrival error of 0.5. A stopped Move changes no position.
  if (m_MoveApplies && !stopped) {
    size_t entry = 0;
    for (LONG axis = 0; axis < m_AxisCount && axis < 32; ++axis) {
      if (!Selects(axisMask, axis)) continue;
      if (entry >= call.vector.size()) break;
      if (m_Positions.size() <= static_cast<size_t>(axis)) m_Positions.resize(axis + 1, 0.0);
      double error = static_cast<size_t>(axis) < m_ArrivalErrors.size() ? m_ArrivalErrors[axis] : 0.0;
      m_Positions[axis] = call.vector[entry++] + error;
    }
  }
  // The result word and status are given whether the move was applied, skipped or stopped.
  if (result) *result = m_ResultWord;
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingController::Jog(SHORT axisMask, IDblVector* speeds, LONG* result) {
  RecordedCall call;
  call.operation = "Jog";
  call.mask = axisMask;
  call.vector = EntriesOf(speeds, &call.hasVector);
  call.text = "Jog(" + MaskText(axisMask) + "," + VectorText(call) + ")";
  std::lock_guard<std::mutex> guard(m_Mutex);
  RecordNOLOCK(call);
  if (result) *result = m_ResultWord;
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingController::Home(SHORT axisMask, SHORT wait, LONG* result) {
  RecordedCall call;
  call.operation = "Home";
  call.mask = axisMask;
  call.wait = wait;
  call.text = "Home(" + MaskText(axisMask) + "," + std::to_string(wait) + ")";
  std::lock_guard<std::mutex> guard(m_Mutex);
  RecordNOLOCK(call);
  if (result) *result = m_ResultWord;
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingController::Stop(SHORT axisMask) {
  RecordedCall call;
  call.operation = "Stop";
  call.mask = axisMask;
  call.text = "Stop(" + MaskText(axisMask) + ")";
  std::lock_guard<std::mutex> guard(m_Mutex);
  RecordNOLOCK(call);
  // Raising the count is what a held Move compares against, and notify_all makes each one check
  // whether this mask touches its axes.
  ++m_Stops;
  m_LastStopMask = axisMask;
  m_MoveChanged.notify_all();
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingController::get_Position(IDblVector** position) {
  std::vector<double> positions;
  bool supply;
  LONG status;
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    RecordedCall call;
    call.operation = "get_Position";
    call.query = true;
    call.text = "get_Position()";
    RecordNOLOCK(call);
    positions = m_Positions;
    // The copy is cut or padded with 0.0 to the axis count. Stored positions (1, 2, 3, 4, 5) with
    // 3 axes give (1, 2, 3); with 6 axes they give (1, 2, 3, 4, 5, 0).
    positions.resize(m_AxisCount > 0 ? m_AxisCount : 0, 0.0);
    supply = m_SupplyPosition;
    status = m_PositionStatus;
  }
  if (!position) return E_POINTER;
  *position = nullptr;
  // With supply off, *position stays null and the status from SetPositionAnswer is returned. A
  // status set by SetStatus for get_Position is not used by this method.
  if (!supply) return status;
  IDblVector* vector = BASEObject::CreateDBLVector();
  if (!vector) return E_FAIL;
  vector->put_Count(static_cast<LONG>(positions.size()));
  for (size_t i = 0; i < positions.size(); ++i) vector->put_Item(static_cast<LONG>(i), positions[i]);
  *position = vector;
  return status;
}

LONG CRecordingController::get_AxisStatus(SHORT axis, LONG* status) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  RecordedCall call;
  call.operation = "get_AxisStatus";
  call.query = true;
  call.axis = axis;
  call.text = "get_AxisStatus(" + std::to_string(axis) + ")";
  RecordNOLOCK(call);
  if (!status) return E_POINTER;
  auto found = m_AxisStatus.find(axis);
  *status = found == m_AxisStatus.end() ? m_DefaultAxisStatus : found->second;
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingController::EnableAxis(SHORT axis, LONG enable) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  RecordedCall call;
  call.operation = "EnableAxis";
  call.axis = axis;
  call.value = enable;
  call.text = "EnableAxis(" + std::to_string(axis) + "," + std::to_string(enable) + ")";
  RecordNOLOCK(call);
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingController::Initialize() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  RecordedCall call;
  call.operation = "Initialize";
  call.text = "Initialize()";
  RecordNOLOCK(call);
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingController::Shutdown() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  RecordedCall call;
  call.operation = "Shutdown";
  call.text = "Shutdown()";
  RecordNOLOCK(call);
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingController::Reset() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  RecordedCall call;
  call.operation = "Reset";
  call.text = "Reset()";
  RecordNOLOCK(call);
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingController::get_State(SHORT* state) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  RecordedCall call;
  call.operation = "get_State";
  call.query = true;
  call.text = "get_State()";
  RecordNOLOCK(call);
  if (!state) return E_POINTER;
  *state = m_State;
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingController::RunRoutine(tagREFString routine, LONG waitTime, LONG flags) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  RecordedCall call;
  call.operation = "RunRoutine";
  // The routine name is quoted in the text: routine Main, wait 100 and flags 0 give
  // RunRoutine("Main",100,0).
  call.text = "RunRoutine(\"" + NarrowText(routine) + "\"," + std::to_string(waitTime) + "," +
              std::to_string(flags) + ")";
  RecordNOLOCK(call);
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingController::LoadProgram(tagREFString program) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  RecordedCall call;
  call.operation = "LoadProgram";
  call.text = "LoadProgram(\"" + NarrowText(program) + "\")";
  RecordNOLOCK(call);
  return StatusOfNOLOCK(call.operation);
}
