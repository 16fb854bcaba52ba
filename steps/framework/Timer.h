// CTimer: the timing part of the step templates, the duration of the last
// run and the instant at which the current (or last) run started.
//
// Instants come from the real-time clock (clock_gettime, CLOCK_REALTIME) as
// 32-bit seconds and nanoseconds, so a change of the system time during a run
// changes its measured duration. CTimer does no locking of its own: a
// template that shares it between threads guards it.
#pragma once

#include <stdint.h>
#include <time.h>

// One reading of the real-time clock, each part a 32-bit signed integer.
struct TimerInstant {
  int32_t m_Seconds;
  int32_t m_Nanoseconds;
};

class CTimer {
 public:
  // The start instant is the creation time; no run has been measured yet.
  CTimer() : m_Duration(0.0), m_Start(Now()) {}

  // The real-time clock now, its seconds truncated to 32 bits.
  static TimerInstant Now() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return {static_cast<int32_t>(now.tv_sec), static_cast<int32_t>(now.tv_nsec)};
  }

  // Milliseconds from start to end: the whole seconds times 1000 formed as a
  // 32-bit integer, plus the nanosecond difference (a 32-bit integer)
  // divided by 1 000 000. The 32-bit products wrap like the framework's
  // 32-bit arithmetic instead of overflowing.
  static double MillisecondsBetween(TimerInstant start, TimerInstant end) {
    uint32_t seconds = static_cast<uint32_t>(end.m_Seconds) - static_cast<uint32_t>(start.m_Seconds);
    int32_t wholeMilliseconds = static_cast<int32_t>(seconds * 1000u);
    int32_t nanoseconds = static_cast<int32_t>(static_cast<uint32_t>(end.m_Nanoseconds) -
                                               static_cast<uint32_t>(start.m_Nanoseconds));
    return static_cast<double>(wholeMilliseconds) + nanoseconds / 1000000.0;
  }

  // Reads the clock into the start instant.
  void Start() { m_Start = Now(); }
  // Stores and returns the time from the start instant to now.
  double Stop() {
    m_Duration = MillisecondsBetween(m_Start, Now());
    return m_Duration;
  }

  double Duration() const { return m_Duration; }
  TimerInstant StartInstant() const { return m_Start; }

 protected:
  double m_Duration;     // milliseconds of the last run; 0.0 before the first
  TimerInstant m_Start;  // start of the current or last run
};
