/*
 * Wraps a copied list of scan points as ISimpleCollection. Create copies the vector into a fresh
 * instance and get_Count reports its size. Each get_Item call builds a new Point object from the
 * stored coordinates, so callers own what they receive and later changes to a Point never reach
 * the list.
 */
#include "ScanPoints.h"

#include <new>

#include "Point.h"

template <>
tagREFString IObjectInfoImpl<CScanPoints>::m_ObjectName = {10, L"ScanPoints"};

const InterfaceMapEntry<CScanPoints>* CScanPoints::InterfaceMap() {
  static const InterfaceMapEntry<CScanPoints> kMap[] = {
      INTERFACE_ENTRY(CScanPoints, ISimpleCollection),
      INTERFACE_ENTRY(CScanPoints, IObjectInfo),
      INTERFACE_MAP_END,
  };
  return kMap;
}

IUnknown* CScanPoints::Create(const std::vector<ScanPoint>& points) {
  IUnknown* object = nullptr;
  if (_CreateInstance(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&object)) < 0 || !object) return nullptr;
  CScanPoints* self = static_cast<CScanPoints*>(static_cast<CObject<CScanPoints>*>(object));
  // Copying the vector can throw, for example on allocation failure. The half-made object is then
  // released, so no reference is left behind and the caller gets null.
  try {
    self->m_Points = points;
  } catch (...) {
    object->Release();
    return nullptr;
  }
  return object;
}

LONG CScanPoints::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(m_Points.size());
  return S_OK;
}

LONG CScanPoints::get_Item(LONG index, IUnknown** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // Negative indices are rejected before the size_t cast, which would otherwise turn -1 into a
  // huge value.
  if (index < 0 || static_cast<size_t>(index) >= m_Points.size()) return E_INVALIDARG;
  const ScanPoint& point = m_Points[static_cast<size_t>(index)];
  IPoint* made = CPoint::CreateAt(point.x, point.y, point.z);
  if (!made) return E_FAIL;
  *item = made;
  return S_OK;
}
