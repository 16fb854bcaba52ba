// The one table through which the global component collection resolves a
// component name to the module that creates it. Its order gives the indexes
// of IComponentCollection::get_Index and get_Item.
#pragma once

#include "ComponentTypes.h"

struct ComponentTableEntry {
  const wchar_t* module;     // file ./_binARM32/<module>.so
  const wchar_t* component;  // name passed to the module's CreateFunction
};

// The number of entries.
LONG ComponentTableCount();

// The entry at index, or null when index is out of range.
const ComponentTableEntry* ComponentTableEntryAt(LONG index);

// The index of the entry whose component name is exactly name (same length,
// same characters, case-sensitive), or -1.
LONG ComponentTableIndexOf(tagREFString name);
