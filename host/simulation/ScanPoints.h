// CScanPoints: the points object of a simulated scanner's reading, a fixed
// list of points. As ISimpleCollection, get_Count is the number of points
// and get_Item(i) a new "Point" (IPoint) at the i-th point. It names itself
// through IObjectInfo ("ScanPoints"); it is made only by the scanner.
//
// Threads: any thread; the list never changes after it is made.
#pragma once

#include <vector>

#include "CObject.h"
#include "Collections.h"
#include "ObjectInfoImpl.h"
#include "ScannerProfile.h"

class CScanPoints final : public CObject<CScanPoints>, public IObjectInfoImpl<CScanPoints>, public ISimpleCollection {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CScanPoints>* InterfaceMap();

  // A new points object holding points, as IUnknown with one reference, or
  // null.
  static IUnknown* Create(const std::vector<ScanPoint>& points);

  // ISimpleCollection
  LONG get_Count(LONG* count) override;
  // E_INVALIDARG (and null) for an index outside the list; E_FAIL when no
  // point can be made.
  LONG get_Item(LONG index, IUnknown** item) override;

 private:
  std::vector<ScanPoint> m_Points;
};
