// The runner's timed controller (tools/mcsteps) when a waiting move is
// stopped from another thread: the move returns, the axis halts short of its
// target, and the Move step whose run was turned off ends with its run
// stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "HostFixture.h"
#include "HostObjects.h"
#include "MCMoveStep.h"
#include "MotionStepHarness.h"
#include "SimulatedMotion.h"
#include "TimedController.h"

namespace {

using mcsteps::TimedController;

// One axis from 0; a move to kFar takes about five seconds of wall-clock
// time at time scale 1 (top speed 100 units/s).
const double kFar = 500.0;

class TimedControllerStop : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure()) return;
    mcsteps::SetHostCollection(m_Collection);
    mcsteps::ControllerSetup setup;
    setup.name = "slide";
    setup.axes = 1;
    m_Timed = TimedController::Create(setup);
    ASSERT_NE(m_Timed, nullptr);
    m_Timed->SetTimeScale(1.0);
  }
  void TearDown() override {
    if (m_Timed) m_Timed->Release();
    mcsteps::SetHostCollection(nullptr);
    HostFixture::TearDown();
  }
  double AxisPosition() {
    std::vector<double> positions = ControllerPositions(m_Timed);
    return positions.empty() ? -1.0 : positions[0];
  }

  TimedController* m_Timed = nullptr;
};

TEST_F(TimedControllerStop, AWaitingMoveReturnsWhenItsAxisIsStopped) {
  SmartPtrAttach<IDblVector> target(NewDblVector({kFar}));
  std::atomic<bool> returned{false};
  LONG status = 0;
  LONG result = 0;
  std::thread mover([&] {
    status = m_Timed->Move(0x0001, target, 1, &result);
    returned = true;
  });
  // Stop until the move has returned: a stop that comes before the move
  // finds nothing to stop.
  while (!returned.load()) {
    m_Timed->Stop(0x0001);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  mover.join();
  EXPECT_EQ(status, E_FAIL);
  EXPECT_EQ(result, mcsteps::MOTIONRESULT_STOPPED);
  double position = AxisPosition();
  EXPECT_GE(position, 0.0);
  EXPECT_LT(position, kFar) << "the axis went on to its target";
  // It stays where it stopped.
  m_Timed->Settle();
  EXPECT_EQ(AxisPosition(), position);
}

TEST_F(TimedControllerStop, AStopOfOtherAxesLeavesTheMoveAlone) {
  m_Timed->SetTimeScale(100.0);  // the move takes a twentieth of a second
  SmartPtrAttach<IDblVector> target(NewDblVector({kFar}));
  LONG result = 0;
  std::atomic<bool> returned{false};
  LONG status = 0;
  std::thread mover([&] {
    status = m_Timed->Move(0x0001, target, 1, &result);
    returned = true;
  });
  while (!returned.load()) {
    m_Timed->Stop(0x0002);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  mover.join();
  EXPECT_EQ(status, S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(AxisPosition(), kFar);
}

TEST_F(TimedControllerStop, TurnOffOfAMoveStepStopsItsMoveAndEndsTheRun) {
  SmartPtr<IUnknown> step;
  step.Attach(NewStepObject(&CMCMoveStep::_CreateInstance));
  ASSERT_TRUE(step);
  ASSERT_EQ(BindStepInput(step, 0, static_cast<IMotionControl*>(m_Timed)), S_OK);
  ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
  SetStepDouble(step, L"PositionAxis1", kFar);
  SmartPtrIID<IStep, &IID_IStep> run(step.Get());
  ASSERT_TRUE(run);
  ASSERT_EQ(run->TurnOn(), S_OK);
  EXPECT_EQ(run->TurnOff(), S_OK);
  EXPECT_EQ(run->IsRunning(), 0) << "the worker was still waiting for the move";
  SmartPtrIID<IStepResult, &IID_IStepResult> ended(step.Get());
  ASSERT_TRUE(ended);
  LONG status = 0;
  EXPECT_EQ(ended->get_LastResult(&status), S_OK);
  EXPECT_EQ(status, STEP_STOPPED_RESULT);
  EXPECT_LT(AxisPosition(), kFar);
  ASSERT_EQ(BindStepInput(step, 0, nullptr), S_OK);
}

}  // namespace
