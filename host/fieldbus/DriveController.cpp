/*
 * A host component that runs a set of CiA 402 drives over one Modbus TCP transport. Configure
 * parses text into a DriveControllerConfig and builds the transport and one Cia402Drive per axis
 * line; Initialize or Reset then enable every axis and set m_State to 1, which Move, Jog and Home
 * require. Every public method takes m_Mutex, and the NOLOCK helpers expect it already held.
 * WaitAxes polls the selected drives and releases the lock while it sleeps, so Stop can run
 * meanwhile; Stop bumps a per-axis counter that the wait sees and ends with DRIVE_STOPPED, and
 * m_Waiting makes Configure refuse to rebuild the drives during such a wait.
 */
#include "DriveController.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <thread>

#include "HostComponentRegistry.h"
#include "HostObjectFactory.h"

HOST_COMPONENT(L"DriveController", CDriveController);

// The length 15 is the character count of "DriveController".
template <>
tagREFString IObjectInfoImpl<CDriveController>::m_ObjectName = {15, L"DriveController"};

using namespace fieldbus;

namespace {

// 32 is also the number of axes a sign-extended SHORT mask can select in SelectedNOLOCK.
const size_t kMaxAxes = 32;

// Base 0 accepts hex and octal: "0x1F6" reads 502. Empty text and trailing characters are refused,
// and the range is checked on the long before narrowing to int.
bool ReadInt(const std::string& text, long low, long high, int* value) {
  char* end = nullptr;
  long read = strtol(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || read < low || read > high) return false;
  *value = static_cast<int>(read);
  return true;
}

// Refuses zero, negatives, NaN and infinity; "1e3" reads 1000.
bool ReadPositive(const std::string& text, double* value) {
  char* end = nullptr;
  double read = strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !isfinite(read) || read <= 0.0) return false;
  *value = read;
  return true;
}

// Copies the entries of a host vector; false for a null or unreadable one.
bool ReadVector(IDblVector* vector, std::vector<double>* values) {
  values->clear();
  if (!vector) return false;
  LONG count = 0;
  if (vector->get_Count(&count) < 0 || count < 0) return false;
  // At most 64 entries are copied and the rest ignored; one failed item read fails the whole copy.
  for (LONG j = 0; j < count && j < 64; ++j) {
    double value = 0.0;
    if (vector->get_Item(j, &value) < 0) return false;
    values->push_back(value);
  }
  return true;
}

// The caller owns the vector only on success; a vector that failed to fill is released and null is
// returned.
IDblVector* NewVector(const std::vector<double>& values) {
  IDblVector* vector = static_cast<IDblVector*>(CreateHostComponent(L"DblVector", IID_IDblVector));
  if (!vector) return nullptr;
  LONG status = vector->put_Count(static_cast<LONG>(values.size()));
  for (size_t i = 0; status >= 0 && i < values.size(); ++i) status = vector->put_Item(static_cast<LONG>(i), values[i]);
  if (status < 0) {
    vector->Release();
    return nullptr;
  }
  return vector;
}

}  // namespace

