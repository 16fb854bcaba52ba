// How the host reaches the component modules: ./_binARM32/<module>.so,
// relative to the working directory, with its two entry points.
//
// Each module is opened once (RTLD_NOW) and its handle kept for the life of
// the process; the cache is shared by all threads. A module is handed a
// collection through its InitializeModule before its first component is
// created for that collection; the call is repeated only when a different
// collection asks. Libraries are never closed: their components live on.
#pragma once

#include "CObject.h"
#include "ComponentCollection.h"

// The creation function of component in module, or null when the module
// cannot be opened (one "Module not available" line on standard output), has
// no CreateFunction, or does not offer the component. A non-null collection
// is handed to the module first (see above). Any thread.
CREATEFUNCTION HostModuleCreateFunction(tagREFString module, tagREFString component,
                                        IComponentCollection* collection);

// A new instance of component in module as *iid, written to *object with one
// reference. *object is null on failure; the status is then the creator's,
// or E_FAIL when the module or the component is not available. Any thread.
LONG CreateModuleComponent(tagREFString module, tagREFString component, IComponentCollection* collection,
                           const IID* iid, void** object);
