/*
 * Turns readings of a source clock into simulated seconds as base plus scale times the source time
 * since the origin; each change of scale or source first folds the time so far into the base.
 */
#include "SimulationClock.h"

#include <math.h>
#include <time.h>

SimulationClock::SimulationClock(SecondsSource steadySeconds)
    : m_SteadySeconds(steadySeconds ? steadySeconds : &SteadySeconds),
      m_Scale(1.0),
      m_Manual(false),
      m_ManualSeconds(0.0),
      m_SourceOrigin(0.0),
      m_SimulatedBase(0.0) {
  // Taken after every member is set, so Now() starts at 0.
  m_SourceOrigin = SourceSeconds();
}

double SimulationClock::SteadySeconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double SimulationClock::SourceSeconds() const { return m_Manual ? m_ManualSeconds : m_SteadySeconds(); }

double SimulationClock::Now() const {
  double elapsed = SourceSeconds() - m_SourceOrigin;
  if (elapsed < 0.0) elapsed = 0.0;  // a source that steps back does not take time back
  return m_SimulatedBase + m_Scale * elapsed;
}

void SimulationClock::Rebase() {
  m_SimulatedBase = Now();
  m_SourceOrigin = SourceSeconds();
}

bool SimulationClock::SetScale(double scale) {
  if (!isfinite(scale) || scale < 0.0) return false;
  Rebase();
  m_Scale = scale;
  return true;
}

void SimulationClock::UseManual(bool manual) {
  if (manual == m_Manual) return;
  // Now() must be read under the old source and the origin under the new one; the other order
  // would make simulated time jump.
  m_SimulatedBase = Now();
  m_Manual = manual;
  m_SourceOrigin = SourceSeconds();
}

bool SimulationClock::Advance(double seconds) {
  if (!m_Manual || !isfinite(seconds) || seconds < 0.0) return false;
  m_ManualSeconds += seconds;
  return true;
}
