/*
 * Implements the section collection. Create copies a section's entries into m_Entries, and the
 * getters index that vector, making a new host string for each value or key asked for. get_Index
 * walks the entries using the settings file's name match, which ignores letter case.
 */
#include "RegistrySection.h"

#include "HostKeyText.h"
#include "HostObjectFactory.h"

namespace {

tagREFString ViewOf(const std::wstring& text) { return {static_cast<LONG>(text.size()), text.data()}; }

}  // namespace

const InterfaceMapEntry<CRegistrySection>* CRegistrySection::InterfaceMap() {
  static const InterfaceMapEntry<CRegistrySection> kMap[] = {
      INTERFACE_ENTRY(CRegistrySection, INamedCollection),
      INTERFACE_ENTRY(CRegistrySection, ISimpleCollection),
      INTERFACE_MAP_END,
  };
  return kMap;
}

INamedCollection* CRegistrySection::Create(const SettingsSection& section) {
  // The nothrow form of new makes running out of memory a null result rather than an exception.
  CRegistrySection* collection = new (std::nothrow) CRegistrySection();
  if (!collection) return nullptr;
  try {
    collection->m_Entries = section.entries;
  } catch (...) {
    // The creation reference is dropped, so a failed copy leaves nothing for the caller to
    // release.
    collection->Release();
    return nullptr;
  }
  return collection;  // the creation reference is the caller's
}

LONG CRegistrySection::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(m_Entries.size());
  return S_OK;
}

LONG CRegistrySection::get_Item(LONG index, IUnknown** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // Negative indexes are checked before the cast to size_t, where -1 would turn into a huge value.
  if (index < 0 || static_cast<size_t>(index) >= m_Entries.size()) return E_INVALIDARG;
  IString* value = CreateHostString(ViewOf(m_Entries[static_cast<size_t>(index)].value));
  if (!value) return E_FAIL;
  *item = value;
  return S_OK;
}

LONG CRegistrySection::get_Index(IUnknown* key, LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  std::wstring name;
  if (!HostKeyText(key, &name)) return key ? E_INVALIDARG : E_POINTER;
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    // The first match wins; a section from the parser holds no duplicate keys, because AddEntry
    // merges them.
    if (SameSettingsName(m_Entries[i].key, name)) {
      *index = static_cast<LONG>(i);
      return S_OK;
    }
  }
  return E_FAIL;
}

LONG CRegistrySection::get_ItemName(LONG index, IString** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= m_Entries.size()) return E_INVALIDARG;
  IString* key = CreateHostString(ViewOf(m_Entries[static_cast<size_t>(index)].key));
  if (!key) return E_FAIL;
  *name = key;
  return S_OK;
}
