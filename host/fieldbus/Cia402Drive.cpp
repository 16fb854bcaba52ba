/*
 * Drives one CiA 402 servo through register reads and writes. Each public operation sends
 * controlword commands through Command, then confirms them by polling the statusword in WaitFor
 * until a bit pattern, a fault or a deadline. Register access runs Write16/Read16/Write32/Read32 →
 * RegisterMap for the address and word order → RegisterTransport, and BusResult turns a transport
 * fault into a DRIVE_* code with m_Error text. The object caches the last controlword written, the
 * last statusword read, the confirmed mode and the homing flags. Halt, StartMove, SetMode and
 * Homed depend on those caches, so controlwords go through Command and statusword reads through
 * ReadStatusword.
 */
#include "Cia402Drive.h"

#include <math.h>
#include <stdio.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace fieldbus {

namespace {

// Deadlines use the steady clock, so a change of the wall clock cannot stretch or cut a wait.
typedef std::chrono::steady_clock Clock;

// Four upper-case hex digits: 0x0637 gives "0x0637". The six characters and the terminator fit the
// 8-byte buffer.
std::string Hex16(uint16_t value) {
  char text[8];
  snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

// Any value not listed, including a positive one, falls to "motion refused".
const char* DriveResultText(int32_t result) {
  switch (result) {
    case DRIVE_DONE: return "done";
    case DRIVE_NOTREADY: return "the controller is not initialised";
    case DRIVE_DISABLED: return "the drive is not enabled";
    case DRIVE_STOPPED: return "the motion was stopped";
    case DRIVE_NOCONNECTION: return "no connection to the drive";
    case DRIVE_TIMEOUT: return "the drive did not answer in time";
    case DRIVE_EXCEPTION: return "the drive answered with a Modbus exception";
    case DRIVE_IO: return "the connection to the drive broke";
    case DRIVE_FAULT: return "the drive reports a fault";
    case DRIVE_NOTRANSITION: return "the drive did not change state in time";
    case DRIVE_HOMINGERROR: return "the drive reports a homing error";
    case DRIVE_MOTIONTIMEOUT: return "the motion did not end in time";
    case DRIVE_BADVALUE: return "a value is out of the drive's range";
    default: return "motion refused";
  }
}

// 0x4F masks ready, switched on, operation enabled, fault and switch on disabled; 0x6F also masks
// the quick stop bit (0x20), which tells apart states that the smaller mask cannot. Checks run top
// to bottom. Example: 0x0637 & 0x4F = 0x07 matches neither of the first two, and 0x0637 & 0x6F =
// 0x27 gives operation enabled. An unmatched pattern is reported as not ready.
DriveState StateOf(uint16_t sw) {
  if ((sw & 0x4F) == 0x00) return DriveState::kNotReady;
  if ((sw & 0x4F) == 0x40) return DriveState::kSwitchOnDisabled;
  if ((sw & 0x6F) == 0x21) return DriveState::kReadyToSwitchOn;
  if ((sw & 0x6F) == 0x23) return DriveState::kSwitchedOn;
  if ((sw & 0x6F) == 0x27) return DriveState::kOperationEnabled;
  if ((sw & 0x6F) == 0x07) return DriveState::kQuickStopActive;
  if ((sw & 0x4F) == 0x0F) return DriveState::kFaultReactionActive;
  if ((sw & 0x4F) == 0x08) return DriveState::kFault;
  return DriveState::kNotReady;
}

const char* StateName(DriveState state) {
  switch (state) {
    case DriveState::kNotReady: return "not ready to switch on";
    case DriveState::kSwitchOnDisabled: return "switch on disabled";
    case DriveState::kReadyToSwitchOn: return "ready to switch on";
    case DriveState::kSwitchedOn: return "switched on";
    case DriveState::kOperationEnabled: return "operation enabled";
    case DriveState::kQuickStopActive: return "quick stop active";
    case DriveState::kFaultReactionActive: return "fault reaction active";
    case DriveState::kFault: return "fault";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

Cia402Drive::Cia402Drive(RegisterTransport* transport, const RegisterMap* map, const DriveSetup& setup,
                         const DriveTiming& timing)
    : m_Transport(transport), m_Map(map), m_Setup(setup), m_Timing(timing) {}

// m_Error is written only on failure, so a success leaves the previous text in place. Connect,
// timeout and exception map to their own codes; every other fault becomes DRIVE_IO.
int32_t Cia402Drive::BusResult(BusFault fault, uint16_t object) {
  if (fault == BusFault::kNone) return DRIVE_DONE;
  m_Error = "unit " + std::to_string(m_Setup.unit) + ", " + RegisterMap::Name(object) + ": " + m_Transport->LastError();
  switch (fault) {
    case BusFault::kConnect: return DRIVE_NOCONNECTION;
    case BusFault::kTimeout: return DRIVE_TIMEOUT;
    case BusFault::kException: return DRIVE_EXCEPTION;
    default: return DRIVE_IO;
  }
}

int32_t Cia402Drive::Write16(uint16_t object, uint16_t value) {
  int address = m_Map->Address(object);
  return BusResult(m_Transport->WriteRegisters(m_Setup.unit, address, 1, &value), object);
}

// Split orders the two 16-bit words by the map's word order, so the same 32-bit value goes out
// high-first or low-first as configured.
int32_t Cia402Drive::Write32(uint16_t object, uint32_t value) {
  uint16_t words[2];
  m_Map->Split(value, words);
  return BusResult(m_Transport->WriteRegisters(m_Setup.unit, m_Map->Address(object), 2, words), object);
}

int32_t Cia402Drive::Read16(uint16_t object, uint16_t* value) {
  return BusResult(m_Transport->ReadRegisters(m_Setup.unit, m_Map->Address(object), 1, value), object);
}

int32_t Cia402Drive::Read32(uint16_t object, uint32_t* value) {
  uint16_t words[2] = {0, 0};
  int32_t result = BusResult(m_Transport->ReadRegisters(m_Setup.unit, m_Map->Address(object), 2, words), object);
  // *value is left untouched unless both words were read.
  if (result == DRIVE_DONE) *value = m_Map->Join(words);
  return result;
}

// The cache is updated only after the drive accepted the write; Halt and StartMove build their
// next controword from it, so it must match what the drive holds.
int32_t Cia402Drive::Command(uint16_t controlword) {
  int32_t result = Write16(kControlword, controlword);
  if (result == DRIVE_DONE) m_Controlword = controlword;
  return result;
}

int32_t Cia402Drive::ReadStatusword(uint16_t* statusword) {
  uint16_t sw = 0;
  int32_t result = Read16(kStatusword, &sw);
  if (result != DRIVE_DONE) return result;
  // Every statusword read updates m_Statusword, which LastStatusword reports.
  m_Statusword = sw;
  // A fault clears the homed flag.
  if (sw & SW_FAULT) m_Homed = false;
  // Homing counts as finished when the homing started by StartHoming shows set-point acknowledge
  // ("homing attained") and target reached without a homing error; the result is kept in m_Homed
  // for Homed.
  if (m_Homing && m_Mode == MODE_HOMING && (sw & (SW_SETPOINTACK | SW_TARGETREACHED)) == (SW_SETPOINTACK | SW_TARGETREACHED) &&
      !(sw & SW_HOMINGERROR)) {
    m_Homed = true;
    m_Homing = false;
  }
  // The caller may pass null when only the cached state is wanted.
  if (statusword) *statusword = sw;
  return DRIVE_DONE;
}

// Each round reads the statusword first, so at least one read happens even when the timeout is
// zero.
int32_t Cia402Drive::WaitFor(uint16_t mask, uint16_t want, bool motion, const char* what) {
  int ms = motion ? m_Timing.motionMs : m_Timing.responseMs;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    uint16_t sw = 0;
    int32_t result = ReadStatusword(&sw);
    if (result != DRIVE_DONE) return result;
    // A fault ends the wait unless the wanted pattern itself contains the fault bit, as when
    // waiting for the fault state.
    if ((sw & SW_FAULT) && !(want & SW_FAULT)) {
      m_Error = "unit " + std::to_string(m_Setup.unit) + " in fault (statusword " + Hex16(sw) + ") while waiting for " + what;
      return DRIVE_FAULT;
    }
    if ((sw & mask) == want) return DRIVE_DONE;
    // Homing errors are checked only in homing mode and when the mask includes set-point
    // acknowledge, which is the wait made by WaitHomed.
    if (m_Mode == MODE_HOMING && (sw & SW_HOMINGERROR) && (mask & SW_SETPOINTACK)) {
      m_Error = "unit " + std::to_string(m_Setup.unit) + " reports a homing error (statusword " + Hex16(sw) + ")";
      return DRIVE_HOMINGERROR;
    }
    if (Clock::now() >= deadline) {
      m_Error = "unit " + std::to_string(m_Setup.unit) + ": no " + what + " within " + std::to_string(ms) +
                " ms (statusword " + Hex16(sw) + ", " + StateName(StateOf(sw)) + ")";
      // Example: responseMs 500 with pollMs 2 gives a state change about 250 polls before
      // DRIVE_NOTRANSITION.
      return motion ? DRIVE_MOTIONTIMEOUT : DRIVE_NOTRANSITION;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(m_Timing.pollMs));
  }
}

int32_t Cia402Drive::WaitState(DriveState state, const char* what) {
  // Same masks and patterns as StateOf; the default case, which covers kFault, waits for the fault
  // pattern.
  uint16_t mask = 0x6F, want = 0;
  switch (state) {
    case DriveState::kSwitchOnDisabled: mask = 0x4F; want = 0x40; break;
    case DriveState::kReadyToSwitchOn: want = 0x21; break;
    case DriveState::kSwitchedOn: want = 0x23; break;
    case DriveState::kOperationEnabled: want = 0x27; break;
    case DriveState::kQuickStopActive: want = 0x07; break;
    default: mask = 0x4F; want = 0x08; break;
  }
  return WaitFor(mask, want, false, what);
}

bool Cia402Drive::Scaled(double value, int32_t* increments) const {
  double scaled = value * m_Setup.scale;
  // The range check comes before llround, so the conversion cannot overflow; NaN and infinity are
  // rejected. Example: 2.5 units at scale 1000 gives 2500 increments; 3e6 units gives 3e9, above
  // the int32 limit, so false.
  if (!isfinite(scaled) || scaled > 2147483647.0 || scaled < -2147483648.0) return false;
  *increments = static_cast<int32_t>(llround(scaled));
  return true;
}

int32_t Cia402Drive::WriteProfile() {
  int32_t velocity = 0, acceleration = 0;
  // Only magnitudes go to the drive; the sign of a speed matters only for Jog.
  if (!Scaled(fabs(m_Setup.speed), &velocity) || !Scaled(fabs(m_Setup.acceleration), &acceleration)) {
    m_Error = "unit " + std::to_string(m_Setup.unit) + ": speed or acceleration out of range";
    return DRIVE_BADVALUE;
  }
  int32_t result = Write32(kProfileVelocity, static_cast<uint32_t>(velocity));
  if (result == DRIVE_DONE) result = Write32(kProfileAcceleration, static_cast<uint32_t>(acceleration));
  // Deceleration gets the acceleration value; the chain stops at the first failed write.
  if (result == DRIVE_DONE) result = Write32(kProfileDeceleration, static_cast<uint32_t>(acceleration));
  return result;
}

int32_t Cia402Drive::ResetFault() {
  // Writing 0x0000 first makes the following 0x0080 a rising edge of the fault reset bit, which a
  // drive left with bit 7 high would not see.
  int32_t result = Command(CW_DISABLEVOLTAGE);
  if (result == DRIVE_DONE) result = Command(CW_FAULTRESET);
  if (result == DRIVE_DONE) result = WaitState(DriveState::kSwitchOnDisabled, "fault reset");
  return result;
}

// Walks the state machine: fault → reset (only when allowed) → switch on disabled; quick stop
// active → disable voltage; then shutdown and switch on unless already switched on, then enable
// operation, each confirmed. The profile is written every time, even when the drive was already
// enabled.
int32_t Cia402Drive::Enable(bool resetFault) {
  uint16_t sw = 0;
  // Clearing the cached mode makes the next SetMode write and confirm the mode instead of skipping
  // it.
  m_Mode = 0;  // set again before the next motion
  int32_t result = ReadStatusword(&sw);
  if (result != DRIVE_DONE) return result;
  DriveState state = StateOf(sw);
  if (state == DriveState::kFault || state == DriveState::kFaultReactionActive) {
    if (!resetFault) {
      m_Error = "unit " + std::to_string(m_Setup.unit) + " in fault (statusword " + Hex16(sw) + ")";
      return DRIVE_FAULT;
    }
    result = ResetFault();
    if (result != DRIVE_DONE) return result;
    state = DriveState::kSwitchOnDisabled;
  }
  if (state == DriveState::kQuickStopActive) {
    result = Command(CW_DISABLEVOLTAGE);
    if (result == DRIVE_DONE) result = WaitState(DriveState::kSwitchOnDisabled, "switch on disabled");
    if (result != DRIVE_DONE) return result;
    state = DriveState::kSwitchOnDisabled;
  }
  if (state != DriveState::kOperationEnabled) {
    if (state != DriveState::kSwitchedOn) {
      result = Command(CW_SHUTDOWN);
      if (result == DRIVE_DONE) result = WaitState(DriveState::kReadyToSwitchOn, "ready to switch on");
      if (result == DRIVE_DONE) result = Command(CW_SWITCHON);
      if (result == DRIVE_DONE) result = WaitState(DriveState::kSwitchedOn, "switched on");
      if (result != DRIVE_DONE) return result;
    }
    result = Command(CW_ENABLEOPERATION);
    if (result == DRIVE_DONE) result = WaitState(DriveState::kOperationEnabled, "operation enabled");
    if (result != DRIVE_DONE) return result;
  }
  return WriteProfile();
}

int32_t Cia402Drive::Disable() {
  // CW_SWITCHON doubles as "disable operation", taking operation enabled back to switched on.
  int32_t result = Command(CW_SWITCHON);
  return result == DRIVE_DONE ? WaitState(DriveState::kSwitchedOn, "switched on") : result;
}

int32_t Cia402Drive::DisableVoltage() {
  int32_t result = Command(CW_DISABLEVOLTAGE);
  return result == DRIVE_DONE ? WaitState(DriveState::kSwitchOnDisabled, "switch on disabled") : result;
}

int32_t Cia402Drive::Shutdown() {
  int32_t result = Command(CW_SHUTDOWN);
  return result == DRIVE_DONE ? WaitState(DriveState::kReadyToSwitchOn, "ready to switch on") : result;
}

int32_t Cia402Drive::QuickStop() {
  // Confirmation waits for 0x07 under mask 0x6F, the quick stop bit low.
  int32_t result = Command(CW_QUICKSTOP);
  return result == DRIVE_DONE ? WaitState(DriveState::kQuickStopActive, "quick stop active") : result;
}

// Requires no fault and operation enabled. The mode is written only when it differs from the
// cached one, then the mode display object is polled until it shows the mode or responseMs passes.
int32_t Cia402Drive::SetMode(int8_t mode) {
  uint16_t sw = 0;
  int32_t result = ReadStatusword(&sw);
  if (result != DRIVE_DONE) return result;
  if (sw & SW_FAULT) {
    m_Error = "unit " + std::to_string(m_Setup.unit) + " in fault (statusword " + Hex16(sw) + ")";
    return DRIVE_FAULT;
  }
  if (StateOf(sw) != DriveState::kOperationEnabled) {
    m_Error = "unit " + std::to_string(m_Setup.unit) + " is " + StateName(StateOf(sw)) + ", not operation enabled";
    return DRIVE_DISABLED;
  }
  if (m_Mode == mode) return DRIVE_DONE;
  // The signed mode goes out as one zero-extended byte: -1 becomes 0x00FF.
  result = Write16(kModesOfOperation, static_cast<uint16_t>(static_cast<uint8_t>(mode)));
  if (result != DRIVE_DONE) return result;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_Timing.responseMs);
  for (;;) {
    uint16_t display = 0;
    result = Read16(kModesOfOperationDisplay, &display);
    if (result != DRIVE_DONE) return result;
    // The low byte is read back as signed, so a negative mode compares equal to what was written.
    if (static_cast<int8_t>(display & 0xFF) == mode) break;
    if (Clock::now() >= deadline) {
      m_Error = "unit " + std::to_string(m_Setup.unit) + ": mode " + std::to_string(mode) + " not shown within " +
                std::to_string(m_Timing.responseMs) + " ms";
      return DRIVE_NOTRANSITION;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(m_Timing.pollMs));
  }
  m_Mode = mode;
  return DRIVE_DONE;
}

int32_t Cia402Drive::StartHoming() {
  int32_t result = SetMode(MODE_HOMING);
  if (result == DRIVE_DONE)
    result = Write16(kHomingMethod, static_cast<uint16_t>(static_cast<uint8_t>(static_cast<int8_t>(m_Setup.homingMethod))));
  // Enable operation is written first so the start bit in the next write is a rising edge (0x000F
  // then 0x001F).
  if (result == DRIVE_DONE) result = Command(CW_ENABLEOPERATION);
  if (result == DRIVE_DONE) result = Command(CW_ENABLEOPERATION | CW_NEWSETPOINT);
  if (result == DRIVE_DONE) {
    // The flags change only once the start was written; ReadStatusword then sets m_Homed when
    // homing is attained.
    m_Homed = false;
    m_Homing = true;
  }
  return result;
}

int32_t Cia402Drive::WaitHomed() {
  int32_t result = WaitFor(SW_SETPOINTACK | SW_TARGETREACHED, SW_SETPOINTACK | SW_TARGETREACHED, true, "homing attained");
  // Writing plain enable operation clears the start bit, so the next StartHoming again produces an
  // edge.
  if (result == DRIVE_DONE) result = Command(CW_ENABLEOPERATION);
  return result;
}

int32_t Cia402Drive::StartMove(double target, bool relative) {
  int32_t increments = 0;
  // The target is checked before anything is sent to the drive.
  if (!Scaled(target, &increments)) {
    m_Error = "unit " + std::to_string(m_Setup.unit) + ": target out of range";
    return DRIVE_BADVALUE;
  }
  uint16_t base = CW_ENABLEOPERATION | (relative ? CW_RELATIVE : 0);
  int32_t result = SetMode(MODE_PROFILEPOSITION);
  if (result == DRIVE_DONE) result = Write32(kTargetPosition, static_cast<uint32_t>(increments));
  // If the last controlword held the new set-point or halt bit, that bit is dropped first so the
  // next write gives a fresh rising edge and the halt is released.
  if (result == DRIVE_DONE && (m_Controlword & (CW_NEWSETPOINT | CW_HALT))) result = Command(base);
  // Change-immediately makes the new target replace a running one.
  if (result == DRIVE_DONE) result = Command(base | CW_NEWSETPOINT | CW_CHANGEIMMEDIATELY);
  // The drive acknowledges taking the set-point; this waits only the response timeout, not the
  // motion.
  if (result == DRIVE_DONE) result = WaitFor(SW_SETPOINTACK, SW_SETPOINTACK, false, "set-point acknowledge");
  // Dropping the new set-point bit lets the drive clear the acknowledge and readies the edge for
  // the next move.
  if (result == DRIVE_DONE) result = Command(base);
  return result;
}

int32_t Cia402Drive::WaitArrived() {
  return WaitFor(SW_TARGETREACHED, SW_TARGETREACHED, true, "target reached");
}

// One statusword read with no sleep or deadline; the caller does the waiting. A fault becomes
// DRIVE_FAULT, otherwise *ended follows target reached.
int32_t Cia402Drive::PollArrived(bool* ended) {
  *ended = false;
  uint16_t sw = 0;
  int32_t result = ReadStatusword(&sw);
  if (result != DRIVE_DONE) return result;
  if (sw & SW_FAULT) {
    m_Error = "unit " + std::to_string(m_Setup.unit) + " in fault (statusword " + Hex16(sw) + ") while waiting for target reached";
    return DRIVE_FAULT;
  }
  *ended = (sw & SW_TARGETREACHED) != 0;
  return DRIVE_DONE;
}

int32_t Cia402Drive::PollHomed(bool* ended) {
  *ended = false;
  uint16_t sw = 0;
  int32_t result = ReadStatusword(&sw);
  if (result != DRIVE_DONE) return result;
  if (sw & SW_FAULT) {
    m_Error = "unit " + std::to_string(m_Setup.unit) + " in fault (statusword " + Hex16(sw) + ") while homing";
    return DRIVE_FAULT;
  }
  // Unlike WaitFor, the homing error bit is checked whatever the cached mode is.
  if (sw & SW_HOMINGERROR) {
    m_Error = "unit " + std::to_string(m_Setup.unit) + " reports a homing error (statusword " + Hex16(sw) + ")";
    return DRIVE_HOMINGERROR;
  }
  if ((sw & (SW_SETPOINTACK | SW_TARGETREACHED)) != (SW_SETPOINTACK | SW_TARGETREACHED)) return DRIVE_DONE;
  *ended = true;
  // Once homing is attained the start bit is cleared, as in WaitHomed.
  return Command(CW_ENABLEOPERATION);
}

// The signed speed sets the direction.
int32_t Cia402Drive::Jog(double speed) {
  int32_t increments = 0;
  if (!Scaled(speed, &increments)) {
    m_Error = "unit " + std::to_string(m_Setup.unit) + ": speed out of range";
    return DRIVE_BADVALUE;
  }
  int32_t result = SetMode(MODE_PROFILEVELOCITY);
  if (result == DRIVE_DONE) result = Write32(kTargetVelocity, static_cast<uint32_t>(increments));
  // Writing 0x000F, which has no halt bit, also releases a halt set by an earlier Halt.
  if (result == DRIVE_DONE) result = Command(CW_ENABLEOPERATION);
  return result;
}

int32_t Cia402Drive::Halt() {
  uint16_t sw = 0;
  int32_t result = ReadStatusword(&sw);
  if (result != DRIVE_DONE) return result;
  if (StateOf(sw) != DriveState::kOperationEnabled) return DRIVE_DONE;  // nothing moves
  // Keeps the mode bits of the last enable-operation controlword, without new set-point, and adds
  // halt: after a relative move 0x004F becomes 0x014F. Any other last command starts from 0x000F,
  // giving 0x010F.
  uint16_t base = (m_Controlword & 0x000F) == CW_ENABLEOPERATION ? (m_Controlword & ~CW_NEWSETPOINT) : CW_ENABLEOPERATION;
  return Command(static_cast<uint16_t>(base | CW_HALT));
}

int32_t Cia402Drive::ReadPosition(double* position) {
  uint32_t raw = 0;
  int32_t result = Read32(kPositionActual, &raw);
  // The raw word is taken as signed: 0xFFFFFC18 is -1000 increments, -1.0 units at scale 1000.
  if (result == DRIVE_DONE) *position = static_cast<double>(static_cast<int32_t>(raw)) / m_Setup.scale;
  return result;
}

}  // namespace fieldbus
