// IUnknown: the three operations that begin every interface.
// Implemented by every component. Any thread may call them; reference counts
// are atomic.
#pragma once

#include "ComponentTypes.h"

class IUnknown {
 public:
  // Slot 0. Writes the requested interface with one new reference into *out
  // and returns 0, or writes null and returns E_NOINTERFACE.
  virtual LONG QueryInterface(const IID& iid, void** out) = 0;
  // Slot 1. Adds a reference; returns the new count.
  virtual LONG AddRef() = 0;
  // Slot 2. Drops a reference; returns the new count. At zero the object is gone.
  virtual LONG Release() = 0;
};
