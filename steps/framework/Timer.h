// CTimer: the start instant of a run and the duration of the last one.
#pragma once

#include <stdint.h>

class CTimer {
 public:
  CTimer() : m_StartSeconds(0), m_StartNanoseconds(0), m_Duration(0.0) {}

 protected:
  int32_t m_StartSeconds;
  int32_t m_StartNanoseconds;
  double m_Duration;
};
