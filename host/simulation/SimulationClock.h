// SimulationClock: the time base of a simulated controller, in simulated
// seconds since the clock was made.
//
// Simulated time runs at scale times the speed of its source: the process's
// steady clock, or a manual clock that moves only when told to. Changing the
// scale or the source never makes simulated time jump: the clock is rebased
// at the moment of the change. Motion is computed as a function of this time,
// so timed motion (profiles that take time to complete) needs nothing more
// from the clock than Now().
//
// Not synchronised: the owning controller calls it under its own lock.
#pragma once

class SimulationClock {
 public:
  // Seconds of a steady, monotonic source; replaceable for tests of the
  // clock itself.
  typedef double (*SecondsSource)();

  explicit SimulationClock(SecondsSource steadySeconds = &SteadySeconds);

  // Simulated seconds since construction; never decreases.
  double Now() const;

  // False (nothing changed) unless scale is finite and not negative.
  bool SetScale(double scale);
  double Scale() const { return m_Scale; }

  // Switches between the steady source and the manual clock.
  void UseManual(bool manual);
  bool IsManual() const { return m_Manual; }

  // Moves the manual clock on by seconds of source time. False (nothing
  // changed) when the steady source is in use, or seconds is negative or
  // not finite.
  bool Advance(double seconds);

  // The process's steady clock in seconds.
  static double SteadySeconds();

 private:
  double SourceSeconds() const;
  // Makes the current simulated time the base of what follows.
  void Rebase();

  SecondsSource m_SteadySeconds;
  double m_Scale;
  bool m_Manual;
  double m_ManualSeconds;  // the manual clock's reading
  double m_SourceOrigin;   // source reading at the last rebase
  double m_SimulatedBase;  // simulated time at the last rebase
};
