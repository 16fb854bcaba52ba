// A minimal host of the MotionSteps components: it loads the module the way
// every host must, creates an MCPosition step, binds a simulated controller
// to its "MotionControl" input, runs it and prints what it published.
//
//   motionsteps-host-example [MODULE_FOLDER]
//
// The module folder is the first of: the argument, the environment variable
// MOTIONSTEPS_MODULES, the folder the package was installed to.
//
// What a host must do:
//   1. Find the module folder (named _binARM32) and make it ./_binARM32/ of
//      the working directory, for as long as modules are in use: the modules
//      load one another from there, some only when a component is first
//      asked for. Resolve the host's own relative paths before that.
//   2. Create the host's global component collection ("GlobalComponentCollection"
//      of Brindal.so) and hand it to MotionSteps.so through InitializeModule.
//   3. Obtain each step's creation function through CreateFunction, create
//      the step, and use it through its interfaces.
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>

#include "Framework.h"
#include "HostLoader.h"
#include "HostMotion.h"
#include "SmartPtr.h"

#ifndef INSTALLED_MODULE_FOLDER
#define INSTALLED_MODULE_FOLDER ""
#endif

namespace {

std::string Narrow(const wchar_t* text, LONG length) {
  std::string out;
  for (LONG i = 0; i < length; ++i) out += text[i] > 0 && text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return out;
}

int Fail(const std::string& message) {
  fprintf(stderr, "motionsteps-host-example: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // 1. The module folder.
  std::string requested = argc > 1 ? argv[1] : "";
  const char* configured = getenv(kModulesVariable);
  if (requested.empty() && !(configured && *configured)) requested = INSTALLED_MODULE_FOLDER;
  std::string folder, error;
  if (!FindModuleFolder(requested, ProgramFolder(), &folder, &error)) return Fail(error);
  if (!EnterModuleFolder(folder, &error)) return Fail(error);

  // 2. The host's collection, handed to the module.
  IComponentCollection* collection = CreateHostComponentCollection(&error);
  if (!collection) return Fail(error);
  LoadedComponentModule module;
  if (!LoadComponentModule("MotionSteps", &module, &error)) return Fail(error);
  if (module.initializeModule) module.initializeModule(nullptr, collection);

  // A simulated controller with two axes, created by name through the host.
  static const wchar_t kController[] = L"SimulatedController";
  ISimulatedController* controller = nullptr;
  if (collection->CreateComponent({static_cast<LONG>(wcslen(kController)), kController}, &IID_ISimulatedController,
                                  reinterpret_cast<void**>(&controller)) < 0 || !controller)
    return Fail("the host offers no SimulatedController");
  controller->SetAxisCount(2);
  controller->SetPosition(0, 12.5);
  controller->SetPosition(1, -3);

  // 3. The step, bound to the controller, run.
  CREATEFUNCTION create = ComponentCreateFunction(module, L"MCPosition");
  IUnknown* step = nullptr;
  if (!create || create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step)) < 0 || !step)
    return Fail("MCPosition cannot be created");
  {
    SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(step);
    SmartPtrAttach<IUnknown> item;
    if (!inputs || inputs->get_Item(0, &item) < 0) return Fail("MCPosition has no input");
    SmartPtrIID<IInputParameter, &IID_IInputParameter> input(item.Get());
    if (!input || input->put_Source(controller) < 0) return Fail("the controller cannot be bound");
  }
  SmartPtrIID<IStep, &IID_IStep> run(step);
  if (!run) return Fail("MCPosition is not a step");
  LONG status = run->TurnOn();
  while (run->IsRunning() != 0) {
  }
  printf("MCPosition: status 0x%08X\n", static_cast<unsigned>(status));

  // What the step published: its real-valued parameters.
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  LONG count = 0;
  if (parameters) parameters->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    SmartPtrAttach<IString> name;
    SmartPtrAttach<IVariant> value;
    if (parameters->Iterate(i, &name, &value, nullptr, nullptr) < 0 || !name || !value) continue;
    const wchar_t* text = nullptr;
    LONG length = 0;
    name->GetText(&text, &length);
    if (value->IsNumber()) printf("  %s=%g\n", Narrow(text, length).c_str(), value->get_Double());
  }
  step->Release();
  controller->Release();
  // The modules stay loaded until the process ends; so does the collection.
  return status < 0 ? 1 : 0;
}
