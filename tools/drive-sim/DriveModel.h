// One emulated CiA 402 drive: its holding registers laid out by a register
// map, the state machine driven by the controlword, and the profile
// position, profile velocity and homing modes moving along trapezoidal
// profiles in drive increments. Time is given by the caller in seconds.
//
// Injected failures: a fault (now, at a time or at the n-th motion
// command: set-point, homing start or jog start, counted from 1), and a
// drive that never reaches "operation enabled".
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "MotionProfile.h"
#include "RegisterMap.h"

namespace drivesim {

class DriveModel {
 public:
  explicit DriveModel(const fieldbus::RegisterMap& map);

  // False for a register outside the map (an illegal data address).
  bool Read(int address, int count, uint16_t* values, double now);
  bool Write(int address, int count, const uint16_t* values, double now);

  void FaultAtTime(double time) { m_FaultAtTime = time; }
  void FaultAtCommand(int command) { m_FaultAtCommand = command; }
  void NeverEnable(bool never) { m_NeverEnable = never; }
  void Fault(double now);

  uint16_t Statusword(double now);
  uint16_t Controlword() const { return m_Controlword; }
  // Every controlword written, in order.
  const std::vector<uint16_t>& Controlwords() const { return m_Controlwords; }
  double PositionAt(double now) const;
  int Commands() const { return m_Commands; }

 private:
  enum State { kSwitchOnDisabled, kReadyToSwitchOn, kSwitchedOn, kOperationEnabled, kQuickStopActive, kFault };
  enum Motion { kHold, kProfile, kVelocity };

  void Update(double now);
  void ApplyControlword(uint16_t controlword, double now);
  void HoldHere(double now);
  void StartProfile(double target, double now);
  void CountCommand(double now);
  int32_t Get32(uint16_t object) const;
  void Put32(uint16_t object, int32_t value);
  uint16_t Get16(uint16_t object) const;
  void Put16(uint16_t object, uint16_t value);
  mcsteps::AxisLimits Limits() const;

  fieldbus::RegisterMap m_Map;
  std::vector<uint16_t> m_Registers;
  State m_State = kSwitchOnDisabled;
  uint16_t m_Controlword = 0;
  std::vector<uint16_t> m_Controlwords;
  int8_t m_Mode = 0;
  Motion m_Motion = kHold;
  double m_Position = 0.0;  // increments, at m_Since
  double m_Since = 0.0;
  double m_Velocity = 0.0;  // increments per second, kVelocity
  mcsteps::MotionProfile m_Profile;
  bool m_SetpointAck = false;
  bool m_Homing = false;
  bool m_HomingAttained = false;
  bool m_HomingError = false;
  bool m_Halted = false;
  int m_Commands = 0;
  double m_FaultAtTime = -1.0;
  int m_FaultAtCommand = 0;
  bool m_NeverEnable = false;
};

}  // namespace drivesim