// Each line is "axis key=value…", "map object=address…" or global key=value words. The config is
// built in a local and copied out only when every line reads, so a failure leaves *config
// unchanged.
bool ReadDriveControllerConfig(const std::string& text, DriveControllerConfig* config, std::string* error) {
  DriveControllerConfig read;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    std::string word, group;
    bool first = true;
    // Each axis line starts from the DriveSetup defaults; "axis unit=3 scale=500" gives unit 3,
    // scale 500, speed 100, acceleration 1000 and homing method 35.
    DriveSetup axis;
    while (words >> word) {
      // "axis" and "map" select the group only as the first word of a line; elsewhere they are
      // words without '=' and fail.
      if (first && (word == "axis" || word == "map")) {
        group = word;
        first = false;
        continue;
      }
      first = false;
      size_t equals = word.find('=');
      std::string key = word.substr(0, equals), value = equals == std::string::npos ? "" : word.substr(equals + 1);
      // A word without '=' fails in every group.
      bool ok = equals != std::string::npos;
      if (!ok) {
      } else if (group == "map") {
        uint16_t object = RegisterMap::Parse(key);
        int address = 0;
        // Parse returns 0 for an unknown object name, which fails the word.
        ok = object && ReadInt(value, 0, 65534, &address) && read.map.Place(object, address);
      } else if (group == "axis") {
        if (key == "unit") ok = ReadInt(value, 0, 255, &axis.unit);
        else if (key == "scale") ok = ReadPositive(value, &axis.scale);
        else if (key == "speed") ok = ReadPositive(value, &axis.speed);
        else if (key == "acceleration") ok = ReadPositive(value, &axis.acceleration);
        else if (key == "homing-method") ok = ReadInt(value, -128, 127, &axis.homingMethod);
        else ok = false;
      } else if (key == "address") {
        read.address = value;
        ok = !value.empty();
      } else if (key == "port") {
        ok = ReadInt(value, 1, 65535, &read.port);
      } else if (key == "timeout") {
        ok = ReadInt(value, 1, 600000, &read.timing.responseMs);
      } else if (key == "motion-timeout") {
        ok = ReadInt(value, 1, 3600000, &read.timing.motionMs);
      } else if (key == "poll") {
        ok = ReadInt(value, 1, 1000, &read.timing.pollMs);
      } else if (key == "word-order") {
        ok = value == "high-first" || value == "low-first";
        read.map.SetOrder(value == "low-first" ? WordOrder::kLowFirst : WordOrder::kHighFirst);
      } else {
        ok = false;
      }
      if (!ok) {
        *error = "line " + std::to_string(number) + ": \"" + word + "\" does not read";
        return false;
      }
    }
    // A bare "axis" line still adds an axis with defaults.
    if (group == "axis") {
      if (read.axes.size() >= kMaxAxes) {
        *error = "line " + std::to_string(number) + ": more than 32 axes";
        return false;
      }
      read.axes.push_back(axis);
    }
  }
  *config = read;
  return true;
}

const InterfaceMapEntry<CDriveController>* CDriveController::InterfaceMap() {
  static const InterfaceMapEntry<CDriveController> kMap[] = {
      INTERFACE_ENTRY(CDriveController, IMotionControl),
      INTERFACE_ENTRY(CDriveController, IController),
      INTERFACE_ENTRY(CDriveController, IObjectInfo),
      INTERFACE_ENTRY(CDriveController, IDriveControllerSetup),
      INTERFACE_MAP_END,
  };
  return kMap;
}

CDriveController::CDriveController() : m_Start(std::chrono::steady_clock::now()) {}

CDriveController::~CDriveController() = default;

std::vector<int> CDriveController::SelectedNOLOCK(SHORT mask) const {
  std::vector<int> axes;
  // The SHORT is sign-extended, so bits 16–31 copy bit 15: 0x0005 selects axes 0 and 2, while -1
  // or 0x8001 also select axes 15 to 31 where they exist.
  int32_t wide = mask;  // sign-extended: -1 selects every axis
  for (size_t i = 0; i < m_Drives.size() && i < 32; ++i)
    if (wide & (static_cast<int32_t>(1) << i)) axes.push_back(static_cast<int>(i));
  return axes;
}

// *resultWord receives every result, success included; only a negative result rewrites
// m_LastError. An axis index not below the drive count adds no drive detail.
LONG CDriveController::OutcomeNOLOCK(int32_t result, size_t axis, LONG* resultWord) {
  if (resultWord) *resultWord = result;
  if (result >= 0) return S_OK;
  std::string detail = axis < m_Drives.size() ? m_Drives[axis]->LastError() : std::string();
  m_LastError = "axis " + std::to_string(axis) + ": " + DriveResultText(result) + (detail.empty() ? "" : " (" + detail + ")");
  return E_FAIL;
}

LONG CDriveController::get_AxisCount(SHORT* count) {
  if (!count) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  *count = static_cast<SHORT>(m_Drives.size());
  return S_OK;
}

