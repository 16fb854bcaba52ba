// The host's global component collection and its component descriptors.
// Implemented by the host ("GlobalComponentCollection", "ComponentString"
// of module Brindal); called by modules on any thread.
#pragma once

#include "Unknown.h"

class IString;

// A descriptor of one creatable component: its module and component name.
class IComponentString : public IUnknown {
 public:
  virtual LONG Reserved3() = 0;
  virtual LONG Reserved4() = 0;
  // Slot 5. A new instance of the described component as *iid (one reference).
  virtual LONG CreateInstance(const IID* iid, void** object) = 0;
  // Slot 6. Field 1 = component name, field 4 = module name.
  virtual LONG SetField(LONG field, tagREFString text) = 0;
};

const LONG COMPONENTFIELD_NAME = 1;
const LONG COMPONENTFIELD_MODULE = 4;

class IComponentCollection : public IUnknown {
 public:
  virtual LONG Reserved3() = 0;
  // Slot 4. The descriptor registered at index (one reference).
  virtual LONG get_Item(LONG index, IUnknown** item) = 0;
  // Slot 5. The index of the component registered under the name held by key
  // (an IString); negative status when there is none.
  virtual LONG get_Index(IUnknown* key, LONG* index) = 0;
  virtual LONG Reserved6() = 0;
  virtual LONG Reserved7() = 0;
  virtual LONG Reserved8() = 0;
  virtual LONG Reserved9() = 0;
  virtual LONG Reserved10() = 0;
  virtual LONG Reserved11() = 0;
  virtual LONG Reserved12() = 0;
  virtual LONG Reserved13() = 0;
  virtual LONG Reserved14() = 0;
  virtual LONG Reserved15() = 0;
  // Slot 16. A new instance of the named component as *iid; with a null iid,
  // the component's descriptor (IComponentString). *object stays null on failure.
  virtual LONG CreateComponent(tagREFString name, const IID* iid, void** object) = 0;
};
