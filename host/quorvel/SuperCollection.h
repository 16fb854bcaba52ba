// CSuperCollection: the "SuperCollection" component, an ordered list of
// entries (name, value, descriptor, flags). It answers ISuperCollection,
// INamedCollection and ISimpleCollection through one sub-object.
//
// Names are host strings or null; look-up by name ignores letter case and
// finds the first entry so named. The collection holds one reference to each
// name, value and descriptor it keeps.
//
// Threads: one collection may be read on several threads at once; a
// collection that is being changed must not be read at the same time.
#pragma once

#include <vector>

#include "CObject.h"
#include "Collections.h"
#include "SmartPtr.h"
#include "StringsAndVariants.h"

class CSuperCollection final : public CObject<CSuperCollection>, public ISuperCollection {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CSuperCollection>* InterfaceMap();

  LONG get_Count(LONG* count) override;
  // Slot 4. The entry's value with one reference (null with S_FALSE when
  // the entry has none); E_INVALIDARG for an index outside the collection.
  LONG get_Item(LONG index, IUnknown** item) override;
  // Slot 5. The first entry whose name equals the key's text ignoring case;
  // the key is a host string or a variant holding one. E_FAIL when no entry
  // is so named, E_INVALIDARG when the key carries no text.
  LONG get_Index(IUnknown* key, LONG* index) override;
  // Slot 6. The entry's name with one reference; null with S_FALSE when the
  // entry has none; E_INVALIDARG for an index outside the collection.
  LONG get_ItemName(LONG index, IString** name) override;
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG Reserved9() override { return E_NOTIMPL; }
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG Reserved11() override { return E_NOTIMPL; }
  LONG Reserved12() override { return E_NOTIMPL; }
  LONG Reserved13() override { return E_NOTIMPL; }
  LONG Reserved14() override { return E_NOTIMPL; }
  LONG Reserved15() override { return E_NOTIMPL; }
  // Slot 16. Appends one entry; any of the three objects may be null.
  LONG Add(IString* name, IUnknown* value, IUnknown* descriptor, LONG flags) override;

 private:
  struct Entry {
    SmartPtr<IString> name;
    SmartPtr<IUnknown> value;
    SmartPtr<IUnknown> descriptor;
    LONG flags;
  };

  const Entry* EntryAt(LONG index) const;

  std::vector<Entry> m_Entries;
};