// The vector is read before the lock is taken. An unreadable vector gives result -4 and E_FAIL, or
// E_POINTER when it is null.
LONG CDriveController::Move(SHORT axisMask, IDblVector* target, LONG wait, LONG* result) {
  std::vector<double> targets;
  bool readable = ReadVector(target, &targets);
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (!readable) {
    if (result) *result = -4;
    m_LastError = "Move: no target vector";
    return target ? E_FAIL : E_POINTER;
  }
  if (m_State != 1) {
    m_LastError = "Move: the controller is not initialised";
    return OutcomeNOLOCK(DRIVE_NOTREADY, m_Drives.size(), result);
  }
  std::vector<int> axes = SelectedNOLOCK(axisMask);
  // Targets pair with selected axes in order, not by axis number: mask 0b101 with {10, 20} moves
  // axis 0 to 10 and axis 2 to 20. Extra selected axes without a target are dropped.
  if (axes.size() > targets.size()) axes.resize(targets.size());
  for (size_t j = 0; j < axes.size(); ++j) {
    int32_t outcome = m_Drives[static_cast<size_t>(axes[j])]->StartMove(targets[j], false);
    // Stops at the first failing axis; axes already started keep their new target.
    if (outcome < 0) return OutcomeNOLOCK(outcome, static_cast<size_t>(axes[j]), result);
  }
  // The lock is handed over so WaitAxes can release it between polls.
  if (wait) return WaitAxes(lock, axes, false, result);
  return OutcomeNOLOCK(DRIVE_DONE, 0, result);
}

LONG CDriveController::Jog(SHORT axisMask, IDblVector* speeds, LONG* result) {
  std::vector<double> values;
  bool readable = ReadVector(speeds, &values);
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (!readable) {
    if (result) *result = -4;
    m_LastError = "Jog: no speed vector";
    return speeds ? E_FAIL : E_POINTER;
  }
  if (m_State != 1) {
    m_LastError = "Jog: the controller is not initialised";
    return OutcomeNOLOCK(DRIVE_NOTREADY, m_Drives.size(), result);
  }
  std::vector<int> axes = SelectedNOLOCK(axisMask);
  if (axes.size() > values.size()) axes.resize(values.size());
  for (size_t j = 0; j < axes.size(); ++j) {
    int32_t outcome = m_Drives[static_cast<size_t>(axes[j])]->Jog(values[j]);
    if (outcome < 0) return OutcomeNOLOCK(outcome, static_cast<size_t>(axes[j]), result);
  }
  return OutcomeNOLOCK(DRIVE_DONE, 0, result);
}

LONG CDriveController::Home(SHORT axisMask, SHORT wait, LONG* result) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (m_State != 1) {
    m_LastError = "Home: the controller is not initialised";
    return OutcomeNOLOCK(DRIVE_NOTREADY, m_Drives.size(), result);
  }
  std::vector<int> axes = SelectedNOLOCK(axisMask);
  for (int axis : axes) {
    // Every selected axis starts homing before any is waited for.
    int32_t outcome = m_Drives[static_cast<size_t>(axis)]->StartHoming();
    if (outcome < 0) return OutcomeNOLOCK(outcome, static_cast<size_t>(axis), result);
  }
  if (wait) return WaitAxes(lock, axes, true, result);
  return OutcomeNOLOCK(DRIVE_DONE, 0, result);
}

LONG CDriveController::Stop(SHORT axisMask) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  LONG status = S_OK;
  // Every selected axis is asked to halt, even after one fails.
  for (int axis : SelectedNOLOCK(axisMask)) {
    // The counter goes up before the halt, so a wait on this axis ends with DRIVE_STOPPED even
    // when the halt itself fails.
    ++m_Stops[static_cast<size_t>(axis)];
    int32_t outcome = m_Drives[static_cast<size_t>(axis)]->Halt();
    if (outcome < 0) status = OutcomeNOLOCK(outcome, static_cast<size_t>(axis), nullptr);
  }
  return status;
}

LONG CDriveController::get_Position(IDblVector** position) {
  if (!position) return E_POINTER;
  *position = nullptr;
  std::vector<double> values;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (size_t axis = 0; axis < m_Drives.size(); ++axis) {
      double value = 0.0;
      int32_t outcome = m_Drives[axis]->ReadPosition(&value);
      // The first failing axis ends the call with *position still null.
      if (outcome < 0) return OutcomeNOLOCK(outcome, axis, nullptr);
      values.push_back(value);
    }
  }
  *position = NewVector(values);
  return *position ? S_OK : E_FAIL;
}

