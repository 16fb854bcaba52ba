// The Home, Stop, Move, Move offset and Initialize steps driven together
// against the host's "SimulatedController" (module MotionSimulation), the way a
// host's sequence uses them: bring the controller into service, teach and
// replay a position, move by offsets, stop and disable, and read the
// machine's state back through "MachineError" and "mcBad".
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "HostComponents.h"
#include "HostMotion.h"
#include "MCHomeStep.h"
#include "MCInitialize.h"
#include "MCMoveOffsetStep.h"
#include "MCMoveStep.h"
#include "MCStop.h"
#include "MotionStepHarness.h"
#include "SimulatedMotion.h"
#include "TextOf.h"

using ::testing::ElementsAre;

namespace {

// These numbers are the values written to the Initialize step's "RunMethod" parameter.
enum RunMethod { RUN_INIT = 0, RUN_INITANDHOME = 1, RUN_ENABLE = 2, RUN_DISABLE = 3, RUN_SHUTDOWN = 4, RUN_RESET = 5,
                 RUN_STATUS = 6 };

class MotionStepsEndToEndTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // If the base setup failed fatally, no controller is created.
    if (HasFatalFailure()) return;
    // m_Controller is the interface the steps drive. m_Bench is the simulator-side interface of
    // the same object, used to set positions and axis status and to read the recorded controller
    // calls.
    m_Controller.Attach(static_cast<IMotionControl*>(CreateObject(RefOf(L"SimulatedController"), &IID_IMotionControl)));
    ASSERT_NE(m_Controller.Get(), nullptr) << "module MotionSimulation offers no SimulatedController";
    m_Controller->QueryInterface(IID_ISimulatedController, reinterpret_cast<void**>(&m_Bench));
    ASSERT_NE(m_Bench.Get(), nullptr);
  }
  void TearDown() override {
    // Both references are released before the host fixture tears down.
    m_Bench.Release();
    m_Controller.Release();
    HostFixture::TearDown();
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function that
  // returns a value. Each step takes the controller on input 0 and gets its own axis mask.
  SmartPtr<IUnknown> NewStep(CREATEFUNCTION create, SHORT mask) {
    SmartPtr<IUnknown> step;
    step.Attach(NewStepObject(create));
    EXPECT_NE(step.Get(), nullptr);
    EXPECT_EQ(BindStepInput(step, 0, m_Controller), S_OK);
    EXPECT_EQ(SetStepAxisMask(step, mask), S_OK);
    return step;
  }
  // Runs an asynchronous step to its end.
  void RunToEnd(IUnknown* step) {
    // An ASSERT failure here only leaves this helper; the calling test goes on running.
    ASSERT_EQ(TurnOnStep(step), S_OK);
    ASSERT_TRUE(WaitUntilStepIdle(step));
  }
  // The caller reads "MachineError" afterwards to see the result of the chosen method.
  LONG Initialize(IUnknown* step, RunMethod method) {
    SetStepLong(step, L"RunMethod", method);
    return TurnOnStep(step);
  }
  // Clears the record so the next check sees only the calls made after this one.
  std::vector<std::wstring> CallsSinceClear() {
    std::vector<std::wstring> calls = ControllerCalls(m_Bench);
    m_Bench->ClearCalls();
    return calls;
  }

  SmartPtr<IMotionControl> m_Controller;
  SmartPtr<ISimulatedController> m_Bench;
};

