// A scoped hold on a statically initialised POSIX mutex. Host modules keep
// their module-wide state behind such mutexes: a pthread_mutex_t initialised
// with PTHREAD_MUTEX_INITIALIZER has no constructor or destructor to run, so
// it stays usable while other modules tear down at process exit.
#pragma once

#include <pthread.h>

class HostLock {
 public:
  explicit HostLock(pthread_mutex_t& mutex) : m_Mutex(mutex) { pthread_mutex_lock(&m_Mutex); }
  ~HostLock() { pthread_mutex_unlock(&m_Mutex); }
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;

 private:
  pthread_mutex_t& m_Mutex;
};
