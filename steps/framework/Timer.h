// CTimer: the timing part of the step templates, the duration of the last
// run and the instant at which the current (or last) run started.
//
// Instants come from the real-time clock (clock_gettime, CLOCK_REALTIME) as
// 32-bit seconds and nanoseconds, so a change of the system time during a run
// changes its measured duration.
//
// Threads. The start instant (both of its halves) and the duration are each
// one atomic 64-bit word, so a run on one thread and a reader on another
// need no lock: a reader sees a whole instant and a whole duration, each the
// one some run stored last. Two runs that overlap each measure from the
// latest start, as they would under a lock. The synchronous template relies
// on this; the asynchronous one also keeps its state lock around the timer.
#pragma once

#include <stdint.h>
#include <time.h>

#include <atomic>

// One reading of the real-time clock, each part a 32-bit signed integer.
struct alignas(8) TimerInstant {
  int32_t m_Seconds;
  int32_t m_Nanoseconds;
};

static_assert(std::atomic<TimerInstant>::is_always_lock_free && std::atomic<double>::is_always_lock_free,
              "the timer's instant and duration are single atomic words");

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

  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;

  // Reads the clock into the start instant.
  void Start() { m_Start.store(Now(), std::memory_order_release); }
  // Stores and returns the time from the start instant to now.
  double Stop() {
    const TimerInstant start = m_Start.load(std::memory_order_acquire);
    const double duration = MillisecondsBetween(start, Now());
    m_Duration.store(duration, std::memory_order_release);
    return duration;
  }

  double Duration() const { return m_Duration.load(std::memory_order_acquire); }
  TimerInstant StartInstant() const { return m_Start.load(std::memory_order_acquire); }

 protected:
  std::atomic<double> m_Duration;      // milliseconds of the last run; 0.0 before the first
  std::atomic<TimerInstant> m_Start;   // start of the current or last run
};
