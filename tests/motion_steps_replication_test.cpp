// Replicating the motion steps that have a settings object: the replica
// carries a copy of the settings (the axis selection with them), so it acts
// on the same axes as the step it was made from, and a replica that cannot
// carry them is not handed out.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "HostComponents.h"
#include "MCHomeStep.h"
#include "MCInitialize.h"
#include "MCJog.h"
#include "MCMoveOffsetStep.h"
#include "MCMoveStep.h"
#include "MCStop.h"
#include "MCVerifyPos.h"
#include "MotionStepHarness.h"

namespace {

struct ReplicaCase {
  const char* component;
  CREATEFUNCTION create;
  SHORT mask;
};

const ReplicaCase kSettingsSteps[] = {
    {"MCHomeStep", &CMCHomeStep::_CreateInstance, 0x0003},
    {"MCMoveStep", &CMCMoveStep::_CreateInstance, 0x0005},
    {"MCMoveOffsetStep", &CMCMoveOffsetStep::_CreateInstance, static_cast<SHORT>(0x8001)},
    {"MCVerifyPos", &CMCVerifyPos::_CreateInstance, 0x0006},
    {"MCJog", &CMCJog::_CreateInstance, 0x000A},
    {"MCStop", &CMCStop::_CreateInstance, 0x0004},
    {"MCInitialize", &CMCInitialize::_CreateInstance, 0x000F},
};

// Replicate through IReplicableObject: the status, and the copy in *copy.
LONG ReplicateStep(IUnknown* step, SmartPtr<IUnknown>& copy) {
  SmartPtrIID<IReplicableObject, &IID_IReplicableObject> replicable(step);
  if (!replicable) return E_NOINTERFACE;
  IUnknown* made = nullptr;
  LONG status = replicable->Replicate(&made);
  copy.Attach(made);
  return status;
}

class MotionStepReplicationTest : public MotionStepTest {};

TEST_F(MotionStepReplicationTest, TheReplicaHasItsOwnCopyOfTheSettings) {
  for (const ReplicaCase& c : kSettingsSteps) {
    SCOPED_TRACE(c.component);
    SmartPtr<IUnknown> step = NewStep(c.create);
    ASSERT_EQ(SetStepAxisMask(step, c.mask), S_OK);

    SmartPtr<IUnknown> copy;
    ASSERT_EQ(ReplicateStep(step, copy), S_OK);
    ASSERT_NE(copy.Get(), nullptr);
    EXPECT_EQ(StepAxisMask(copy), c.mask) << "the replica selects the same axes";

    // A copy, not the same object: each changes on its own.
    ASSERT_EQ(SetStepAxisMask(step, 0x0010), S_OK);
    EXPECT_EQ(StepAxisMask(copy), c.mask);
    ASSERT_EQ(SetStepAxisMask(copy, 0x0020), S_OK);
    EXPECT_EQ(StepAxisMask(step), 0x0010);
  }
}

TEST_F(MotionStepReplicationTest, AMoveReplicaMovesTheTaughtAxes) {
  SmartPtr<IUnknown> step = NewBoundStep(&CMCMoveStep::_CreateInstance);
  ASSERT_EQ(SetStepAxisMask(step, 0x0005), S_OK);
  SetStepDouble(step, L"PositionAxis1", 11.0);
  SetStepDouble(step, L"PositionAxis2", 32.0);

  SmartPtr<IUnknown> copy;
  ASSERT_EQ(ReplicateStep(step, copy), S_OK);
  ASSERT_NE(copy.Get(), nullptr);
  ASSERT_EQ(TurnOnStep(copy), S_OK);
  ASSERT_TRUE(WaitUntilStepIdle(copy));

  std::vector<RecordedCall> moves = Controller()->CallsOf("Move");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].mask, 0x0005);
  EXPECT_EQ(moves[0].vector, (std::vector<double>{11.0, 32.0}));
  EXPECT_EQ(Controller()->Positions(), (std::vector<double>{11.0, 0.0, 32.0, 0.0}))
      << "axis 0 and axis 2 reached their taught positions";
}

// When the settings cannot be carried into the replica, no replica is handed
// out: one with the host's default selection would move other axes.
TEST_F(MotionStepReplicationTest, NoReplicaWhenTheSettingsCannotBeCarried) {
  struct RefusalCase {
    const char* what;
    std::set<std::wstring> refused;
  };
  const std::vector<RefusalCase> refusals = {
      {"the copy gets no settings object", MotionSettingsComponents()},
      {"no stream to carry them", {L"FolderStreamFile"}},
  };
  for (const RefusalCase& r : refusals) {
    for (const ReplicaCase& c : {kSettingsSteps[0], kSettingsSteps[1], kSettingsSteps[5]}) {
      SCOPED_TRACE(std::string(r.what) + ", " + c.component);
      SmartPtr<IUnknown> step = NewStep(c.create);
      ASSERT_EQ(SetStepAxisMask(step, c.mask), S_OK);
      ScopedRefusedComponents refused(m_Collection, r.refused);
      SmartPtr<IUnknown> copy;
      EXPECT_LT(ReplicateStep(step, copy), 0);
      EXPECT_EQ(copy.Get(), nullptr);
    }
  }
}

TEST_F(MotionStepReplicationTest, AStepWithoutSettingsStillReplicates) {
  ScopedRefusedComponents refused(m_Collection, MotionSettingsComponents());
  SmartPtr<IUnknown> step = NewStep(&CMCHomeStep::_CreateInstance);
  SetStepLong(step, L"WaitToComplete", 0);
  SmartPtr<IUnknown> copy;
  ASSERT_EQ(ReplicateStep(step, copy), S_OK);
  ASSERT_NE(copy.Get(), nullptr);
  EXPECT_EQ(StepLong(copy, L"WaitToComplete"), 0);
}

}  // namespace
