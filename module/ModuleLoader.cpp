// MODULECreateFunction and GLOBALComponents.
#include "ModuleLoader.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ModuleEntry.h"
#include "ModuleState.h"

pthread_mutex_t ModuleStateLock::s_Mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

const char kModuleFolder[] = "./_binARM32/";
const size_t kModuleFolderLength = sizeof kModuleFolder - 1;  // 12
const char kModuleSuffix[] = ".so";
// Longest module name that fits the path buffer with its suffix and the
// terminating zero.
const size_t kLongestModuleName = MODULE_PATH_BYTES - kModuleFolderLength - (sizeof kModuleSuffix);

typedef LONG (*CreateFunctionEntry)(tagREFString, CREATEFUNCTION*);
typedef LONG (*InitializeModuleEntry)(void*, IComponentCollection*);

// Builds "./_binARM32/<name>.so" into path. False when the name does not fit
// or is not plain text.
bool BuildModulePath(tagREFString module, char (&path)[MODULE_PATH_BYTES]) {
  if (module.m_Length < 0 || static_cast<size_t>(module.m_Length) > kLongestModuleName) return false;
  if (module.m_Length > 0 && !module.m_Text) return false;
  memset(path, 0, sizeof path);
  memcpy(path, kModuleFolder, kModuleFolderLength);
  wchar_t name[kLongestModuleName + 1];
  wmemcpy(name, module.m_Text ? module.m_Text : L"", static_cast<size_t>(module.m_Length));
  name[module.m_Length] = L'\0';
  size_t converted = wcstombs(path + kModuleFolderLength, name, static_cast<size_t>(module.m_Length));
  if (converted == static_cast<size_t>(-1)) return false;
  memcpy(path + kModuleFolderLength + module.m_Length, kModuleSuffix, sizeof kModuleSuffix);
  return true;
}

}  // namespace

CREATEFUNCTION MODULECreateFunction(tagREFString module, tagREFString component) {
  char path[MODULE_PATH_BYTES];
  if (!BuildModulePath(module, path)) return nullptr;

  void* library = dlopen(path, RTLD_NOW);
  if (!library) {
    printf("Module not available %s, error %s\n", path, dlerror());
    fflush(stdout);
    dlerror();
    return nullptr;
  }
  // The library stays open: the components it creates live on.
  CreateFunctionEntry createFunction =
      reinterpret_cast<CreateFunctionEntry>(dlsym(library, "CreateFunction"));
  InitializeModuleEntry initializeModule =
      reinterpret_cast<InitializeModuleEntry>(dlsym(library, "InitializeModule"));
  if (!createFunction) return nullptr;

  IComponentCollection* collection = HeldGlobalComponents();
  if (initializeModule && collection) initializeModule(nullptr, collection);
  if (collection) collection->Release();

  CREATEFUNCTION function = nullptr;
  createFunction(component, &function);
  return function;
}

IComponentCollection* HeldGlobalComponents() {
  ModuleStateLock lock;
  IComponentCollection* collection = gGlobalComponentCollection.Get();
  if (collection) collection->AddRef();
  return collection;
}

IComponentCollection* GLOBALComponents() {
  IComponentCollection* collection = HeldGlobalComponents();
  if (collection) return collection;

  // Create the fallback outside the lock: loading a sibling runs its own
  // initialisation, which may come back here.
  static const wchar_t kBrindal[] = L"Brindal";
  static const wchar_t kCollectionName[] = L"GlobalComponentCollection";
  CREATEFUNCTION create =
      MODULECreateFunction({static_cast<LONG>(wcslen(kBrindal)), kBrindal},
                           {static_cast<LONG>(wcslen(kCollectionName)), kCollectionName});
  IComponentCollection* created = nullptr;
  if (create) create(nullptr, &IID_IComponentCollection, reinterpret_cast<void**>(&created));

  IComponentCollection* loser = nullptr;
  {
    // When two threads created one each, the first stored wins and the
    // other is released.
    ModuleStateLock lock;
    if (!gGlobalComponentCollection.Get()) {
      gGlobalComponentCollection.Attach(created);
    } else {
      loser = created;
    }
    collection = gGlobalComponentCollection.Get();
    if (collection) collection->AddRef();
  }
  if (loser) loser->Release();
  return collection;
}