TEST_F(MotionStepsEndToEndTest, ASequenceFromInitialisationToShutdown) {
  // Masks select axes 0 to 3 for home, axes 0 and 2 for move, axes 0 and 1 for offset, and axis 1
  // for stop.
  SmartPtr<IUnknown> initialize = NewStep(&CMCInitialize::_CreateInstance, -1);
  SmartPtr<IUnknown> home = NewStep(&CMCHomeStep::_CreateInstance, 0x000F);
  SmartPtr<IUnknown> move = NewStep(&CMCMoveStep::_CreateInstance, 0x0005);
  SmartPtr<IUnknown> offset = NewStep(&CMCMoveOffsetStep::_CreateInstance, 0x0003);
  SmartPtr<IUnknown> stop = NewStep(&CMCStop::_CreateInstance, 0x0002);

  // New axes are not homed: the status check says so, then init-and-home
  // homes them all.
  EXPECT_EQ(Initialize(initialize, RUN_STATUS), S_OK);
  EXPECT_EQ(StepLong(initialize, L"MachineError"), 2);
  m_Bench->ClearCalls();
  EXPECT_EQ(Initialize(initialize, RUN_INITANDHOME), S_OK);
  EXPECT_EQ(StepLong(initialize, L"MachineError"), 0);
  // Init-and-home enables each axis selected on the initialize step that exists on the controller,
  // here axes 0 to 3, then homes with mask 0x000F.
  EXPECT_THAT(CallsSinceClear(), ElementsAre(L"Initialize()", L"EnableAxis(0, 1)", L"EnableAxis(1, 1)",
                                             L"EnableAxis(2, 1)", L"EnableAxis(3, 1)", L"Home(0x000F, 0)"));

  // Teach a position, home, and replay it.
  m_Bench->SetPosition(0, 12.5);
  m_Bench->SetPosition(2, -4);
  SmartPtrIID<IUIVerbCollectionSpecify, &IID_IUIVerbCollectionSpecify> moveVerbs(move.Get());
  // Action 101 captures the current positions of the selected axes 0 and 2 into PositionAxis1 and
  // PositionAxis2.
  EXPECT_EQ(moveVerbs->DoAction(101, nullptr), S_OK);
  EXPECT_EQ(StepDouble(move, L"PositionAxis1"), 12.5);
  EXPECT_EQ(StepDouble(move, L"PositionAxis2"), -4.0);
  // Homing zeroes every axis first, so the replay that follows can be seen in the positions.
  EXPECT_EQ(TurnOnStep(home), S_OK);
  EXPECT_EQ(ControllerPositions(m_Controller), (std::vector<double>{0, 0, 0, 0}));
  SetStepDouble(move, L"PositionTolerance", 0.001);
  m_Bench->ClearCalls();
  RunToEnd(move);
  EXPECT_EQ(ControllerPositions(m_Controller), (std::vector<double>{12.5, 0, -4, 0}));
  // One Move call carries only the two taught values, in axis order.
  EXPECT_THAT(CallsSinceClear(), ElementsAre(L"Move(0x0005, [12.5, -4], 1)"));

  // Offsets from where the axes are, verified on arrival.
  SetStepLong(offset, L"OffsetAxis1", 1);
  SetStepLong(offset, L"OffsetAxis2", 2);
  SetStepDouble(offset, L"PositionTolerance", 0.001);
  RunToEnd(offset);
  // Offsets are added to the current positions: 12.5 + 1 = 13.5 on axis 0 and 0 + 2 = 2 on axis 1.
  EXPECT_EQ(ControllerPositions(m_Controller), (std::vector<double>{13.5, 2, -4, 0}));
  EXPECT_EQ(StepLong(offset, L"mcBad"), 0);

  // Stop and disable axis 1: the next offset move is refused by the
  // controller, and the step says so.
  SetStepLong(stop, L"DisableAxis", 1);
  m_Bench->ClearCalls();
  EXPECT_EQ(TurnOnStep(stop), S_OK);
  // With DisableAxis set, the stop step disables each axis it stops, right after the Stop call.
  EXPECT_THAT(CallsSinceClear(), ElementsAre(L"Stop(0x0002)", L"EnableAxis(1, 0)"));
  RunToEnd(offset);
  EXPECT_EQ(StepLong(offset, L"mcBad"), 1);
  // The refused move leaves every position where it was.
  EXPECT_EQ(ControllerPositions(m_Controller), (std::vector<double>{13.5, 2, -4, 0}));
  EXPECT_EQ(Initialize(initialize, RUN_STATUS), S_OK);
  EXPECT_EQ(StepLong(initialize, L"MachineError"), 1) << "axis 1 is disabled";

  // Enable again; a fault shows until a reset clears it.
  EXPECT_EQ(Initialize(initialize, RUN_ENABLE), S_OK);
  EXPECT_EQ(StepLong(initialize, L"MachineError"), 0);
  // Only the high bit of axis 3's status shows in MachineError.
  m_Bench->SetAxisStatus(3, static_cast<LONG>(0x80000003u));
  EXPECT_EQ(Initialize(initialize, RUN_STATUS), S_OK);
  EXPECT_EQ(StepLong(initialize, L"MachineError"), static_cast<LONG>(0x80000000u));
  EXPECT_EQ(Initialize(initialize, RUN_RESET), S_OK);
  EXPECT_EQ(StepLong(initialize, L"MachineError"), 0);

  // Shut down: not ready.
  EXPECT_EQ(Initialize(initialize, RUN_SHUTDOWN), S_OK);
  EXPECT_EQ(StepLong(initialize, L"MachineError"), -1);
  // Init brings it back but reports nothing.
  SetStepLong(initialize, L"MachineError", 9);
  EXPECT_EQ(Initialize(initialize, RUN_INIT), 100);
  EXPECT_EQ(StepLong(initialize, L"MachineError"), 9);
  EXPECT_EQ(Initialize(initialize, RUN_STATUS), S_OK);
  EXPECT_EQ(StepLong(initialize, L"MachineError"), 0);
}

