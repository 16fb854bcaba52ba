// The record of an asynchronous step's worker thread, created by TurnOn and
// destroyed by the worker's tear-down.
#pragma once

#include <pthread.h>

#include <atomic>

#include "ComponentTypes.h"

typedef void* (*WORKERSTARTROUTINE)(void* argument);

struct StepWorkerRecord {
  pthread_t m_Thread;                    // the worker; pthread_t() when no thread runs
  WORKERSTARTROUTINE m_StartRoutine;     // the template's WorkerThread
  void* m_Argument;                      // the step's IStep sub-object
  pthread_attr_t m_Attributes;           // detached
  pthread_attr_t* m_AttributesPointer;   // &m_Attributes once initialised
};

// The stop flag shared by TurnOff (writes 1) and the worker's Execute (may
// read it): a 32-bit integer, 0 = go on, 1 = stop requested. Readers load it
// atomically.
typedef std::atomic<LONG> StepStopFlag;
static_assert(sizeof(StepStopFlag) == sizeof(LONG), "the stop flag is a 32-bit integer");
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the stop flag needs no lock");
