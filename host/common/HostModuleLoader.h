// How the host reaches the component modules: ./_binARM32/<module>.so,
// relative to the working directory, with its two entry points.
//
// Each module is opened once (RTLD_NOW) and its handle kept for the life of
// the process; the cache is shared by all threads. A module is handed a
// collection through its InitializeModule before its first component is
// created for that collection; the call is repeated only when a different
// collection asks. Libraries are never closed: their components live on.
//
// A component once found in its module is remembered with its creation
// function, so that creating it again is one look-up (none at all for a
// caller that keeps what FindModuleComponent gave) and a check that the
// collection is the one last handed. A module that cannot be opened, or a
// component its module does not offer, is not remembered: the next request
// tries again.
#pragma once

#include "CObject.h"
#include "ComponentCollection.h"

// A component found in an opened module. It lives for the rest of the
// process and never changes; callers may keep the pointer.
struct HostModuleComponent;

// The component found in module, or null when the module cannot be opened
// (one "Module not available" line on standard output), has no
// CreateFunction, or does not offer the component. A non-null collection is
// handed to the module first (see above). Any thread.
const HostModuleComponent* FindModuleComponent(tagREFString module, tagREFString component,
                                               IComponentCollection* collection);

// A new instance of found as *iid, written to *object with one reference,
// after handing a non-null collection to found's module (see above).
// *object is null on failure; the status is then E_POINTER for a null iid or
// object, E_FAIL for a null found, else the creator's. Any thread.
LONG CreateFoundComponent(const HostModuleComponent* found, IComponentCollection* collection, const IID* iid,
                          void** object);

// The creation function of component in module, or null; as
// FindModuleComponent. Any thread.
CREATEFUNCTION HostModuleCreateFunction(tagREFString module, tagREFString component,
                                        IComponentCollection* collection);

// A new instance of component in module as *iid, written to *object with one
// reference. *object is null on failure; the status is then the creator's,
// or E_FAIL when the module or the component is not available. Any thread.
LONG CreateModuleComponent(tagREFString module, tagREFString component, IComponentCollection* collection,
                           const IID* iid, void** object);
