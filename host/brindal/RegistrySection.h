// CRegistrySection: one section of the registry, handed out by
// IRegistry::GetSection as a named collection. Item i is the value of the
// section's i-th entry (a new host string each time), its item name the key;
// entries keep the order of the settings file. The collection holds a copy
// of the section taken when it was made, so it never changes.
//
// Not a registered component: only the registry creates these. Any thread.
#pragma once

#include <string>
#include <vector>

#include "CObject.h"
#include "Collections.h"
#include "SettingsFile.h"

class CRegistrySection final : public CObject<CRegistrySection>, public INamedCollection {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CRegistrySection>* InterfaceMap();

  // A new collection holding a copy of section, with one reference, or null.
  static INamedCollection* Create(const SettingsSection& section);

  // Slot 3.
  LONG get_Count(LONG* count) override;
  // Slot 4. The value at index as a new host string; E_INVALIDARG for an
  // index outside the section.
  LONG get_Item(LONG index, IUnknown** item) override;
  // Slot 5. The index of the entry whose key is named by key (an IString,
  // or a variant holding one), ignoring ASCII letter case; E_FAIL when none.
  LONG get_Index(IUnknown* key, LONG* index) override;
  // Slot 6. The key at index as a new host string.
  LONG get_ItemName(LONG index, IString** name) override;

 private:
  std::vector<SettingsEntry> m_Entries;
};
