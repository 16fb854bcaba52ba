// Loading component modules the way a host does.
#include "HostLoader.h"

#include <dlfcn.h>

bool LoadComponentModule(const std::string& name, LoadedComponentModule* module, std::string* error) {
  std::string path = "./_binARM32/" + name + ".so";
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  if (!handle) {
    const char* reason = dlerror();
    if (error) *error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
    return false;
  }
  LoadedComponentModule loaded;
  loaded.handle = handle;
  loaded.createFunction = reinterpret_cast<CreateFunctionEntry>(dlsym(handle, "CreateFunction"));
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
  module.createFunction({static_cast<LONG>(wcslen(component)), component}, &function);
  return function;
}

IComponentCollection* CreateHostComponentCollection(std::string* error) {
  LoadedComponentModule brindal;
  if (!LoadComponentModule("Brindal", &brindal, error)) return nullptr;
  CREATEFUNCTION create = ComponentCreateFunction(brindal, L"GlobalComponentCollection");
  if (!create) {
    if (error) *error = "Brindal offers no GlobalComponentCollection";
    return nullptr;
  }
  IComponentCollection* collection = nullptr;
  LONG status = create(nullptr, &IID_IComponentCollection, reinterpret_cast<void**>(&collection));
  if (status < 0 || !collection) {
    if (error) *error = "GlobalComponentCollection could not be created";
    return nullptr;
  }
  return collection;
}
