// The host's side of a collection moniker (module Quorvel): naming it, and
// reading what its last Bind resolved. Steps never call this interface; they
// only call ICollectionMoniker::Bind (Inputs.h). Hosts, tools, tests and the
// host's own "InputParameter" bindings do.
//
// Its identifier belongs to the host alone: it is not in the list of
// identifiers the motion-step module derives and exports. Each binary that
// includes this header derives its own copy, by the same rule, when it is
// loaded.
#pragma once

#include "Collections.h"
#include "InterfaceIds.h"
#include "StringsAndVariants.h"

// Implemented by "CollectionMoniker". Any thread: a step's worker thread
// reads the resolved value (through the binding's get_Value) while the
// host's thread may rename or rebind the moniker.
//
// How a name resolves (ICollectionMoniker::Bind with a context collection):
// - the whole name is looked up in the context (get_Index, then get_Item):
//   the item found is the moniker's value;
// - otherwise a dotted name "Item.Parameter" names a parameter of a context
//   item that answers IParameters. The dot that splits it is the first one,
//   from the left, whose two sides both resolve. The moniker then refers to
//   that parameter by name, live: every read of its value gives the
//   parameter's value at that moment (IParameters::get_ItemVariant).
// A Bind that resolves nothing, or is given no context, leaves the moniker
// unresolved. The moniker keeps one reference to the item it resolved, so a
// step bound to a parameter of its own keeps itself alive until it is bound
// again or unbound.
class ICollectionMonikerEdit : public IUnknown {
 public:
  // Slot 3. Replaces the name with a copy of the text (null: no name) and
  // drops the resolution of the last Bind. Always 0.
  virtual LONG put_Name(IString* name) = 0;
  // Slot 4. A new string holding the name (one reference); null with
  // S_FALSE when the moniker has no name.
  virtual LONG get_Name(IString** name) = 0;
  // Slot 5. The value the last Bind resolved (one reference): the item, or
  // the current value of the parameter it refers to, as a variant. Null and
  // E_FAIL when unresolved, or when the parameter can no longer be found;
  // E_FAIL too when live references lead back into themselves.
  virtual LONG get_ResolvedValue(IUnknown** value) = 0;
  // Slot 6. Forgets the resolution of the last Bind. Always 0.
  virtual LONG Unbind() = 0;
};

inline const IID IID_ICollectionMonikerEdit = __IIDOfc("ICollectionMonikerEdit");
