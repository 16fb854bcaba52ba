// The two asynchronous steps (Move, Move offset) under several host threads
// at once, against the host's simulated controller: TurnOn, TurnOff,
// IsRunning, get_ExecutionTime and parameter reads and writes on one step
// while its worker runs, and the host giving up its last reference while a
// run is in progress. Meant for the tsan preset, where a data race ends the
// program; under every preset the step must stay usable and every object,
// of the module and of the host, must be given back. Every loop is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "CObject.h"
#include "HostComponents.h"
#include "HostObjectCensus.h"
#include "MCMoveOffsetStep.h"
#include "MCMoveStep.h"
#include "MotionStepHarness.h"
#include "TextOf.h"

namespace {

const int kThreads = 4;
const int kCallsPerThread = 400;

struct AsyncCase {
  const char* name;
  CREATEFUNCTION create;
  const wchar_t* written;  // a parameter the host threads write
};

const AsyncCase kCases[] = {
    {"MCMoveStep", &CMCMoveStep::_CreateInstance, L"PositionAxis1"},
    {"MCMoveOffsetStep", &CMCMoveOffsetStep::_CreateInstance, L"OffsetAxis1"},
};

// Polls until the live count equals the expected one; false after ten
// seconds.
bool WaitForCount(const std::function<long()>& count, long expected) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count() != expected) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class AsyncStepConcurrencyTest : public HostFixture, public ::testing::WithParamInterface<AsyncCase> {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure()) return;
    m_Controller.Attach(static_cast<IUnknown*>(CreateObject(RefOf(L"SimulatedController"), &IID_IUnknown)));
    ASSERT_TRUE(m_Controller) << "module MotionSimulation offers no SimulatedController";
    // One whole life of a step first, so that what the module makes once
    // (cached descriptors) is there before anything is counted.
    m_ModuleObjects = gCObjectsAlive.load();
    {
      SmartPtr<IUnknown> step = NewBoundStep();
      ASSERT_EQ(TurnOnStep(step), S_OK);
      ASSERT_TRUE(WaitUntilStepIdle(step));
    }
    // The worker gives its reference back after IsRunning turns 0.
    ASSERT_TRUE(WaitForCount([] { return gCObjectsAlive.load(); }, m_ModuleObjects));
    m_HostObjects = LiveHostObjects();
    ASSERT_GE(m_HostObjects, 0) << LiveHostObjectsText();
  }
  void TearDown() override {
    if (!HasFatalFailure()) {
      EXPECT_TRUE(WaitForCount([] { return gCObjectsAlive.load(); }, m_ModuleObjects))
          << "module objects left: " << gCObjectsAlive.load() - m_ModuleObjects;
      EXPECT_TRUE(WaitForCount([] { return LiveHostObjects(); }, m_HostObjects))
          << "host objects: " << LiveHostObjectsText() << ", " << m_HostObjects << " before";
      m_Controller->AddRef();
      EXPECT_EQ(m_Controller->Release(), 1) << "a reference to the controller was not given back";
    }
    m_Controller.Release();
    HostFixture::TearDown();
  }

  SmartPtr<IUnknown> NewBoundStep() {
    SmartPtr<IUnknown> step;
    step.Attach(NewStepObject(GetParam().create));
    EXPECT_TRUE(step);
    if (!step) return step;
    EXPECT_EQ(BindStepInput(step, 0, m_Controller), S_OK);
    EXPECT_EQ(SetStepAxisMask(step, 0x0003), S_OK);
    return step;
  }

  SmartPtr<IUnknown> m_Controller;
  long m_ModuleObjects = 0;
  long m_HostObjects = 0;
};

// One host thread's calls on the step, in an order drawn from seed. Counts
// answers that no caller may ever see.
void CallEverything(IUnknown* object, const wchar_t* written, unsigned seed, std::atomic<int>* odd) {
  SmartPtrIID<IStep, &IID_IStep> step(object);
  SmartPtrIID<IParameters, &IID_IParameters> parameters(object);
  LONG count = 0;
  parameters->get_Count(&count);
  LONG writtenIndex = StepParameterIndex(object, written);
  std::mt19937 random(seed);
  for (int call = 0; call < kCallsPerThread; ++call) {
    switch (random() % 6) {
      case 0: {
        LONG status = step->TurnOn();
        if (status != S_OK && status != E_FAIL) ++*odd;
        break;
      }
      case 1:
        if (step->TurnOff() != S_OK) ++*odd;
        break;
      case 2: {
        LONG running = step->IsRunning();
        if (running != 0 && running != 1) ++*odd;
        break;
      }
      case 3: {
        double milliseconds = -1.0;
        if (step->get_ExecutionTime(&milliseconds) != S_OK || !std::isfinite(milliseconds)) ++*odd;
        break;
      }
      case 4: {
        SmartPtrAttach<IVariant> value;
        if (parameters->get_ItemVariant(static_cast<LONG>(random() % count), &value) < 0 || !value) ++*odd;
        break;
      }
      default: {
        SmartPtrAttach<IVariant> value(IVCreate(static_cast<double>(random() % 100)));
        if (parameters->put_Item(writtenIndex, value) != S_OK) ++*odd;
        break;
      }
    }
  }
}

TEST_P(AsyncStepConcurrencyTest, SeveralHostThreadsCallEveryOperationWhileRunsComeAndGo) {
  SmartPtr<IUnknown> step = NewBoundStep();
  std::atomic<int> odd{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(CallEverything, step.Get(), GetParam().written, 100u + static_cast<unsigned>(t), &odd);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(odd.load(), 0) << "a call answered what it never may";

  // Still usable: a run starts, ends and is timed.
  ASSERT_TRUE(WaitUntilStepIdle(step));
  ASSERT_EQ(TurnOnStep(step), S_OK);
  ASSERT_TRUE(WaitUntilStepIdle(step));
  double milliseconds = -1.0;
  SmartPtrIID<IStep, &IID_IStep> control(step.Get());
  EXPECT_EQ(control->get_ExecutionTime(&milliseconds), S_OK);
  EXPECT_GE(milliseconds, 0.0);
}

TEST_P(AsyncStepConcurrencyTest, TheHostsLastReleaseDuringARunLeavesTheWorkerAStep) {
  for (int round = 0; round < 50; ++round) {
    IUnknown* step = NewBoundStep().Detach();
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(TurnOnStep(step), S_OK);
    if (round % 2) {
      // Stopped first, then released while the worker may still run.
      SmartPtrIID<IStep, &IID_IStep> control(step);
      std::thread stopper([&control] { control->TurnOff(); });
      std::this_thread::yield();
      stopper.join();
    }
    step->Release();  // the host's last reference
  }
  // TearDown waits for every step to be destroyed by its worker and checks
  // that everything was given back.
}

TEST_P(AsyncStepConcurrencyTest, HostThreadsEachDropTheirReferenceWhileOthersStillCall) {
  for (int round = 0; round < 10; ++round) {
    IUnknown* step = NewBoundStep().Detach();
    ASSERT_NE(step, nullptr);
    for (int t = 1; t < kThreads; ++t) step->AddRef();  // one reference per thread
    ASSERT_EQ(TurnOnStep(step), S_OK);
    std::atomic<int> odd{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([step, t, round, &odd] {
        CallEverything(step, GetParam().written, 1000u * round + static_cast<unsigned>(t), &odd);
        if (t % 2 == 0) SmartPtrIID<IStep, &IID_IStep>(step)->TurnOn();  // the last may release mid-run
        step->Release();
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(odd.load(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(BothSteps, AsyncStepConcurrencyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AsyncCase>& info) { return std::string(info.param.name); });

}  // namespace
