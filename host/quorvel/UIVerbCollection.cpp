/*
 * Registers the verb collection and supplies its verb factory, which asks the host for a new
 * "UIVerb" by name.
 */
#include "UIVerbCollection.h"

#include "HostComponentRegistry.h"
#include "HostObjectFactory.h"

HOST_COMPONENT(L"UIVerbCollection", CUIVerbCollection);

const InterfaceMapEntry<CUIVerbCollection>* CUIVerbCollection::InterfaceMap() {
  static const InterfaceMapEntry<CUIVerbCollection> kMap[] = {
      INTERFACE_ENTRY(CUIVerbCollection, IUIVerbCollection),
      INTERFACE_MAP_END,
  };
  return kMap;
}

IUIVerb* CUIVerbCollection::CreateVerbObject() {
  // The object is requested for IID_IUIVerb, which is what makes this cast to IUIVerb* match.
  return static_cast<IUIVerb*>(CreateHostComponent(L"UIVerb", IID_IUIVerb));
}
