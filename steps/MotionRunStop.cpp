/*
 * Implements the record, forget and stop calls of MotionRunStop and the scope that pairs Record
 * with Forget.
 */
#include "MotionRunStop.h"

void MotionRunStop::Stop() {
  IMotionControl* controller = nullptr;
  SHORT mask = 0;
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    // Returns without doing anything unless a run is recorded and its stop flag is already set.
    if (!m_Controller || !m_StopFlag || m_StopFlag->load() == 0) return;
    controller = m_Controller;
    // The extra reference keeps the controller alive if the worker forgets it and lets go once the
    // mutex is released.
    controller->AddRef();
    mask = m_Mask;
  }
  // Called outside the mutex, so a worker in Record or Forget is not blocked behind the
  // controller.
  controller->Stop(mask);
  controller->Release();
}

bool MotionRunStop::Record(IMotionControl* controller, SHORT mask, const StepStopFlag* stopFlag) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  // A run already asked to stop records nothing, so its command is not sent.
  if (stopFlag && stopFlag->load() != 0) return false;
  m_Controller = controller;
  m_Mask = mask;
  m_StopFlag = stopFlag;
  return true;
}

void MotionRunStop::Forget() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Controller = nullptr;
  m_Mask = 0;
  m_StopFlag = nullptr;
}

MotionRunScope::MotionRunScope(MotionRunStop& stop, IMotionControl* controller, SHORT mask, void* stopFlag)
    : m_Stop(stop), m_StopFlag(static_cast<const StepStopFlag*>(stopFlag)), m_Recorded(false) {
  m_Recorded = m_Stop.Record(controller, mask, m_StopFlag);
}

MotionRunScope::~MotionRunScope() {
  // Forgets only what this scope recorded, leaving alone a record that Record refused.
  if (m_Recorded) m_Stop.Forget();
}

// A null flag reads as never stopped.
bool MotionRunScope::Stopped() const { return m_StopFlag && m_StopFlag->load() != 0; }
