/*
 * Stores the name, object, value and action given to Init and reads them back through get_Name and
 * get_Property.
 */
#include "UIVerb.h"

#include "HostComponentRegistry.h"

HOST_COMPONENT(L"UIVerb", CUIVerb);

const InterfaceMapEntry<CUIVerb>* CUIVerb::InterfaceMap() {
  static const InterfaceMapEntry<CUIVerb> kMap[] = {
      INTERFACE_ENTRY(CUIVerb, IUIVerb),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CUIVerb::Init(IString* name, IUnknown* object, LONG value, LONG action) {
  // The smart pointers take the new objects and let go of what an earlier Init left, so Init can
  // be called again.
  m_Name = name;
  m_Object = object;
  m_Value = value;
  m_Action = action;
  return S_OK;
}

LONG CUIVerb::get_Name(IString** name) {
  if (!name) return E_POINTER;
  *name = m_Name.Get();
  if (*name) (*name)->AddRef();
  return S_OK;
}

LONG CUIVerb::get_Property(LONG which, LONG* value) {
  if (!value) return E_POINTER;
  switch (which) {
    case VERBPROPERTY_ACTION:
      *value = m_Action;
      return S_OK;
    case VERBPROPERTY_VALUE:
      *value = m_Value;
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}
