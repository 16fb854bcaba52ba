// Loading component modules the way a host does.
#include "HostLoader.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef MOTIONSTEPS_INSTALLED_MODULES
// Relative path from the program's own folder to the installed modules; can be overridden at build
// time.
#define MOTIONSTEPS_INSTALLED_MODULES "../lib/motionsteps/_binARM32"
#endif

// Required name of the module folder, since modules load one another from ./_binARM32/.
const char kModuleFolderName[] = "_binARM32";
// Environment variable consulted when no folder is requested explicitly.
const char kModulesVariable[] = "MOTIONSTEPS_MODULES";
const char kInstalledModulesFromProgram[] = MOTIONSTEPS_INSTALLED_MODULES;

namespace {

bool IsFile(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so a link to a regular file also counts as a file.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The canonical form of an existing path, or empty.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath fails when the path does not exist, which callers treat as empty.
  if (!realpath(path.c_str(), resolved)) return std::string();
  return resolved;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // A path without '/' is its own base name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The module folder at or inside candidate: candidate itself when it holds
// MotionSteps.so and is named _binARM32, else candidate/_binARM32 when that
// holds it. Empty otherwise; why in problem.
std::string ModuleFolderAt(const std::string& candidate, std::string* problem) {
  // Resolving first means the name check below sees the real folder name, not a link's name.
  std::string real = RealPath(candidate);
  if (real.empty()) {
    *problem = candidate + ": no such folder";
    return std::string();
  }
  // A folder holding MotionSteps.so must itself be named _binARM32; it is rejected rather than
  // searched inside.
  if (IsFile(real + "/MotionSteps.so")) {
    if (BaseName(real) == kModuleFolderName) return real;
    *problem = candidate + ": holds MotionSteps.so but is not named " + kModuleFolderName +
               " (the modules load one another from ./" + kModuleFolderName + "/)";
    return std::string();
  }
  std::string inside = real + "/" + kModuleFolderName;
  if (IsFile(inside + "/MotionSteps.so")) return inside;
  *problem = candidate + ": no MotionSteps.so in it or in its " + kModuleFolderName + "/";
  return std::string();
}

}  // namespace

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink does not terminate the string, so one byte is kept free and the terminator is written
  // by hand.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  path[length] = '\0';
  std::string program(path);
  size_t slash = program.find_last_of('/');
  // A program directly under the root gets "/" rather than an empty folder.
  return slash == std::string::npos ? std::string() : program.substr(0, slash == 0 ? 1 : slash);
}

// Order of precedence: an explicit folder, then the environment variable, then two folders
// relative to the program. The first two never fall through to later choices on failure.
bool FindModuleFolder(const std::string& requested, const std::string& program, std::string* folder,
                      std::string* error) {
  std::string problem;
  if (!requested.empty()) {
    *folder = ModuleFolderAt(requested, &problem);
    if (folder->empty()) *error = "--modules " + problem;
    return !folder->empty();
  }
  const char* configured = getenv(kModulesVariable);
  if (configured && *configured) {
    *folder = ModuleFolderAt(configured, &problem);
    if (folder->empty()) *error = std::string(kModulesVariable) + "=" + problem;
    return !folder->empty();
  }
  std::vector<std::string> tried;
  if (!program.empty()) {
    for (const std::string& candidate :
         {program + "/" + kModuleFolderName, program + "/" + kInstalledModulesFromProgram}) {
      std::string real = RealPath(candidate);
      // The same rule as ModuleFolderAt, checked silently; each failed candidate is only collected
      // for the message below.
      if (!real.empty() && IsFile(real + "/MotionSteps.so") && BaseName(real) == kModuleFolderName) {
        *folder = real;
        return true;
      }
      tried.push_back(candidate);
    }
  }
  std::string list;
  for (const std::string& candidate : tried) list += " " + candidate;
  *error = std::string("no module folder found (looked in") + (list.empty() ? " nothing" : list) +
           "); give one with --modules DIR or " + kModulesVariable;
  return false;
}

// Makes the current folder the parent of the module folder, so the "./_binARM32/" paths in
// LoadComponentModule resolve to it.
bool EnterModuleFolder(const std::string& folder, std::string* error) {
  // For "/_binARM32" the parent comes out empty and is corrected to the root just below.
  std::string parent = folder.substr(0, folder.find_last_of('/'));
  if (parent.empty()) parent = "/";
  std::string here = RealPath(".");
  // Already in the parent: no chdir is made.
  if (!here.empty() && here == RealPath(parent)) return true;
  if (chdir(parent.c_str()) != 0) {
    *error = "cannot change to " + parent;
    return false;
  }
  return true;
}

// Resolves against the current folder, so it must run before EnterModuleFolder changes it for the
// result to mean what the caller typed. "-" and absolute paths are returned as given.
std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path == "-" || path[0] == '/') return path;
  char here[PATH_MAX];
  if (!getcwd(here, sizeof here)) return path;
  std::string absolute(here);
  if (absolute.back() != '/') absolute += '/';
  // A leading "./" is dropped, so "./a" becomes "<cwd>/a".
  return absolute + (path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
}

bool LoadComponentModule(const std::string& name, LoadedComponentModule* module, std::string* error) {
  // Relative to the current folder, so EnterModuleFolder must run first.
  std::string path = "./_binARM32/" + name + ".so";
  // RTLD_NOW resolves every symbol at load, so missing dependencies fail here instead of at first
  // use.
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  if (!handle) {
    const char* reason = dlerror();
    if (error) *error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
    return false;
  }
  LoadedComponentModule loaded;
  loaded.handle = handle;
  loaded.createFunction = reinterpret_cast<CreateFunctionEntry>(dlsym(handle, "CreateFunction"));
  // InitializeModule is optional and may stay null; only CreateFunction is required.
  loaded.initializeModule = reinterpret_cast<InitializeModuleEntry>(dlsym(handle, "InitializeModule"));
  if (!loaded.createFunction) {
    if (error) *error = path + " has no CreateFunction";
    return false;
  }
  *module = loaded;
  return true;
}

CREATEFUNCTION ComponentCreateFunction(const LoadedComponentModule& module, const wchar_t* component) {
  if (!module.createFunction || !component) return nullptr;
  CREATEFUNCTION function = nullptr;
  // The name is passed as a length and pointer pair; function stays null when the module does not
  // fill it.
  module.createFunction({static_cast<LONG>(wcslen(component)), component}, &function);
  return function;
}

IComponentCollection* CreateHostComponentCollection(std::string* error) {
  LoadedComponentModule brindal;
  // The collection comes from the Brindal module, which must already be loadable from the current
  // folder.
  if (!LoadComponentModule("Brindal", &brindal, error)) return nullptr;
  CREATEFUNCTION create = ComponentCreateFunction(brindal, L"GlobalComponentCollection");
  if (!create) {
    if (error) *error = "Brindal offers no GlobalComponentCollection";
    return nullptr;
  }
  IComponentCollection* collection = nullptr;
  // No outer object is passed; the collection is asked for directly by interface id.
  LONG status = create(nullptr, &IID_IComponentCollection, reinterpret_cast<void**>(&collection));
  if (status < 0 || !collection) {
    if (error) *error = "GlobalComponentCollection could not be created";
    return nullptr;
  }
  return collection;
}