LONG CDriveController::get_AxisStatus(SHORT axis, LONG* status) {
  if (!status) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (axis < 0 || static_cast<size_t>(axis) >= m_Drives.size()) return E_INVALIDARG;
  Cia402Drive& drive = *m_Drives[static_cast<size_t>(axis)];
  uint16_t sw = 0;
  int32_t outcome = drive.ReadStatusword(&sw);
  if (outcome < 0) return OutcomeNOLOCK(outcome, static_cast<size_t>(axis), nullptr);
  // Bit 0x1 operation enabled, 0x2 homed, 0x4 moving (enabled and target not reached), sign bit
  // fault. Example: statusword 0x0237 on an unhomed axis gives 0x5.
  LONG word = 0;
  DriveState state = StateOf(sw);
  if (state == DriveState::kOperationEnabled) word |= 0x1;
  if (drive.Homed()) word |= 0x2;
  if (state == DriveState::kOperationEnabled && !(sw & SW_TARGETREACHED)) word |= 0x4;
  if (state == DriveState::kFault || state == DriveState::kFaultReactionActive)
    word |= static_cast<LONG>(0x80000000u);
  *status = word;
  return S_OK;
}

LONG CDriveController::EnableAxis(SHORT axis, LONG enable) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (axis < 0 || static_cast<size_t>(axis) >= m_Drives.size() || (enable != 0 && enable != 1)) return E_INVALIDARG;
  Cia402Drive& drive = *m_Drives[static_cast<size_t>(axis)];
  // Disabling brakes with a quick stop when the drive is enabled, then
  // takes the power off (switch on disabled).
  int32_t outcome = DRIVE_DONE;
  if (enable) {
    // Enable(false) refuses an axis in fault instead of resetting it.
    outcome = drive.Enable(false);
  } else {
    uint16_t sw = 0;
    outcome = drive.ReadStatusword(&sw);
    if (outcome == DRIVE_DONE && StateOf(sw) == DriveState::kOperationEnabled) outcome = drive.QuickStop();
    // LastStatusword is the one read while confirming the quick stop, or the first read when none
    // was sent; a fault there skips the voltage step.
    if (outcome == DRIVE_DONE && StateOf(drive.LastStatusword()) != DriveState::kFault) outcome = drive.DisableVoltage();
  }
  return OutcomeNOLOCK(outcome, static_cast<size_t>(axis), nullptr);
}

// Polls all selected axes each round until every one has ended, one fails, one is stopped, or
// motionMs passes for the whole group; ended axes are not polled again.
LONG CDriveController::WaitAxes(std::unique_lock<std::mutex>& lock, const std::vector<int>& axes, bool homing,
                                LONG* result) {
  std::vector<uint64_t> stopsBefore;
  // Snapshot of the stop counters, so a later Stop on any waited axis is seen as a change.
  for (int axis : axes) stopsBefore.push_back(m_Stops[static_cast<size_t>(axis)]);
  std::vector<bool> ended(axes.size(), false);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_Config.timing.motionMs);
  ++m_Waiting;
  LONG status = S_OK;
  for (;;) {
    bool all = true;
    int32_t outcome = DRIVE_DONE;
    size_t failed = 0;
    for (size_t j = 0; j < axes.size() && outcome == DRIVE_DONE; ++j) {
      if (m_Stops[static_cast<size_t>(axes[j])] != stopsBefore[j]) {
        outcome = DRIVE_STOPPED;
        failed = static_cast<size_t>(axes[j]);
        break;
      }
      if (ended[j]) continue;
      bool done = false;
      Cia402Drive& drive = *m_Drives[static_cast<size_t>(axes[j])];
      outcome = homing ? drive.PollHomed(&done) : drive.PollArrived(&done);
      failed = static_cast<size_t>(axes[j]);
      ended[j] = done;
      all = all && done;
    }
    // With no selected axes the first round already has all true and returns success.
    if (outcome != DRIVE_DONE || all) {
      status = OutcomeNOLOCK(outcome, outcome == DRIVE_DONE ? 0 : failed, result);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      status = OutcomeNOLOCK(DRIVE_MOTIONTIMEOUT, failed, result);
      // Replaces the message with one naming the timeout; failed is the last axis polled.
      m_LastError = "axis " + std::to_string(failed) + ": " + DriveResultText(DRIVE_MOTIONTIMEOUT) + " (" +
                    std::to_string(m_Config.timing.motionMs) + " ms)";
      break;
    }
    // The lock is released only while sleeping, so Stop, position reads and status calls can run
    // during a long wait.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(m_Config.timing.pollMs));
    lock.lock();
  }
  --m_Waiting;
  return status;
}

