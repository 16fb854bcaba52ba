// CUIVerbCollection: the "UIVerbCollection" component, an ordered collection
// of verbs. Its behaviour is the module's IVerbCollectionImpl, shared as
// source; only the creation of a new "UIVerb" is the host's own.
//
// Threads: the host's (user-interface) thread.
#pragma once

#include "CObject.h"
#include "../../steps/framework/VerbCollectionImpl.h"

class CUIVerbCollection final : public CObject<CUIVerbCollection>,
                                public IVerbCollectionImpl<CUIVerbCollection> {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CUIVerbCollection>* InterfaceMap();

  // A new "UIVerb" from the host's component collection, or null. Hides the
  // module's factory of IVerbCollectionImpl.
  static IUIVerb* CreateVerbObject();
};
