// The one lock of the module's own state: it guards reading and replacing
// gGlobalComponentCollection, which a host's threads may reach together.
#pragma once

#include <pthread.h>

class ModuleStateLock {
 public:
  ModuleStateLock() { pthread_mutex_lock(&s_Mutex); }
  ~ModuleStateLock() { pthread_mutex_unlock(&s_Mutex); }
  ModuleStateLock(const ModuleStateLock&) = delete;
  ModuleStateLock& operator=(const ModuleStateLock&) = delete;

 private:
  static pthread_mutex_t s_Mutex;
};
