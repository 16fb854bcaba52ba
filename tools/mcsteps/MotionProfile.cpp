/*
 * Plans a move once, in the constructor, as a trapezoidal or triangular speed profile; PositionAt
 * then only evaluates the stored ramp time, peak speed and duration.
 */
#include "MotionProfile.h"

#include <math.h>

namespace mcsteps {

MotionProfile::MotionProfile(double start, double target, const AxisLimits& limits)
    : m_Start(start), m_Target(target), m_Acceleration(limits.acceleration) {
  double distance = fabs(target - start);
  if (distance == 0.0) return;
  // Accelerating and braking each cover speed²/(2·acceleration), 10 units together with the
  // defaults, so a 50-unit move cruises: ramp 0.1 s, duration 0.6 s.
  double rampDistance = limits.speed * limits.speed / limits.acceleration;  // accelerate + brake
  if (distance >= rampDistance) {
    m_Speed = limits.speed;
    m_RampTime = limits.speed / limits.acceleration;
    m_Duration = distance / limits.speed + m_RampTime;
  } else {
    // Each half covers half the distance: a 4-unit move ramps about 0.063 s, peaking near 63
    // units/s.
    m_RampTime = sqrt(distance / limits.acceleration);
    m_Speed = limits.acceleration * m_RampTime;
    m_Duration = 2.0 * m_RampTime;
  }
}

double MotionProfile::PositionAt(double elapsed) const {
  if (elapsed <= 0.0) return m_Start;
  if (elapsed >= m_Duration) return m_Target;
  double direction = m_Target >= m_Start ? 1.0 : -1.0;
  double travelled;
  if (elapsed < m_RampTime) {
    travelled = 0.5 * m_Acceleration * elapsed * elapsed;
  } else if (elapsed <= m_Duration - m_RampTime) {
    travelled = 0.5 * m_Speed * m_RampTime + m_Speed * (elapsed - m_RampTime);
  } else {
    double remaining = m_Duration - elapsed;
    // Braking is measured back from the end, e.g. 0.05 s before it the 50-unit move is 1.25 short.
    travelled = fabs(m_Target - m_Start) - 0.5 * m_Acceleration * remaining * remaining;
  }
  return m_Start + direction * travelled;
}

}  // namespace mcsteps
