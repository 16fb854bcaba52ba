// IObjectInfoImpl<T>: the component's name, from the class's exported
// component-name record.
#pragma once

#include "StepInterfaces.h"

template <class T>
class IObjectInfoImpl : public IObjectInfo {
 public:
  // The component name; initialised data, exported.
  static tagREFString m_ObjectName;

  LONG GetName(LONG, tagREFString* name) override {
    if (!name) return E_POINTER;
    *name = m_ObjectName;
    return S_OK;
  }
};
