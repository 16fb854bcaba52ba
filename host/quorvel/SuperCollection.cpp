/*
 * Implements the entry list as a plain vector with no lock, matching the header's rule that reads
 * and changes are not concurrent. Each accessor checks the index through EntryAt and hands out the
 * name or value with an added reference; get_Index scans names in order.
 */
#include "SuperCollection.h"

#include <string>

#include "HostComponentRegistry.h"
#include "HostKeyText.h"

HOST_COMPONENT(L"SuperCollection", CSuperCollection);

const InterfaceMapEntry<CSuperCollection>* CSuperCollection::InterfaceMap() {
  static const InterfaceMapEntry<CSuperCollection> kMap[] = {
      INTERFACE_ENTRY(CSuperCollection, ISuperCollection),
      INTERFACE_ENTRY(CSuperCollection, INamedCollection),
      INTERFACE_ENTRY(CSuperCollection, ISimpleCollection),
      INTERFACE_MAP_END,
  };
  return kMap;
}

const CSuperCollection::Entry* CSuperCollection::EntryAt(LONG index) const {
  // The pointer points into m_Entries and is valid only until the next Add, which may reallocate
  // the vector.
  if (index < 0 || static_cast<size_t>(index) >= m_Entries.size()) return nullptr;
  return &m_Entries[static_cast<size_t>(index)];
}

LONG CSuperCollection::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(m_Entries.size());
  return S_OK;
}

LONG CSuperCollection::get_Item(LONG index, IUnknown** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  const Entry* entry = EntryAt(index);
  if (!entry) return E_INVALIDARG;
  if (!entry->value.Get()) return S_FALSE;
  entry->value->AddRef();
  *item = entry->value.Get();
  return S_OK;
}

LONG CSuperCollection::get_Index(IUnknown* key, LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  if (!key) return E_POINTER;
  std::wstring wanted;
  if (!HostKeyText(key, &wanted)) return E_INVALIDARG;
  std::wstring name;
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    // Entries with a null name, or a name whose text cannot be read, are skipped rather than
    // failing the look-up.
    if (!m_Entries[i].name.Get() || !HostKeyText(m_Entries[i].name.Get(), &name)) continue;
    if (SameTextIgnoringCase(name, wanted)) {
      *index = static_cast<LONG>(i);
      return S_OK;
    }
  }
  return E_FAIL;
}

LONG CSuperCollection::get_ItemName(LONG index, IString** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  const Entry* entry = EntryAt(index);
  if (!entry) return E_INVALIDARG;
  if (!entry->name.Get()) return S_FALSE;
  entry->name->AddRef();
  *name = entry->name.Get();
  return S_OK;
}

LONG CSuperCollection::Add(IString* name, IUnknown* value, IUnknown* descriptor, LONG flags) {
  try {
    // If push_back throws, nothing is appended and E_FAIL is returned. Names are not checked, so
    // duplicates are kept and get_Index finds the earliest.
    m_Entries.push_back(Entry{name, value, descriptor, flags});
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}
