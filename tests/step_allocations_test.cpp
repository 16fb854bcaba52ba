// Heap allocations of a synchronous step run. A synchronous run of the
// Home, Position, Verify position and Initialize steps asks for no heap
// memory in the module's own code: the step reads its cached parameters and
// settings, calls its controller and, where it publishes results, has the
// host make the new value variants. Counted with the allocation hook of the
// benchmarks (operator new, attributed to the module's code or the host's).
#include <gtest/gtest.h>

#include "AllocationHook.h"
#include "BenchController.h"
#include "HostFixture.h"
#include "MCHomeStep.h"
#include "MCInitialize.h"
#include "MCPosition.h"
#include "MCVerifyPos.h"
#include "MotionStepHarness.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"

namespace {

// The allocations the hook attributes to this program's own code while it
// makes one; 1 where the hook can tell who allocates. The hook walks the
// stack with backtrace(), which on 32-bit ARM needs unwind tables that the
// compiler leaves out of ordinary code: there it attributes nothing.
int AllocationsSeenOfThisProgram() {
  AllocationCounts counts;
  {
    ScopedAllocationCount count(&counts);
    // Kept through a volatile pointer: an optimising build may otherwise
    // drop a new whose block nobody reads.
    int* volatile block = new int(5);
    delete block;
  }
  return counts.module;
}

bool HookCannotAttributeOnThisTarget() {
#if defined(__arm__)
  return AllocationsSeenOfThisProgram() != 1;
#else
  return false;
#endif
}

struct SyncStepCase {
  const char* name;
  CREATEFUNCTION create;
};

class StepAllocationsTest : public HostFixture, public ::testing::WithParamInterface<SyncStepCase> {};

TEST_P(StepAllocationsTest, SynchronousRunAllocatesNothingInTheModule) {
  if (HookCannotAttributeOnThisTarget()) GTEST_SKIP() << "backtrace() cannot walk the stack here";
  SmartPtrAttach<CBenchController> controller(CBenchController::Create(4));
  SmartPtr<IUnknown> step;
  step.Attach(NewStepObject(GetParam().create));
  ASSERT_NE(step.Get(), nullptr);
  ASSERT_EQ(BindStepInput(step, 0, static_cast<IMotionControl*>(controller.Get())), S_OK);
  SmartPtrIID<IStep, &IID_IStep> run(step.Get());
  ASSERT_NE(run.Get(), nullptr);
  ASSERT_GE(run->TurnOn(), 0);  // the first run may fill caches

  AllocationCounts counts;
  LONG status;
  {
    ScopedAllocationCount count(&counts);
    status = run->TurnOn();
  }
  EXPECT_GE(status, 0);
  EXPECT_EQ(counts.module, 0) << GetParam().name << ": the host made " << counts.host;
}

INSTANTIATE_TEST_SUITE_P(SynchronousSteps, StepAllocationsTest,
                         ::testing::Values(SyncStepCase{"Home", &CMCHomeStep::_CreateInstance},
                                           SyncStepCase{"Position", &CMCPosition::_CreateInstance},
                                           SyncStepCase{"VerifyPos", &CMCVerifyPos::_CreateInstance},
                                           SyncStepCase{"Initialize", &CMCInitialize::_CreateInstance}),
                         [](const ::testing::TestParamInfo<SyncStepCase>& info) { return info.param.name; });

// The hook sees an allocation made by this program's own code, so a zero
// above is not the hook missing everything.
TEST(AllocationHookTest, CountsAllocationsOfThisProgram) {
  if (HookCannotAttributeOnThisTarget()) GTEST_SKIP() << "backtrace() cannot walk the stack here";
  EXPECT_EQ(AllocationsSeenOfThisProgram(), 1);
}

}  // namespace
