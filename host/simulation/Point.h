// CPoint: the "Point" component, a point in space (IPoint) whose
// coordinates the host sets through IPointEdit. It names itself through
// IObjectInfo. New points are at (0, 0, 0).
//
// Threads: any thread; the three coordinates are read and set together
// under the point's lock.
#pragma once

#include <mutex>

#include "CObject.h"
#include "Geometry.h"
#include "HostMotion.h"
#include "ObjectInfoImpl.h"

class CPoint final : public CObject<CPoint>, public IObjectInfoImpl<CPoint>, public IPoint, public IPointEdit {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CPoint>* InterfaceMap();

  // A new point at (x, y, z) as IPoint with one reference, or null.
  static IPoint* CreateAt(double x, double y, double z);

  // IPoint. E_POINTER when any output is null (nothing written).
  LONG get_Coordinates(double* x, double* y, double* z) override;

  // IPointEdit
  LONG put_Coordinates(double x, double y, double z) override;

 private:
  std::mutex m_Mutex;
  double m_X = 0.0;
  double m_Y = 0.0;
  double m_Z = 0.0;
};
