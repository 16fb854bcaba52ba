// The module's entry points and module-wide state.
#pragma once

#include "CObject.h"
#include "ComponentCollection.h"
#include "ModuleExport.h"
#include "SmartPtr.h"

// The host's global component collection, one reference held; null until a
// loader hands one over through InitializeModule or GLOBALComponents creates
// the fallback.
extern MODULE_EXPORT SmartPtr<IComponentCollection> gGlobalComponentCollection;

extern "C" {
// Keeps the given collection (possibly null) as the module's collection.
// Host's thread, before components are created. Always returns 0.
MODULE_EXPORT LONG InitializeModule(void* reserved, IComponentCollection* collection);
// Writes the creation function of the named component into *function and
// returns 0; an unknown name leaves *function untouched and also returns 0.
MODULE_EXPORT LONG CreateFunction(tagREFString name, CREATEFUNCTION* function);
}
