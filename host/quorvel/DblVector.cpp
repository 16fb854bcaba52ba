/*
 * Registers the DblVector component and implements element access over m_Values. Count reads the
 * size or resizes the vector. Item reads or writes one entry only after InRange has checked the
 * index, so no access goes past the end.
 */
#include "DblVector.h"

#include "HostComponentRegistry.h"

HOST_COMPONENT(L"DblVector", CDblVector);

const InterfaceMapEntry<CDblVector>* CDblVector::InterfaceMap() {
  static const InterfaceMapEntry<CDblVector> kMap[] = {
      INTERFACE_ENTRY(CDblVector, IDblVector),
      INTERFACE_ENTRY(CDblVector, IDataPersist),
      INTERFACE_ENTRY(CDblVector, IObjectInfo),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CDblVector::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(m_Values.size());
  return S_OK;
}

LONG CDblVector::put_Count(LONG count) {
  if (count < 0) return E_INVALIDARG;
  try {
    // resize can throw for a huge count; the catch turns that into E_FAIL so no exception crosses
    // the interface.
    m_Values.resize(static_cast<size_t>(count), 0.0);
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

LONG CDblVector::get_Item(LONG index, double* value) {
  if (!value) return E_POINTER;
  if (!InRange(index)) {
    *value = 0.0;
    return E_INVALIDARG;
  }
  *value = m_Values[static_cast<size_t>(index)];
  return S_OK;
}

LONG CDblVector::put_Item(LONG index, double value) {
  if (!InRange(index)) return E_INVALIDARG;
  m_Values[static_cast<size_t>(index)] = value;
  return S_OK;
}