TEST_F(MotionStepsEndToEndTest, ATwelveAxisControllerMovesOnlyTheTaughtAxes) {
  ASSERT_EQ(m_Bench->SetAxisCount(12), S_OK);
  SmartPtr<IUnknown> move = NewStep(&CMCMoveStep::_CreateInstance, -1);
  // Teaches positions 1 to 12 on axes 0 to 11, then moves every axis to -1 so the replay is
  // visible.
  for (SHORT axis = 0; axis < 12; ++axis) m_Bench->SetPosition(axis, axis + 1.0);
  SmartPtrIID<IUIVerbCollectionSpecify, &IID_IUIVerbCollectionSpecify> verbs(move.Get());
  EXPECT_EQ(verbs->DoAction(101, nullptr), S_OK);
  for (SHORT axis = 0; axis < 12; ++axis) m_Bench->SetPosition(axis, -1.0);
  SetStepDouble(move, L"PositionTolerance", 0.001);
  m_Bench->ClearCalls();
  RunToEnd(move);
  // Only axes 0 to 7 are taught, so axes 8 to 11 stay at -1. Their bits are cleared from the Move
  // mask, giving 0xF0FF, while bits 12 to 15 cover axes the controller does not have.
  EXPECT_EQ(ControllerPositions(m_Controller),
            (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, -1, -1, -1, -1}));
  std::vector<std::wstring> calls = CallsSinceClear();
  ASSERT_EQ(calls.size(), 1u);
  // rfind at position 0 is a prefix test; the slots for the untaught axes carry 0.
  EXPECT_EQ(calls[0].rfind(L"Move(0xF0FF, [1, 2, 3, 4, 5, 6, 7, 8, 0, 0", 0), 0u) << calls[0];

  SmartPtr<IUnknown> offset = NewStep(&CMCMoveOffsetStep::_CreateInstance, -1);
  // Offsets of 10 on OffsetAxis1 to OffsetAxis8 move axes 0 to 7 from 1..8 to 11..18, and axes 8
  // to 11 are not moved.
  for (int k = 1; k <= 8; ++k) SetStepLong(offset, (L"OffsetAxis" + std::to_wstring(k)).c_str(), 10);
  RunToEnd(offset);
  EXPECT_EQ(ControllerPositions(m_Controller),
            (std::vector<double>{11, 12, 13, 14, 15, 16, 17, 18, -1, -1, -1, -1}));
  EXPECT_EQ(StepLong(offset, L"mcBad"), 0);
}

}  // namespace
