// Declared inputs of a component and their bindings ("InputParameters",
// "InputParameter" and the collection moniker of the host). Called on the
// host's thread, and on a step's worker thread through get_Input/get_Value.
#pragma once

#include "Collections.h"

class IString;

class IInputParameters : public INamedCollection {
 public:
  virtual LONG Reserved7() = 0;
  virtual LONG Reserved8() = 0;
  virtual LONG Reserved9() = 0;
  virtual LONG Reserved10() = 0;
  virtual LONG Reserved11() = 0;
  // Slot 12. Declares an input at the next index, accepting objects that
  // answer iid.
  virtual LONG AddInput(IString* name, IID iid, LONG flags) = 0;
  virtual LONG Reserved13() = 0;
  // Slot 14. The object now bound to the input (one reference), or null.
  virtual LONG get_Input(LONG index, IUnknown** object) = 0;
};

class IInputParameter : public IUnknown {
 public:
  // Slot 3. The bound value (one reference); negative status when unbound.
  virtual LONG get_Value(IUnknown** value) = 0;
  virtual LONG get_IID(IID* iid) = 0;  // slot 4
  virtual LONG put_IID(IID iid) = 0;   // slot 5
  virtual LONG Reserved6() = 0;
  virtual LONG get_Property1(IUnknown** value) = 0;  // slot 7
  virtual LONG put_Property1(IUnknown* value) = 0;   // slot 8
  // Slots 9, 10. What the binding refers to: an ICollectionMoniker when it
  // refers by name.
  virtual LONG get_Source(IUnknown** source) = 0;
  virtual LONG put_Source(IUnknown* source) = 0;
  virtual LONG get_Property2(IUnknown** value) = 0;  // slot 11
  virtual LONG put_Property2(IUnknown* value) = 0;   // slot 12
};

class ICollectionMoniker : public IUnknown {
 public:
  // Slot 3. Resolves the reference against the context collection.
  virtual LONG Bind(INamedCollection* context, LONG reserved) = 0;
};
