// A trapezoidal velocity profile: an axis accelerates at a constant rate up
// to its top speed, cruises, and brakes at the same rate to stop exactly on
// its target. Short moves never reach top speed (a triangular profile).
#pragma once

namespace mcsteps {

struct AxisLimits {
  double speed = 100.0;          // top speed, units per second (> 0)
  double acceleration = 1000.0;  // units per second squared (> 0)
};

class MotionProfile {
 public:
  MotionProfile() = default;
  MotionProfile(double start, double target, const AxisLimits& limits);

  // Seconds from start to standstill on the target.
  double Duration() const { return m_Duration; }
  // Position after elapsed seconds (clamped to the profile's span).
  double PositionAt(double elapsed) const;
  double Start() const { return m_Start; }
  double Target() const { return m_Target; }

 private:
  double m_Start = 0.0;
  double m_Target = 0.0;
  double m_Speed = 0.0;         // the peak speed actually reached
  double m_Acceleration = 1.0;
  double m_RampTime = 0.0;      // seconds spent accelerating (and braking)
  double m_Duration = 0.0;
};

}  // namespace mcsteps
