/*
 * Implements the "Point" component: three coordinates behind one mutex, read together through
 * IPoint and written together through IPointEdit. CreateAt makes an instance and places it before
 * handing it out.
 */
#include "Point.h"

#include "HostComponentRegistry.h"

HOST_COMPONENT(L"Point", CPoint);

template <>
tagREFString IObjectInfoImpl<CPoint>::m_ObjectName = {5, L"Point"};

const InterfaceMapEntry<CPoint>* CPoint::InterfaceMap() {
  static const InterfaceMapEntry<CPoint> kMap[] = {
      INTERFACE_ENTRY(CPoint, IPoint),
      INTERFACE_ENTRY(CPoint, IPointEdit),
      INTERFACE_ENTRY(CPoint, IObjectInfo),
      INTERFACE_MAP_END,
  };
  return kMap;
}

IPoint* CPoint::CreateAt(double x, double y, double z) {
  IPoint* point = nullptr;
  if (_CreateInstance(nullptr, &IID_IPoint, reinterpret_cast<void**>(&point)) < 0 || !point) return nullptr;
  // The downcast from IPoint is valid because the instance was created as a CPoint. The setter's
  // status is ignored because put_Coordinates only ever returns S_OK.
  static_cast<CPoint*>(point)->put_Coordinates(x, y, z);
  return point;
}

LONG CPoint::get_Coordinates(double* x, double* y, double* z) {
  if (!x || !y || !z) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  *x = m_X;
  *y = m_Y;
  *z = m_Z;
  return S_OK;
}

LONG CPoint::put_Coordinates(double x, double y, double z) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_X = x;
  m_Y = y;
  m_Z = z;
  return S_OK;
}