LONG CDriveController::EnableAllNOLOCK(bool resetFault) {
  // The controller counts as initialised only after every axis enabled; the first failing axis
  // leaves it at 0.
  m_State = 0;
  for (size_t axis = 0; axis < m_Drives.size(); ++axis) {
    int32_t outcome = m_Drives[axis]->Enable(resetFault);
    if (outcome < 0) return OutcomeNOLOCK(outcome, axis, nullptr);
  }
  m_State = 1;
  m_LastError.clear();
  return S_OK;
}

LONG CDriveController::Initialize() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return EnableAllNOLOCK(false);
}

// Every axis is shut down even after a failure; the message of the last failing axis remains.
LONG CDriveController::Shutdown() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_State = 0;
  LONG status = S_OK;
  for (size_t axis = 0; axis < m_Drives.size(); ++axis) {
    int32_t outcome = m_Drives[axis]->Shutdown();
    if (outcome < 0) status = OutcomeNOLOCK(outcome, axis, nullptr);
  }
  return status;
}

LONG CDriveController::Reset() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return EnableAllNOLOCK(true);
}

LONG CDriveController::get_State(SHORT* state) {
  if (!state) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  *state = m_State;
  return S_OK;
}

LONG CDriveController::Configure(tagREFString text) {
  // A negative length, or a null text with a positive length, is refused.
  if (text.m_Length < 0 || (text.m_Length > 0 && !text.m_Text)) return E_INVALIDARG;
  std::string narrow;
  for (LONG i = 0; i < text.m_Length; ++i) {
    wchar_t c = text.m_Text[i];
    // Characters outside ASCII become '?', so they can only appear in a failing word.
    narrow += (c >= 0 && c < 128) ? static_cast<char>(c) : '?';
  }
  DriveControllerConfig config;
  std::string error;
  std::lock_guard<std::mutex> lock(m_Mutex);
  // WaitAxes keeps indexing m_Drives and m_Stops across its unlocked sleeps, so the drives are not
  // rebuilt during a wait.
  if (m_Waiting > 0) {
    m_LastError = "a motion is being waited for";
    return E_FAIL;
  }
  if (!ReadDriveControllerConfig(narrow, &config, &error)) {
    m_LastError = error;
    return E_INVALIDARG;
  }
  m_Config = config;
  // The old drives go before the transport they point to is replaced.
  m_Drives.clear();
  m_Transport.reset(new ModbusTcpTransport(m_Config.address, m_Config.port, m_Config.timing.responseMs));
  // Trace timestamps count from this configuration.
  m_Start = std::chrono::steady_clock::now();
  ApplyTraceNOLOCK();
  for (const DriveSetup& setup : m_Config.axes)
    m_Drives.emplace_back(new Cia402Drive(m_Transport.get(), &m_Config.map, setup, m_Config.timing));
  // One stop counter per drive, matching the indexes WaitAxes and Stop use.
  m_Stops.assign(m_Drives.size(), 0);
  // A new configuration needs Initialize or Reset before motion.
  m_State = 0;
  m_LastError.clear();
  return S_OK;
}

LONG CDriveController::get_LastError(IString** text) {
  if (!text) return E_POINTER;
  std::wstring wide;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Bytes are widened one by one, which keeps ASCII text as it is.
    wide.assign(m_LastError.begin(), m_LastError.end());
  }
  *text = CreateHostString(tagREFString{static_cast<LONG>(wide.size()), wide.c_str()});
  return *text ? S_OK : E_FAIL;
}

LONG CDriveController::SetTrace(LONG on) {
  // Only 0 and 1 are accepted.
  if (on != 0 && on != 1) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Trace = on == 1;
  ApplyTraceNOLOCK();
  return S_OK;
}

// Called after every new transport and every trace switch, so the transport always follows
// m_Trace.
void CDriveController::ApplyTraceNOLOCK() {
  if (!m_Transport) return;
  if (!m_Trace) {
    m_Transport->SetTrace(nullptr);
    return;
  }
  // The start time is captured by value; Configure calls this again after resetting m_Start.
  std::chrono::steady_clock::time_point start = m_Start;
  m_Transport->SetTrace([start](const std::string& line) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Seconds since configuration with millisecond precision, e.g. "   1.234s modbus …"; the flush
    // makes each line show at once.
    printf("    %8.3fs modbus %s\n", seconds, line.c_str());
    fflush(stdout);
  });
}
