// What a host module reports about its own objects: how many are alive.
// Every host module offers the component "ObjectCensus" through its own
// CreateFunction (not through the global component collection, which names
// one module per component); tests and long runs ask each module in turn to
// see that the objects handed out were all given back.
#pragma once

#include "InterfaceIds.h"
#include "Unknown.h"

class IObjectCensus : public IUnknown {
 public:
  // Slot 3. The number of the module's objects alive now, this census
  // object included.
  virtual LONG get_LiveObjects(LONG* count) = 0;
};

// Derived from the name like every identifier; it belongs to the host and
// its tools, not to the motion-step module.
inline const IID IID_IObjectCensus = __IIDOfc("IObjectCensus");
