// AxisMotion: where one simulated axis is, as a function of simulated time.
//
// An axis either holds a position or jogs at a constant speed from where it
// was when the jog began. Every change of motion is made at a given time and
// starts from the position the axis has reached by then. A timed move is one
// more kind of segment here (start, target, profile), evaluated the same way.
#pragma once

class AxisMotion {
 public:
  // The position at time now (not before the last change).
  double PositionAt(double now) const { return m_Position + m_Speed * (now - m_Since); }
  // The jog speed; 0.0 when the axis holds a position.
  double Speed() const { return m_Speed; }
  bool IsJogging() const { return m_Speed != 0.0; }

  // From now on the axis holds position.
  void HoldAt(double position, double now) {
    m_Position = position;
    m_Since = now;
    m_Speed = 0.0;
  }
  // From now on the axis moves at speed from where it is; speed 0.0 holds.
  void JogAt(double speed, double now) {
    m_Position = PositionAt(now);
    m_Since = now;
    m_Speed = speed;
  }
  // The axis holds where it is at now.
  void StopAt(double now) { HoldAt(PositionAt(now), now); }

 private:
  double m_Position = 0.0;  // at m_Since
  double m_Since = 0.0;
  double m_Speed = 0.0;
};
