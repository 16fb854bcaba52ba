// A host that unloads the motion-step module while a step's worker thread is
// still running in it: the host releases the step and closes the module
// while the worker waits in the controller's move; the worker then resumes
// in the module's code, tears its run down and ends. The module stays loaded
// for as long as it may run, so the process survives.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "HostLoader.h"
#include "MotionStepHarness.h"
#include "RecordingController.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"

namespace {

const char kModulePath[] = "./_binARM32/MotionSteps.so";

// Polls until condition holds; false after ten seconds.
template <class Condition>
bool WaitFor(Condition condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(ModuleUnload, ClosingTheModuleWhileAWorkerRunsInItIsSurvived) {
  std::string error;
  IComponentCollection* collection = CreateHostComponentCollection(&error);
  ASSERT_NE(collection, nullptr) << error;
  CRecordingController* controller = CRecordingController::Create();

  for (const wchar_t* component : {L"MCMoveStep", L"MCMoveOffsetStep"}) {
    // A host that loads the module, runs one step and unloads the module.
    LoadedComponentModule module;
    ASSERT_TRUE(LoadComponentModule("MotionSteps", &module, &error)) << error;
    ASSERT_NE(module.initializeModule, nullptr);
    module.initializeModule(nullptr, collection);
    CREATEFUNCTION create = ComponentCreateFunction(module, component);
    ASSERT_NE(create, nullptr);
    IUnknown* step = nullptr;
    ASSERT_EQ(create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step)), S_OK);
    ASSERT_EQ(BindStepInput(step, 0, static_cast<IMotionControl*>(controller)), S_OK);
    controller->HoldMoves(true);
    ASSERT_EQ(TurnOnStep(step), S_OK);
    ASSERT_TRUE(controller->WaitUntilMoveHeld());
    const std::string worker = "/proc/self/task/" + std::to_string(controller->HeldMoveThread());

    // The worker waits in the controller; the host lets go of the step and
    // of the module, closing its only handle.
    step->Release();
    module.initializeModule(nullptr, nullptr);
    EXPECT_EQ(dlclose(module.handle), 0);

    // The worker returns into the module, drops the step (and with it the
    // binding) and ends.
    controller->ReleaseMoves();
    EXPECT_TRUE(WaitFor([&] { return controller->ReferenceCount() == 1; })) << "the worker did not end";
    // The worker's own thread is gone (counting all threads would also count
    // helper threads an emulator starts and ends on its own).
    EXPECT_TRUE(WaitFor([&] { return access(worker.c_str(), F_OK) != 0; })) << "the worker did not end";

    void* still = dlopen(kModulePath, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr) << "the module was unloaded";
    if (still) dlclose(still);
  }
  controller->Release();
  collection->Release();
}

}  // namespace
