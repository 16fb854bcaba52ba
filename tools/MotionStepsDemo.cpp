// Loads the motion-step module exactly as a host does and lists what it
// offers: for each component, its name and the interfaces it answers.
//
// Run from the directory that holds _binARM32/.
#include <stdio.h>

#include <string>

#include "Framework.h"
#include "HostLoader.h"

namespace {

// Names to probe, in listing order; main prints this array's length as the count, and any name the
// module does not offer is still listed, as "not offered".
const wchar_t* const kComponentNames[] = {
    L"MCHomeStep",   L"MCMoveStep",    L"MCMoveOffsetStep",  L"MCPosition",
    L"MCVerifyPos",  L"MCInitialize",  L"MCRunProgram",      L"MCCarriageMapStep",
    L"MCScannerRead", L"MCScannerWrite", L"MCJog",            L"MCStop",
};

struct NamedInterface {
  const char* name;
  const IID* iid;
};

// Each interface name paired with its IID; a component's line lists every entry here that its
// QueryInterface answers, in this order.
const NamedInterface kInterfaces[] = {
    {"IObjectInfo", &IID_IObjectInfo},
    {"IParameters", &IID_IParameters},
    {"IBindableObject", &IID_IBindableObject},
    {"IDataPersist", &IID_IDataPersist},
    {"IReplicableObject", &IID_IReplicableObject},
    {"IStep", &IID_IStep},
    {"IUIPropertyPageSpecify", &IID_IUIPropertyPageSpecify},
    {"IUIVerbCollectionSpecify", &IID_IUIVerbCollectionSpecify},
    {"IInputParameters", &IID_IInputParameters},
    {"IMotionSettings", &IID_IMotionSettings},
    {"IMotionSettingsBase", &IID_IMotionSettingsBase},
};

// Keeps exactly length characters and turns each one at or above 128 into '?', so L"Ä1" becomes
// "?1"; the text need not end in a null.
std::string Narrow(const wchar_t* text, LONG length) {
  std::string result;
  for (LONG i = 0; i < length; ++i) result += static_cast<char>(text[i] < 128 ? text[i] : '?');
  return result;
}

// Prints one line per name: looks up the create function, builds an object as IUnknown, takes its
// own name from IObjectInfo, then probes every entry of kInterfaces, releasing each answer and
// finally the object.
void DescribeComponent(const LoadedComponentModule& module, const wchar_t* name) {
  std::string wanted = Narrow(name, static_cast<LONG>(wcslen(name)));
  CREATEFUNCTION create = ComponentCreateFunction(module, name);
  if (!create) {
    printf("%-18s not offered\n", wanted.c_str());
    return;
  }
  IUnknown* object = nullptr;
  // No outer object is passed; a negative status or a null object both count as failure.
  LONG status = create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&object));
  if (status < 0 || !object) {
    printf("%-18s cannot be created (status 0x%08X)\n", wanted.c_str(), static_cast<unsigned>(status));
    return;
  }
  // Stays "?" when the object has no IObjectInfo or GetName fails.
  std::string componentName = "?";
  IObjectInfo* info = nullptr;
  if (object->QueryInterface(IID_IObjectInfo, reinterpret_cast<void**>(&info)) >= 0 && info) {
    tagREFString text = {0, nullptr};
    if (info->GetName(0, &text) >= 0) componentName = Narrow(text.m_Text, text.m_Length);
    info->Release();
  }
  printf("%-18s", componentName.c_str());
  for (const NamedInterface& candidate : kInterfaces) {
    IUnknown* answer = nullptr;
    if (object->QueryInterface(*candidate.iid, reinterpret_cast<void**>(&answer)) >= 0 && answer) {
      printf(" %s", candidate.name);
      answer->Release();
    }
  }
  printf("\n");
  object->Release();
}

}  // namespace

int main() {
  std::string error;
  IComponentCollection* collection = CreateHostComponentCollection(&error);
  if (!collection) fprintf(stderr, "warning: %s; the module will look for its own\n", error.c_str());

  LoadedComponentModule module;
  if (!LoadComponentModule("MotionSteps", &module, &error)) {
    fprintf(stderr, "error: %s\n", error.c_str());
    if (collection) collection->Release();
    return 2;
  }
  // The module gets the host collection, or null when it could not be made, before any of its
  // create functions is called.
  if (module.initializeModule) module.initializeModule(nullptr, collection);

  printf("MotionSteps offers %zu components:\n", sizeof kComponentNames / sizeof kComponentNames[0]);
  for (const wchar_t* name : kComponentNames) DescribeComponent(module, name);

  // Called again with null only after every object has been released, and before the host drops
  // its own reference.
  if (module.initializeModule) module.initializeModule(nullptr, nullptr);
  if (collection) collection->Release();
  return 0;
}
