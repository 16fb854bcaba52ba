// One CiA 402 drive behind a register transport: the controlword and
// statusword state machine, the profile position, profile velocity and
// homing modes, and the objects it uses through a register map, in user
// units (drive increments = user units * scale).
//
// Every operation returns DRIVE_DONE (0) or a negative DRIVE_* result and
// is bounded in time: a state change must show in the statusword within the
// response timeout, a waited motion must end within the motion timeout.
// Not thread-safe: the controller serialises calls to a drive.
#pragma once

#include <stdint.h>

#include <string>

#include "RegisterMap.h"
#include "RegisterTransport.h"

namespace fieldbus {

const int32_t DRIVE_DONE = 0;
const int32_t DRIVE_NOTREADY = -1;        // the controller was not initialised
const int32_t DRIVE_DISABLED = -2;        // the drive is not in "operation enabled"
const int32_t DRIVE_STOPPED = -6;         // a waited motion was stopped before it ended
const int32_t DRIVE_NOCONNECTION = -10;   // no connection to the server
const int32_t DRIVE_TIMEOUT = -11;        // no answer within the response timeout
const int32_t DRIVE_EXCEPTION = -12;      // a Modbus exception answer
const int32_t DRIVE_IO = -13;             // the connection broke
const int32_t DRIVE_FAULT = -14;          // the drive reports a fault
const int32_t DRIVE_NOTRANSITION = -15;   // a state change did not come in time
const int32_t DRIVE_HOMINGERROR = -16;    // the drive reports a homing error
const int32_t DRIVE_MOTIONTIMEOUT = -17;  // a motion did not end in time
const int32_t DRIVE_BADVALUE = -18;       // a value out of the drive's range

// Words for a DRIVE_* result.
const char* DriveResultText(int32_t result);

// Controlword commands and bits.
const uint16_t CW_SHUTDOWN = 0x0006;
const uint16_t CW_SWITCHON = 0x0007;  // also "disable operation"
const uint16_t CW_ENABLEOPERATION = 0x000F;
const uint16_t CW_DISABLEVOLTAGE = 0x0000;
const uint16_t CW_QUICKSTOP = 0x0002;
const uint16_t CW_FAULTRESET = 0x0080;
const uint16_t CW_NEWSETPOINT = 0x0010;  // also "homing operation start"
const uint16_t CW_CHANGEIMMEDIATELY = 0x0020;
const uint16_t CW_RELATIVE = 0x0040;
const uint16_t CW_HALT = 0x0100;

// Statusword bits.
const uint16_t SW_READYTOSWITCHON = 0x0001;
const uint16_t SW_SWITCHEDON = 0x0002;
const uint16_t SW_OPERATIONENABLED = 0x0004;
const uint16_t SW_FAULT = 0x0008;
const uint16_t SW_QUICKSTOP = 0x0020;  // 0 while a quick stop is active
const uint16_t SW_SWITCHONDISABLED = 0x0040;
const uint16_t SW_TARGETREACHED = 0x0400;
const uint16_t SW_SETPOINTACK = 0x1000;  // "homing attained" in homing mode
const uint16_t SW_HOMINGERROR = 0x2000;

enum class DriveState {
  kNotReady,
  kSwitchOnDisabled,
  kReadyToSwitchOn,
  kSwitchedOn,
  kOperationEnabled,
  kQuickStopActive,
  kFaultReactionActive,
  kFault,
};
DriveState StateOf(uint16_t statusword);
const char* StateName(DriveState state);

// Modes of operation.
const int8_t MODE_PROFILEPOSITION = 1;
const int8_t MODE_PROFILEVELOCITY = 3;
const int8_t MODE_HOMING = 6;

struct DriveSetup {
  int unit = 1;
  double scale = 1000.0;         // drive increments per user unit (> 0)
  double speed = 100.0;          // profile velocity, user units per second
  double acceleration = 1000.0;  // profile acceleration and deceleration, units/s^2
  int homingMethod = 35;         // 35: the current position is home
};

struct DriveTiming {
  int responseMs = 500;   // a state change shows within this
  int motionMs = 60000;   // a waited motion ends within this
  int pollMs = 2;         // between two statusword reads while waiting
};

class Cia402Drive {
 public:
  Cia402Drive(RegisterTransport* transport, const RegisterMap* map, const DriveSetup& setup, const DriveTiming& timing);

  // Fault reset on a rising edge when the drive is in fault, then shutdown,
  // switch on and enable operation, each confirmed; then the profile
  // velocity, acceleration and deceleration are written.
  int32_t Enable(bool resetFault);
  // Disable operation: operation enabled -> switched on.
  int32_t Disable();
  // Disable voltage: -> switch on disabled.
  int32_t DisableVoltage();
  // Shutdown: -> ready to switch on.
  int32_t Shutdown();
  // Quick stop: operation enabled -> quick stop active.
  int32_t QuickStop();
  // Fault reset (a rising edge of bit 7): fault -> switch on disabled.
  int32_t ResetFault();

  // Homing mode with the configured method, started; Wait... until
  // "homing attained" (DRIVE_HOMINGERROR on "homing error").
  int32_t StartHoming();
  int32_t WaitHomed();
  // Profile position mode, a new set-point acknowledged by the drive.
  int32_t StartMove(double target, bool relative);
  int32_t WaitArrived();
  // One look at the statusword for a wait done by the caller: *ended when
  // the target is reached (homing: "homing attained", after which the start
  // bit is cleared); a fault or homing error as its result.
  int32_t PollArrived(bool* ended);
  int32_t PollHomed(bool* ended);
  // Profile velocity mode at speed (user units per second).
  int32_t Jog(double speed);
  // Halt bit: the drive brakes and holds in its mode.
  int32_t Halt();

  int32_t ReadPosition(double* position);
  int32_t ReadStatusword(uint16_t* statusword);
  // From the last statusword read.
  bool Homed() const { return m_Homed; }
  uint16_t LastStatusword() const { return m_Statusword; }
  const DriveSetup& Setup() const { return m_Setup; }
  // Words of the last failure (transport or drive).
  const std::string& LastError() const { return m_Error; }

 private:
  int32_t Write16(uint16_t object, uint16_t value);
  int32_t Write32(uint16_t object, uint32_t value);
  int32_t Read16(uint16_t object, uint16_t* value);
  int32_t Read32(uint16_t object, uint32_t* value);
  int32_t BusResult(BusFault fault, uint16_t object);
  int32_t Command(uint16_t controlword);
  int32_t SetMode(int8_t mode);
  // Reads the statusword until (sw & mask) == want, a fault, or the
  // response timeout passes (DRIVE_NOTRANSITION), or the motion timeout
  // for a motion (DRIVE_MOTIONTIMEOUT).
  int32_t WaitFor(uint16_t mask, uint16_t want, bool motion, const char* what);
  int32_t WaitState(DriveState state, const char* what);
  int32_t WriteProfile();
  bool Scaled(double value, int32_t* increments) const;

  RegisterTransport* m_Transport;
  const RegisterMap* m_Map;
  DriveSetup m_Setup;
  DriveTiming m_Timing;
  uint16_t m_Controlword = 0;
  uint16_t m_Statusword = 0;
  int8_t m_Mode = 0;
  bool m_Homed = false;
  bool m_Homing = false;
  std::string m_Error;
};

}  // namespace fieldbus
