// The two entry points every host module exports, and the collection the
// module was handed. One implementation serves all host modules; what
// CreateFunction offers is whatever the module's sources registered with
// HOST_COMPONENT.
#pragma once

#include "CObject.h"
#include "ComponentCollection.h"
#include "ModuleExport.h"

extern "C" {
// Keeps the given collection (possibly null) as this module's collection,
// referencing the new one before releasing the old one. Always returns 0.
MODULE_EXPORT LONG InitializeModule(void* reserved, IComponentCollection* collection);
// Writes the creation function of the named component into *function and
// returns 0; an unknown name leaves *function untouched and also returns 0.
MODULE_EXPORT LONG CreateFunction(tagREFString name, CREATEFUNCTION* function);
}

// The collection last handed to this module by InitializeModule, with one
// new reference, or null. Any thread.
IComponentCollection* HeldHostCollection();
