// Loading sibling component modules from ./_binARM32/ and reaching the
// host's global component collection.
#pragma once

#include "CObject.h"
#include "ComponentCollection.h"

// Size of the path buffer: "./_binARM32/", the module name and ".so".
const size_t MODULE_PATH_BYTES = 256;

// Opens ./_binARM32/<module>.so, hands it the module's collection through
// its InitializeModule, and returns its creation function for component, or
// null. A library that cannot be opened is reported on standard output.
CREATEFUNCTION MODULECreateFunction(tagREFString module, tagREFString component);

// The module's collection with one new reference for the caller, creating
// "GlobalComponentCollection" of module "Brindal" when none was handed over;
// null when none can be had. Any thread.
IComponentCollection* GLOBALComponents();

// The collection handed over or created so far, with one new reference, or
// null; never creates one.
IComponentCollection* HeldGlobalComponents();
