// The cache of opened component modules.
#include "HostModuleLoader.h"

#include <dlfcn.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "HostLock.h"

namespace {

typedef LONG (*CreateFunctionEntry)(tagREFString, CREATEFUNCTION*);
typedef LONG (*InitializeModuleEntry)(void*, IComponentCollection*);

struct OpenedModule {
  std::wstring name;
  CreateFunctionEntry createFunction = nullptr;
  InitializeModuleEntry initializeModule = nullptr;
  // The collection last handed to the module; compared, never dereferenced.
  IComponentCollection* handedCollection = nullptr;
};

pthread_mutex_t gModulesMutex = PTHREAD_MUTEX_INITIALIZER;

// Leaked on purpose: modules stay loaded, and nothing here may be torn down
// at exit while other modules still run their own tear-down.
std::vector<OpenedModule>& OpenedModules() {
  static std::vector<OpenedModule>* modules = new std::vector<OpenedModule>();
  return *modules;
}

OpenedModule* FindOpened(const std::wstring& name) {
  for (OpenedModule& module : OpenedModules()) {
    if (module.name == name) return &module;
  }
  return nullptr;
}

// "./_binARM32/<name>.so". Module names are plain printable ASCII without a
// path separator; anything else gives false.
bool ModulePath(const std::wstring& name, std::string* path) {
  if (name.empty()) return false;
  std::string narrow;
  for (wchar_t c : name) {
    uint32_t code = static_cast<uint32_t>(c);
    if (code < 0x21 || code > 0x7E || code == '/' || code == '\\') return false;
    narrow.push_back(static_cast<char>(code));
  }
  *path = "./_binARM32/" + narrow + ".so";
  return true;
}

// Opens the module and looks up its entry points; false when it cannot be
// opened or has no CreateFunction.
bool OpenModule(const std::wstring& name, OpenedModule* opened) {
  std::string path;
  if (!ModulePath(name, &path)) return false;
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  if (!handle) {
    const char* reason = dlerror();
    printf("Module not available %s, error %s\n", path.c_str(), reason ? reason : "unknown");
    fflush(stdout);
    return false;
  }
  opened->name = name;
  opened->createFunction = reinterpret_cast<CreateFunctionEntry>(dlsym(handle, "CreateFunction"));
  opened->initializeModule = reinterpret_cast<InitializeModuleEntry>(dlsym(handle, "InitializeModule"));
  opened->handedCollection = nullptr;
  dlerror();
  return opened->createFunction != nullptr;
}

}  // namespace

namespace {

CREATEFUNCTION LoadCreateFunction(tagREFString module, tagREFString component, IComponentCollection* collection) {
  if (module.m_Length <= 0 || !module.m_Text || component.m_Length <= 0 || !component.m_Text) return nullptr;
  std::wstring name(module.m_Text, static_cast<size_t>(module.m_Length));

  // Opened outside the lock: a module's static initialisation may itself
  // create components through this loader. Opening the same library twice
  // yields the same handle, so a race only costs a second cache lookup.
  bool known;
  {
    HostLock lock(gModulesMutex);
    known = FindOpened(name) != nullptr;
  }
  OpenedModule fresh;
  if (!known && !OpenModule(name, &fresh)) return nullptr;

  CreateFunctionEntry createFunction = nullptr;
  InitializeModuleEntry initializeModule = nullptr;
  bool handOver = false;
  {
    HostLock lock(gModulesMutex);
    OpenedModule* opened = FindOpened(name);
    if (!opened) {
      OpenedModules().push_back(fresh);
      opened = &OpenedModules().back();
    }
    createFunction = opened->createFunction;
    initializeModule = opened->initializeModule;
    if (collection && initializeModule && opened->handedCollection != collection) {
      opened->handedCollection = collection;
      handOver = true;
    }
  }
  // Outside the lock: the module's InitializeModule may release the
  // collection it held, which may run arbitrary tear-down.
  if (handOver) initializeModule(nullptr, collection);

  CREATEFUNCTION function = nullptr;
  createFunction(component, &function);
  return function;
}

}  // namespace

CREATEFUNCTION HostModuleCreateFunction(tagREFString module, tagREFString component,
                                        IComponentCollection* collection) {
  // Callers are interface operations: nothing may escape as an exception.
  try {
    return LoadCreateFunction(module, component, collection);
  } catch (...) {
    return nullptr;
  }
}

LONG CreateModuleComponent(tagREFString module, tagREFString component, IComponentCollection* collection,
                           const IID* iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!iid) return E_POINTER;
  CREATEFUNCTION create = HostModuleCreateFunction(module, component, collection);
  if (!create) return E_FAIL;
  void* created = nullptr;
  LONG status = create(nullptr, iid, &created);
  if (status < 0) return status;  // a creator that fails writes no object
  if (!created) return E_FAIL;
  *object = created;
  return status;
}
