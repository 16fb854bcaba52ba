/*
 * Emulates one drive whose registers live in a vector indexed by the register map's addresses.
 * Read and Write are the entry points: each first advances time through Update. Write stores the
 * values, picks up a mode change and passes controlwords to ApplyControlword, which runs the state
 * machine and starts motion. Motion is kept as an anchor (m_Position at m_Since) plus either a
 * profile or a velocity, so PositionAt computes the position from the caller's time only when
 * asked.
 */
#include "DriveModel.h"

#include <math.h>

namespace drivesim {

using fieldbus::RegisterMap;

// Registers start at zero; then profile velocity is set to 100000 increments/s, acceleration and
// deceleration to 1000000 increments/s², and homing method to 35.
DriveModel::DriveModel(const RegisterMap& map) : m_Map(map), m_Registers(static_cast<size_t>(map.End()), 0) {
  Put32(fieldbus::kProfileVelocity, 100000);
  Put32(fieldbus::kProfileAcceleration, 1000000);
  Put32(fieldbus::kProfileDeceleration, 1000000);
  Put16(fieldbus::kHomingMethod, 35);
}

uint16_t DriveModel::Get16(uint16_t object) const { return m_Registers[static_cast<size_t>(m_Map.Address(object))]; }

void DriveModel::Put16(uint16_t object, uint16_t value) { m_Registers[static_cast<size_t>(m_Map.Address(object))] = value; }

// The two registers at the object's address are joined in the map's word order; Put32 splits a
// value back the same way.
int32_t DriveModel::Get32(uint16_t object) const {
  const uint16_t* words = &m_Registers[static_cast<size_t>(m_Map.Address(object))];
  return static_cast<int32_t>(m_Map.Join(words));
}

void DriveModel::Put32(uint16_t object, int32_t value) {
  m_Map.Split(static_cast<uint32_t>(value), &m_Registers[static_cast<size_t>(m_Map.Address(object))]);
}

// A zero or negative register becomes 1.0, so a profile never gets a zero limit: profile velocity
// 0 gives a speed of 1 increment/s.
mcsteps::AxisLimits DriveModel::Limits() const {
  mcsteps::AxisLimits limits;
  int32_t speed = Get32(fieldbus::kProfileVelocity), acceleration = Get32(fieldbus::kProfileAcceleration);
  limits.speed = speed > 0 ? speed : 1.0;
  limits.acceleration = acceleration > 0 ? acceleration : 1.0;
  return limits;
}

// A profile is timed from m_Since; velocity motion is linear from the anchor, so from 100 at 50
// increments/s, two seconds later is 200.
double DriveModel::PositionAt(double now) const {
  switch (m_Motion) {
    case kProfile: return m_Profile.PositionAt(now - m_Since);
    case kVelocity: return m_Position + m_Velocity * (now - m_Since);
    default: return m_Position;
  }
}

// Freezes the axis where it is at now and re-anchors there.
void DriveModel::HoldHere(double now) {
  m_Position = PositionAt(now);
  m_Since = now;
  m_Motion = kHold;
  m_Velocity = 0.0;
}

// The new profile begins from wherever the axis is now, even in the middle of a move.
void DriveModel::StartProfile(double target, double now) {
  double from = PositionAt(now);
  m_Profile = mcsteps::MotionProfile(from, target, Limits());
  m_Position = from;
  m_Since = now;
  m_Motion = kProfile;
}

// A homing run that is under way turns into a homing error, so statusword bit 13 shows it.
void DriveModel::Fault(double now) {
  HoldHere(now);
  if (m_Homing) m_HomingError = true;
  m_Homing = false;
  m_SetpointAck = false;
  m_State = kFault;
}

// Commands count from 1; the fault fires only on the exact n-th command, and 0 disables it.
void DriveModel::CountCommand(double now) {
  ++m_Commands;
  if (m_FaultAtCommand > 0 && m_Commands == m_FaultAtCommand) Fault(now);
}

// A timed fault fires once (the time is reset to -1). A profile past its duration snaps exactly to
// its target, and when it was a homing run, homing becomes attained.
void DriveModel::Update(double now) {
  if (m_FaultAtTime >= 0.0 && now >= m_FaultAtTime && m_State != kFault) {
    m_FaultAtTime = -1.0;
    Fault(now);
  }
  // Velocity motion never ends here; only a controlword, a mode change or a fault stops it.
  if (m_Motion == kProfile && now - m_Since >= m_Profile.Duration()) {
    m_Position = m_Profile.Target();
    m_Since = now;
    m_Motion = kHold;
    if (m_Homing) {
      m_Homing = false;
      m_HomingAttained = true;
    }
  }
}

// CiA 402 state bits plus remote (0x0200) and voltage enabled. Bit 10 (0x0400) shows standing, or
// halted in mode 3. In mode 1 bit 12 is the set-point acknowledge; in mode 6 bits 12 and 13 are
// homing attained and homing error. Example: operation enabled, standing, acknowledged in mode 1
// gives 0x0200|0x0027|0x0010|0x0400|0x1000 = 0x1637.
uint16_t DriveModel::Statusword(double now) {
  Update(now);
  uint16_t sw = 0x0200;  // remote
  switch (m_State) {
    case kSwitchOnDisabled: sw |= 0x0040; break;
    case kReadyToSwitchOn: sw |= 0x0021; break;
    case kSwitchedOn: sw |= 0x0023; break;
    case kOperationEnabled: sw |= 0x0027; break;
    case kQuickStopActive: sw |= 0x0007; break;
    case kFault: sw |= 0x0008; break;
  }
  sw |= 0x0010;  // voltage enabled
  bool standing = m_Motion == kHold;
  if (m_Mode == 1) {
    if (standing) sw |= 0x0400;
    if (m_SetpointAck) sw |= 0x1000;
  } else if (m_Mode == 3) {
    if (standing || m_Halted) sw |= 0x0400;
  } else if (m_Mode == 6) {
    if (standing) sw |= 0x0400;
    if (m_HomingAttained) sw |= 0x1000;
    if (m_HomingError) sw |= 0x2000;
  } else if (standing) {
    sw |= 0x0400;
  }
  return sw;
}

// In fault, only a rising fault-reset bit (0x0080) leaves, to switch-on disabled; writing 0x0080
// twice in a row resets only once.
void DriveModel::ApplyControlword(uint16_t cw, double now) {
  uint16_t previous = m_Controlword;
  m_Controlword = cw;
  if (m_State == kFault) {
    if ((cw & 0x0080) && !(previous & 0x0080)) {
      m_State = kSwitchOnDisabled;
      m_HomingError = false;
    }
    return;
  }
  bool wasEnabled = m_State == kOperationEnabled;
  // Checked in priority order: disable voltage, quick stop, shutdown, switch on, enable operation.
  // Example: 0x000F in switched-on gives operation enabled unless the drive is set to never
  // enable.
  if (!(cw & 0x0002)) {
    m_State = kSwitchOnDisabled;  // disable voltage
  } else if (!(cw & 0x0004)) {
    m_State = m_State == kOperationEnabled ? kQuickStopActive : kSwitchOnDisabled;  // quick stop
  } else if ((cw & 0x0087) == 0x0006) {
    if (m_State != kQuickStopActive) m_State = kReadyToSwitchOn;  // shutdown
  } else if ((cw & 0x008F) == 0x0007) {
    if (m_State == kReadyToSwitchOn || m_State == kOperationEnabled) m_State = kSwitchedOn;  // switch on / disable operation
  } else if ((cw & 0x008F) == 0x000F) {
    if ((m_State == kSwitchedOn || m_State == kQuickStopActive) && !m_NeverEnable) m_State = kOperationEnabled;
  }
  // Leaving operation enabled stops any motion where it is and drops the acknowledge and homing.
  if (m_State != kOperationEnabled) {
    if (wasEnabled) HoldHere(now);
    m_SetpointAck = false;
    m_Homing = false;
    return;
  }
  // Only a 0-to-1 edge of bit 4 starts a set-point or a homing run; bit 8 (halt) stops motion at
  // once.
  bool rising = (cw & 0x0010) && !(previous & 0x0010);
  m_Halted = (cw & 0x0100) != 0;
  if (m_Halted) {
    HoldHere(now);
    m_Homing = false;
  }
  if (m_Mode == 1) {
    if (!(cw & 0x0010)) m_SetpointAck = false;
    if (rising && !m_Halted) {
      double target = Get32(fieldbus::kTargetPosition);
      // Relative bit 0x0040 adds the target to the target of a running profile, else to the
      // current position: while moving to 1000, a relative 500 goes to 1500.
      if (cw & 0x0040) target += (m_Motion == kProfile ? m_Profile.Target() : PositionAt(now));
      StartProfile(target, now);
      m_SetpointAck = true;
      CountCommand(now);
    }
  } else if (m_Mode == 3) {
    // Each pass re-anchors and takes the target velocity. Zero leaves the axis on hold, and only a
    // start from standing counts as a command.
    if (!m_Halted) {
      bool starting = m_Motion != kVelocity;
      HoldHere(now);
      m_Velocity = Get32(fieldbus::kTargetVelocity);
      if (m_Velocity != 0.0) m_Motion = kVelocity;
      if (starting && m_Velocity != 0.0) CountCommand(now);
    }
  } else if (m_Mode == 6) {
    if (rising && !m_Halted) {
      m_HomingAttained = false;
      m_HomingError = false;
      m_Homing = true;
      // Homing is a profile to position 0; Update runs at once so that a profile already complete
      // ends homing within this call.
      StartProfile(0.0, now);
      CountCommand(now);
      Update(now);
    }
  }
}

// The whole range must lie inside the map with every register belonging to an object; otherwise
// false and nothing is touched. Statusword, actual position (rounded to the nearest increment) and
// mode display (low byte of the mode) are refreshed before copying.
bool DriveModel::Read(int address, int count, uint16_t* values, double now) {
  if (address < 0 || count < 1 || address + count > m_Map.End()) return false;
  for (int i = 0; i < count; ++i)
    if (!m_Map.ObjectAt(address + i)) return false;
  Update(now);
  Put16(fieldbus::kStatusword, Statusword(now));
  Put32(fieldbus::kPositionActual, static_cast<int32_t>(llround(PositionAt(now))));
  Put16(fieldbus::kModesOfOperationDisplay, static_cast<uint16_t>(static_cast<uint8_t>(m_Mode)));
  for (int i = 0; i < count; ++i) values[i] = m_Registers[static_cast<size_t>(address + i)];
  return true;
}

// The whole range is checked before any value is stored, so a write that touches an unmapped
// register or a read-only object changes nothing.
bool DriveModel::Write(int address, int count, const uint16_t* values, double now) {
  if (address < 0 || count < 1 || address + count > m_Map.End()) return false;
  for (int i = 0; i < count; ++i) {
    uint16_t object = m_Map.ObjectAt(address + i);
    if (!object || object == fieldbus::kStatusword || object == fieldbus::kPositionActual ||
        object == fieldbus::kModesOfOperationDisplay || object == fieldbus::kDigitalInputs)
      return false;
  }
  Update(now);
  bool controlword = false, velocity = false;
  for (int i = 0; i < count; ++i) {
    uint16_t object = m_Map.ObjectAt(address + i);
    if (object == fieldbus::kControlword) controlword = true;
    if (object == fieldbus::kTargetVelocity) velocity = true;
    m_Registers[static_cast<size_t>(address + i)] = values[i];
  }
  uint16_t mode = Get16(fieldbus::kModesOfOperation);
  // The mode is the signed low byte of the register; a change stops velocity motion where it is
  // and clears the acknowledge.
  if (static_cast<int8_t>(mode & 0xFF) != m_Mode) {
    if (m_Motion == kVelocity) HoldHere(now);
    m_Mode = static_cast<int8_t>(mode & 0xFF);
    m_SetpointAck = false;
  }
  // Every controlword written is recorded, even one equal to the last.
  if (controlword) {
    m_Controlwords.push_back(Get16(fieldbus::kControlword));
    ApplyControlword(Get16(fieldbus::kControlword), now);
  }
  else if (velocity && m_Mode == 3 && m_State == kOperationEnabled && !m_Halted) ApplyControlword(m_Controlword, now);
  return true;
}

}  // namespace drivesim
