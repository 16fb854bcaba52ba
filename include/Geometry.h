// A point in space (the host's point component).
#pragma once

#include "Unknown.h"

class IPoint : public IUnknown {
 public:
  // Slot 3.
  virtual LONG get_Coordinates(double* x, double* y, double* z) = 0;
};
