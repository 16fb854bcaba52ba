// How a host loads component modules: open ./_binARM32/<name>.so, find its
// two entry points, and obtain the host's global component collection from
// module Brindal.
#pragma once

#include <string>

#include "CObject.h"
#include "ComponentCollection.h"

typedef LONG (*CreateFunctionEntry)(tagREFString name, CREATEFUNCTION* function);
typedef LONG (*InitializeModuleEntry)(void* reserved, IComponentCollection* collection);

struct LoadedComponentModule {
  void* handle = nullptr;
  CreateFunctionEntry createFunction = nullptr;
  InitializeModuleEntry initializeModule = nullptr;
};

// Opens ./_binARM32/<name>.so (relative to the working directory) and looks
// up "CreateFunction" and "InitializeModule". False with a message in error
// when the library cannot be opened or has no CreateFunction.
bool LoadComponentModule(const std::string& name, LoadedComponentModule* module, std::string* error);

// The creation function of component in the loaded module, or null.
CREATEFUNCTION ComponentCreateFunction(const LoadedComponentModule& module, const wchar_t* component);

// A new "GlobalComponentCollection" of module Brindal, with one reference,
// or null with a message in error.
IComponentCollection* CreateHostComponentCollection(std::string* error);
