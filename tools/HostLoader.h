// How a host loads component modules: open ./_binARM32/<name>.so, find its
// two entry points, and obtain the host's global component collection from
// module Brindal.
//
// The modules find one another the same way, relative to the working
// directory: MotionSteps.so loads Brindal.so as ./_binARM32/Brindal.so, and
// the host's collection loads Quorvel.so, Streams.so and MotionSimulation.so when a
// component of theirs is first asked for, which may be at any time. A host
// started elsewhere therefore finds the module folder first
// (FindModuleFolder) and then makes it ./_binARM32/ for the rest of the
// process (EnterModuleFolder), after turning its own relative paths into
// absolute ones.
#pragma once

#include <string>
#include <vector>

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

// The module folder's name, which every module expects.
extern const char kModuleFolderName[];  // "_binARM32"

// The environment variable naming the module folder.
extern const char kModulesVariable[];  // "MOTIONSTEPS_MODULES"

// Where the modules are installed, relative to the folder of an installed
// host program (bin/ -> lib/motionsteps/_binARM32).
extern const char kInstalledModulesFromProgram[];

// The module folder (absolute, named _binARM32, holding MotionSteps.so), by
// the first of these that is given or exists:
//   1. requested (a --modules option), when not empty;
//   2. the environment variable MOTIONSTEPS_MODULES, when set and not empty;
//   3. _binARM32/ next to the program (the build tree);
//   4. the installed module folder, relative to the program.
// A folder given by 1 or 2 may be the module folder or the folder holding
// it; one that holds no MotionSteps.so is an error, not passed over. False
// with a message naming what was looked at when none qualifies.
bool FindModuleFolder(const std::string& requested, const std::string& program, std::string* folder,
                      std::string* error);

// The folder of the running program, from /proc/self/exe; empty when it
// cannot be read.
std::string ProgramFolder();

// Makes folder (a _binARM32 folder) ./_binARM32/ by changing the working
// directory to its parent; nothing changes when it already is. False with a
// message when the directory cannot be changed.
bool EnterModuleFolder(const std::string& folder, std::string* error);

// path made absolute against the current working directory ("-" and empty
// stay as they are).
std::string AbsolutePath(const std::string& path);
