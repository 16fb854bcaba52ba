// CGlobalComponentCollection: the "GlobalComponentCollection" component, the
// host's one global component collection. Every creation returns a new
// reference to the same process-wide object, which is never destroyed (it
// may still be referenced by modules tearing down at exit).
//
// It resolves names through the component table (ComponentTable.h): slot 16
// creates components, slots 4 and 5 hand out descriptors by index and find
// the index of a name. Any thread.
#pragma once

#include "CObject.h"
#include "ComponentCollection.h"

class CGlobalComponentCollection final : public CObject<CGlobalComponentCollection>,
                                         public IComponentCollection {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CGlobalComponentCollection>* InterfaceMap();

  // The creation function registered for the component: answers iid on the
  // single instance, creating it on first use. Hides CObject's, which would
  // build a new collection each time.
  static LONG _CreateInstance(void* outer, const IID* iid, void** object);

  LONG Reserved3() override { return E_NOTIMPL; }
  // Slot 4. A new descriptor of the table entry at index; E_INVALIDARG for
  // an index outside the table.
  LONG get_Item(LONG index, IUnknown** item) override;
  // Slot 5. The table index of the component named by key (an IString, or a
  // variant holding one), compared exactly; E_FAIL when none is named so.
  LONG get_Index(IUnknown* key, LONG* index) override;
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG Reserved9() override { return E_NOTIMPL; }
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG Reserved11() override { return E_NOTIMPL; }
  LONG Reserved12() override { return E_NOTIMPL; }
  LONG Reserved13() override { return E_NOTIMPL; }
  LONG Reserved14() override { return E_NOTIMPL; }
  LONG Reserved15() override { return E_NOTIMPL; }
  // Slot 16. With an iid, a new instance of the named component (its module
  // is loaded and handed this collection first); with a null iid, a new
  // descriptor as IComponentString. *object stays null on failure: E_FAIL
  // for a name not in the table or a component that cannot be had, else the
  // creator's status.
  LONG CreateComponent(tagREFString name, const IID* iid, void** object) override;
};

// The global collection when it has been created (borrowed: it lives for the
// rest of the process), else null. Any thread.
IComponentCollection* ExistingGlobalComponentCollection();
