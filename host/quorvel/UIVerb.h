// CUIVerb: the "UIVerb" component, one command that a component offers the
// user interface: its text, an object, a further value and an action number.
//
// The verb keeps a reference to the name string and to the object it was
// initialised with. Threads: the host's (user-interface) thread.
#pragma once

#include "CObject.h"
#include "SmartPtr.h"
#include "StringsAndVariants.h"
#include "UserInterface.h"

// Property numbers of get_Property.
const LONG VERBPROPERTY_VALUE = 1;  // the further value given to Init

class CUIVerb final : public CObject<CUIVerb>, public IUIVerb {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CUIVerb>* InterfaceMap();

  CUIVerb() : m_Value(0), m_Action(0) {}

  // Slot 3. Replaces everything the verb held; name and object may be null
  // (a null name makes a separator). Always 0.
  LONG Init(IString* name, IUnknown* object, LONG value, LONG action) override;
  // Slot 4. The name with one reference; null (and 0) for a separator.
  LONG get_Name(IString** name) override;
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  // Slot 8. VERBPROPERTY_ACTION: the action number; VERBPROPERTY_VALUE: the
  // further value. E_INVALIDARG for any other property.
  LONG get_Property(LONG which, LONG* value) override;

 private:
  SmartPtr<IString> m_Name;
  SmartPtr<IUnknown> m_Object;
  LONG m_Value;
  LONG m_Action;
};
