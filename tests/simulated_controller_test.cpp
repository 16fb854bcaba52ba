// The host's simulated motion controller ("SimulatedController", module
// MotionSimulation): axis selection, moves, homing, jogging, refusals, the state
// machine, routines, position vectors, the command log and concurrent use.
#include <gtest/gtest.h>
#include <math.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "HostComponents.h"
#include "HostFixture.h"
#include "HostMotion.h"
#include "MotionInterfaces.h"
#include "SimulatedMotion.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"
#include "TextOf.h"

namespace {

// Positions, targets and jog speeds are all held as this vector and compared whole with EXPECT_EQ,
// so a check fails on any differing element and on a differing length.
typedef std::vector<double> Values;

// Creates the controller through the host by its registered name and keeps four interface pointers
// to it, which the tests below use side by side as views of one object; HostFixture::SetUp must
// have succeeded before any of it is created.
class SimulatedController : public HostFixture {
 public:
  void SetUp() override {
    HostFixture::SetUp();
    // A fatal failure in the host set-up leaves nothing to create the controller from, so the rest
    // is skipped and only that failure is reported.
    if (HasFatalFailure()) return;
    m_Motion.Attach(
        static_cast<IMotionControl*>(CreateObject(RefOf(L"SimulatedController"), &IID_IMotionControl)));
    ASSERT_NE(m_Motion.Get(), nullptr) << "module MotionSimulation does not offer SimulatedController";
    // Each QueryInterface writes straight into the smart pointer's storage; the three assertions
    // below turn a missing interface into a set-up failure rather than a null call inside a test.
    m_Motion->QueryInterface(IID_ISimulatedController, reinterpret_cast<void**>(&m_Bench));
    m_Motion->QueryInterface(IID_IController, reinterpret_cast<void**>(&m_Controller));
    m_Motion->QueryInterface(IID_IProgrammableController, reinterpret_cast<void**>(&m_Program));
    ASSERT_NE(m_Bench.Get(), nullptr);
    ASSERT_NE(m_Controller.Get(), nullptr);
    ASSERT_NE(m_Program.Get(), nullptr);
  }
  // Releases run in the reverse order of acquisition and before the host's own teardown, so no
  // reference to the controller outlives the host.
  void TearDown() override {
    m_Program.Release();
    m_Controller.Release();
    m_Bench.Release();
    m_Motion.Release();
    HostFixture::TearDown();
  }

  // Wraps the target in a new vector and returns the call's status, while *result receives the
  // separate motion result word; wait defaults to 1, and a failed vector is only an EXPECT, so the
  // call still goes ahead.
  LONG Move(SHORT mask, const Values& target, LONG* result, LONG wait = 1) {
    SmartPtrAttach<IDblVector> vector(NewDblVector(target));
    EXPECT_NE(vector.Get(), nullptr);
    return m_Motion->Move(mask, vector, wait, result);
  }
  LONG Jog(SHORT mask, const Values& speeds, LONG* result) {
    SmartPtrAttach<IDblVector> vector(NewDblVector(speeds));
    EXPECT_NE(vector.Get(), nullptr);
    return m_Motion->Jog(mask, vector, result);
  }
  Values Positions() { return ControllerPositions(m_Motion); }
  LONG Status(SHORT axis) {
    // Starts at 0x7777 so that a call that never writes the status shows up as an odd value
    // instead of passing as 0; JogSpeed and State seed -12345 and -99 for the same reason.
    LONG status = 0x7777;
    EXPECT_EQ(m_Motion->get_AxisStatus(axis, &status), S_OK) << "axis " << axis;
    return status;
  }
  double JogSpeed(SHORT axis) {
    double speed = -12345.0;
    EXPECT_EQ(m_Bench->GetJogSpeed(axis, &speed), S_OK);
    return speed;
  }
  SHORT State() {
    SHORT state = -99;
    EXPECT_EQ(m_Controller->get_State(&state), S_OK);
    return state;
  }
  std::vector<std::wstring> Calls() { return ControllerCalls(m_Bench); }

  SmartPtr<IMotionControl> m_Motion;
  SmartPtr<ISimulatedController> m_Bench;
  SmartPtr<IController> m_Controller;
  SmartPtr<IProgrammableController> m_Program;
};

// Interfaces and identity ---------------------------------------------------

TEST_F(SimulatedController, AnswersItsInterfacesAsOneObject) {
  // Each row says whether QueryInterface must answer the interface: the six answered ones must
  // lead back to the same object, the three others must be refused.
  struct Case {
    const char* name;
    const IID* iid;
    bool answered;
  };
  const Case cases[] = {
      {"IMotionControl", &IID_IMotionControl, true},
      {"IController", &IID_IController, true},
      {"IProgrammableController", &IID_IProgrammableController, true},
      {"IObjectInfo", &IID_IObjectInfo, true},
      {"ISimulatedController", &IID_ISimulatedController, true},
      {"IUnknown", &IID_IUnknown, true},
      {"IMotionSettings", &IID_IMotionSettings, false},
      {"ICarriage", &IID_ICarriage, false},
      {"IDataPersist", &IID_IDataPersist, false},
  };
  for (const Case& c : cases) {
    // Seeded with a non-null value so the refusal branch can check that a refused QueryInterface
    // clears the out pointer to nullptr.
    void* out = reinterpret_cast<void*>(1);
    LONG status = m_Motion->QueryInterface(*c.iid, &out);
    if (!c.answered) {
      EXPECT_EQ(status, E_NOINTERFACE) << c.name;
      EXPECT_EQ(out, nullptr) << c.name;
      continue;
    }
    ASSERT_EQ(status, S_OK) << c.name;
    IUnknown* answer = static_cast<IUnknown*>(out);
    // An answered interface must be the same object as m_Motion; the reference QueryInterface
    // handed out is released right after the check.
    EXPECT_TRUE(IsSameObject(answer, m_Motion)) << c.name;
    answer->Release();
  }
  SmartPtrIID<IObjectInfo, &IID_IObjectInfo> info(m_Motion);
  tagREFString name = {0, nullptr};
  ASSERT_EQ(info->GetName(0, &name), S_OK);
  EXPECT_EQ(std::wstring(name.m_Text, name.m_Length), L"SimulatedController");
}

TEST_F(SimulatedController, StartsReadyWithFourEnabledUnhomedAxesAtZero) {
  SHORT count = 0;
  EXPECT_EQ(m_Motion->get_AxisCount(&count), S_OK);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Positions(), Values({0, 0, 0, 0}));
  // A new controller has every axis enabled but not homed, so each status word is exactly
  // AXISSTATUS_ENABLED.
  for (SHORT axis = 0; axis < 4; ++axis) EXPECT_EQ(Status(axis), AXISSTATUS_ENABLED);
  EXPECT_EQ(State(), CONTROLLERSTATE_READY);
}

// Axis selection -------------------------------------------------------------

TEST_F(SimulatedController, MoveGivesEntryJToTheJthSelectedAxis) {
  // Entry j of the target goes to the j-th set bit of the mask, counting from bit 0. For example,
  // mask 0x0006 selects axes 1 and 2, so {7, 8} puts 7 on axis 1 and 8 on axis 2, while axes 0 and
  // 3 stay at 0.
  struct Case {
    SHORT axisCount;
    SHORT mask;
    Values target;
    Values expected;
  };
  const Values twenty(20, 0.0);
  Values fromAxis15 = twenty;
  for (int axis = 15; axis < 20; ++axis) fromAxis15[axis] = 100 + axis;
  // The mask is a SHORT, so 0x8000 is negative; the 20-axis case expects bit 15 to stand for axes
  // 15 to 31, so axes 15 to 19 take 115 to 119, matching fromAxis15, whose entries are 100 + axis.
  // Every case, even one that selects nothing, must still report MOTIONRESULT_DONE.
  const Case cases[] = {
      {4, 0x0005, {1.5, 2.5}, {1.5, 0, 2.5, 0}},          // axes 0 and 2
      {4, 0x0006, {7, 8}, {0, 7, 8, 0}},                  // axes 1 and 2
      {4, -1, {1, 2, 3, 4}, {1, 2, 3, 4}},                // every axis
      {4, -1, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}},          // entries past the axes are not used
      {4, 0x000F, {9}, {9, 0, 0, 0}},                     // axes without an entry stay
      {4, 0x0010, {5}, {0, 0, 0, 0}},                     // axis 4 does not exist
      {4, 0, {5, 5}, {0, 0, 0, 0}},                       // nothing selected
      {4, static_cast<SHORT>(0x8000), {5}, {0, 0, 0, 0}},  // axes 15..31, none present
      {20, static_cast<SHORT>(0x8000), {115, 116, 117, 118, 119}, fromAxis15},  // sign-extended bit 15
      {2, -1, {-3.25, 12.5}, {-3.25, 12.5}},
  };
  for (const Case& c : cases) {
    // Each case resizes the controller and zeroes its axes, so no case inherits positions from the
    // one before; result is seeded with 77 to catch a result word that is never written.
    ASSERT_EQ(m_Bench->SetAxisCount(c.axisCount), S_OK);
    for (SHORT axis = 0; axis < c.axisCount; ++axis) m_Bench->SetPosition(axis, 0.0);
    LONG result = 77;
    EXPECT_EQ(Move(c.mask, c.target, &result), S_OK) << "mask " << c.mask;
    EXPECT_EQ(result, MOTIONRESULT_DONE) << "mask " << c.mask;
    EXPECT_EQ(Positions(), c.expected) << "mask " << c.mask;
  }
}

TEST_F(SimulatedController, WaitingAndNotWaitingMovesBothCompleteBeforeReturning) {
  LONG result = 1;
  // With wait 0 the position is already 4 as soon as Move returns, so a move that does not wait
  // still finishes before returning.
  EXPECT_EQ(Move(0x0001, {4.0}, &result, 0), S_OK);
  EXPECT_EQ(Positions()[0], 4.0);
  EXPECT_EQ(Move(0x0001, {6.0}, &result, 1), S_OK);
  EXPECT_EQ(Positions()[0], 6.0);
}

// Refusals -------------------------------------------------------------------

enum Command { kMove, kJog, kHome };

// One refusal scenario: the controller state to force, at most one axis with a forced status word,
// the mask to command with, and the result word every command kind must report.
struct RefusalCase {
  const char* what;
  // Cases with 0 or 2 are refused as not ready; the cases with 1 are refused only because of the
  // axis status.
  SHORT state;
  SHORT axis;         // axis whose status word is set, or -1
  LONG axisStatus;    // its status word
  SHORT mask;
  LONG expected;      // result word
};

// Parameterised over Command, so every refusal check runs once each for Move, Jog and Home.
class SimulatedControllerRefusal : public SimulatedController,
                                   public ::testing::WithParamInterface<Command> {};

TEST_P(SimulatedControllerRefusal, RefusedCommandsMoveNothingAndReportANegativeResult) {
  // The "disabled before fault" row sets the fault bit without the enabled bit and expects
  // MOTIONRESULT_AXISDISABLED, so a missing enabled bit is reported ahead of a fault.
  const RefusalCase cases[] = {
      {"not ready", 0, -1, 0, 0x0003, MOTIONRESULT_NOTREADY},
      {"state 2", 2, -1, 0, 0x0003, MOTIONRESULT_NOTREADY},
      {"disabled axis 1", 1, 1, 0, 0x0003, MOTIONRESULT_AXISDISABLED},
      {"faulted axis 0", 1, 0, AXISSTATUS_ENABLED | AXISSTATUS_FAULT, 0x0003, MOTIONRESULT_AXISFAULT},
      {"disabled before fault", 1, 1, AXISSTATUS_FAULT, -1, MOTIONRESULT_AXISDISABLED},
      {"faulted, homed", 1, 0, AXISSTATUS_ENABLED | AXISSTATUS_HOMED | AXISSTATUS_FAULT, 0x0001,
       MOTIONRESULT_AXISFAULT},
  };
  const Values start = {1, 2, 3, 4};
  for (const RefusalCase& c : cases) {
    // Reset clears any state or fault left by the previous case; every axis is then re-enabled and
    // placed at start, so each case begins from the same known controller.
    ASSERT_EQ(m_Controller->Reset(), S_OK);
    for (SHORT axis = 0; axis < 4; ++axis) {
      m_Bench->SetAxisStatus(axis, AXISSTATUS_ENABLED);
      m_Bench->SetPosition(axis, start[axis]);
    }
    if (c.axis >= 0) {
      ASSERT_EQ(m_Bench->SetAxisStatus(c.axis, c.axisStatus), S_OK);
    }
    ASSERT_EQ(m_Bench->SetState(c.state), S_OK);
    LONG result = 0;
    LONG status = GetParam() == kMove  ? Move(c.mask, {10, 20, 30, 40}, &result)
                  : GetParam() == kJog ? Jog(c.mask, {10, 20, 30, 40}, &result)
                                       : m_Motion->Home(c.mask, 1, &result);
    EXPECT_EQ(status, E_FAIL) << c.what;
    EXPECT_EQ(result, c.expected) << c.what;
    // After a refusal nothing may have changed: positions stay at start, no axis keeps a jog
    // speed, and the homed bit matches only what the case forced, which shows that a refused Home
    // marked no axis.
    EXPECT_EQ(Positions(), start) << c.what;
    for (SHORT axis = 0; axis < 4; ++axis) {
      EXPECT_EQ(JogSpeed(axis), 0.0) << c.what;
      EXPECT_EQ(Status(axis) & AXISSTATUS_HOMED, c.axis == axis ? c.axisStatus & AXISSTATUS_HOMED : 0) << c.what;
    }
  }
}

// Mask 0x0005 selects axes 0 and 2 only, so disabled axis 1 and faulted axis 3 lie outside the
// command and must not cause a refusal.
TEST_P(SimulatedControllerRefusal, AnUnselectedDisabledOrFaultedAxisDoesNotBlockTheOthers) {
  ASSERT_EQ(m_Bench->SetAxisStatus(1, 0), S_OK);
  ASSERT_EQ(m_Bench->SetAxisStatus(3, AXISSTATUS_ENABLED | AXISSTATUS_FAULT), S_OK);
  LONG result = 99;
  LONG status = GetParam() == kMove  ? Move(0x0005, {10, 20}, &result)
                : GetParam() == kJog ? Jog(0x0005, {10, 20}, &result)
                                     : m_Motion->Home(0x0005, 1, &result);
  EXPECT_EQ(status, S_OK);
  EXPECT_EQ(result, MOTIONRESULT_DONE);
}

INSTANTIATE_TEST_SUITE_P(Commands, SimulatedControllerRefusal, ::testing::Values(kMove, kJog, kHome));

// A null vector gives E_POINTER and a NaN entry gives E_FAIL, both with MOTIONRESULT_BADVECTOR.
// Axis 0 stays at 3 even though its own entry, 1.0, was valid, so the whole vector is rejected
// before any axis moves.
TEST_F(SimulatedController, AMoveWithoutAReadableTargetIsRefused) {
  m_Bench->SetPosition(0, 3.0);
  LONG result = 0;
  EXPECT_EQ(m_Motion->Move(-1, nullptr, 1, &result), E_POINTER);
  EXPECT_EQ(result, MOTIONRESULT_BADVECTOR);
  result = 0;
  EXPECT_EQ(m_Motion->Jog(-1, nullptr, &result), E_POINTER);
  EXPECT_EQ(result, MOTIONRESULT_BADVECTOR);
  result = 0;
  EXPECT_EQ(Move(0x0003, {1.0, NAN}, &result), E_FAIL);
  EXPECT_EQ(result, MOTIONRESULT_BADVECTOR);
  EXPECT_EQ(Positions(), Values({3, 0, 0, 0}));
}

// Homing, enabling, stopping ---------------------------------------------------

TEST_F(SimulatedController, HomeZeroesAndMarksOnlyTheSelectedAxes) {
  for (SHORT axis = 0; axis < 4; ++axis) m_Bench->SetPosition(axis, 10.0 + axis);
  LONG result = 5;
  EXPECT_EQ(m_Motion->Home(0x0005, 0, &result), S_OK);
  EXPECT_EQ(result, MOTIONRESULT_DONE);
  // Home with mask 0x0005 zeroes axes 0 and 2 and sets their homed bit, while axes 1 and 3 keep
  // their positions 11 and 13 and their plain enabled status.
  EXPECT_EQ(Positions(), Values({0, 11, 0, 13}));
  EXPECT_EQ(Status(0), AXISSTATUS_ENABLED | AXISSTATUS_HOMED);
  EXPECT_EQ(Status(1), AXISSTATUS_ENABLED);
  EXPECT_EQ(Status(2), AXISSTATUS_ENABLED | AXISSTATUS_HOMED);
  EXPECT_EQ(Status(3), AXISSTATUS_ENABLED);
}

// A value of 0 clears the enabled bit and 1 sets it; any other value is rejected with E_INVALIDARG
// and leaves the status as it was. A disabled selected axis makes Move fail.
TEST_F(SimulatedController, EnableAxisSwitchesBitZeroAndRejectsOtherValues) {
  EXPECT_EQ(m_Motion->EnableAxis(2, 0), S_OK);
  EXPECT_EQ(Status(2), 0);
  LONG result = 0;
  EXPECT_EQ(Move(0x0004, {1.0}, &result), E_FAIL);
  EXPECT_EQ(m_Motion->EnableAxis(2, 1), S_OK);
  EXPECT_EQ(Status(2), AXISSTATUS_ENABLED);
  EXPECT_EQ(Move(0x0004, {1.0}, &result), S_OK);
  EXPECT_EQ(Positions()[2], 1.0);
  EXPECT_EQ(m_Motion->EnableAxis(2, 2), E_INVALIDARG);
  EXPECT_EQ(m_Motion->EnableAxis(2, -1), E_INVALIDARG);
  EXPECT_EQ(Status(2), AXISSTATUS_ENABLED);
}

TEST_F(SimulatedController, AxisNumbersOutsideTheControllerAreInvalid) {
  // On the 4-axis controller both 4 and every larger number are outside, as are the negative
  // values, including the SHORT minimum -32768.
  const SHORT outside[] = {-1, 4, 31, 32, 1000, -32768};
  for (SHORT axis : outside) {
    LONG status = 0;
    double value = 0.0;
    EXPECT_EQ(m_Motion->get_AxisStatus(axis, &status), E_INVALIDARG) << axis;
    EXPECT_EQ(m_Motion->EnableAxis(axis, 1), E_INVALIDARG) << axis;
    EXPECT_EQ(m_Bench->SetPosition(axis, 1.0), E_INVALIDARG) << axis;
    EXPECT_EQ(m_Bench->SetAxisStatus(axis, 0), E_INVALIDARG) << axis;
    EXPECT_EQ(m_Bench->GetJogSpeed(axis, &value), E_INVALIDARG) << axis;
  }
  EXPECT_EQ(m_Motion->get_AxisStatus(0, nullptr), E_POINTER);
  EXPECT_EQ(m_Motion->get_AxisCount(nullptr), E_POINTER);
  EXPECT_EQ(m_Motion->get_Position(nullptr), E_POINTER);
  EXPECT_EQ(m_Controller->get_State(nullptr), E_POINTER);
}

// Growing the controller keeps the existing axes' values, and new axes start at 0 and enabled.
// Counts from 0 to 32 are accepted; with 0 axes, any mask moves nothing and still reports
// MOTIONRESULT_DONE.
TEST_F(SimulatedController, AxisCountIsConfigurableWithinThirtyTwo) {
  EXPECT_EQ(m_Bench->SetPosition(1, 5.0), S_OK);
  EXPECT_EQ(m_Bench->SetAxisCount(6), S_OK);
  SHORT count = 0;
  m_Motion->get_AxisCount(&count);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(Positions(), Values({0, 5, 0, 0, 0, 0}));  // kept axes keep their state
  EXPECT_EQ(Status(5), AXISSTATUS_ENABLED);
  EXPECT_EQ(m_Bench->SetAxisCount(32), S_OK);
  EXPECT_EQ(Positions().size(), 32u);
  EXPECT_EQ(m_Bench->SetAxisCount(33), E_INVALIDARG);
  EXPECT_EQ(m_Bench->SetAxisCount(-1), E_INVALIDARG);
  EXPECT_EQ(m_Bench->SetAxisCount(0), S_OK);
  EXPECT_EQ(Positions(), Values());
  LONG result = 1;
  EXPECT_EQ(Move(-1, {1, 2}, &result), S_OK);  // nothing to move
  EXPECT_EQ(result, MOTIONRESULT_DONE);
}

// Jogging against the manual clock ---------------------------------------------

TEST_F(SimulatedController, JogMovesTheSelectedAxesUntilStopped) {
  // Under the manual clock, time passes only through AdvanceClock, so each jog position is exactly
  // speed × seconds.
  ASSERT_EQ(m_Bench->UseManualClock(1), S_OK);
  LONG result = 1;
  // Mask 0x0005 gives entry 10 to axis 0 and entry -2 to axis 2; the third entry, 99, has no
  // selected axis to go to, and axis 1 keeps speed 0.
  ASSERT_EQ(Jog(0x0005, {10.0, -2.0, 99.0}, &result), S_OK);
  EXPECT_EQ(result, MOTIONRESULT_DONE);
  EXPECT_EQ(JogSpeed(0), 10.0);
  EXPECT_EQ(JogSpeed(1), 0.0);
  EXPECT_EQ(JogSpeed(2), -2.0);
  EXPECT_EQ(Positions(), Values({0, 0, 0, 0}));  // no time has passed

  ASSERT_EQ(m_Bench->AdvanceClock(0.5), S_OK);
  // After 0.5 s: axis 0 is at 10 × 0.5 = 5 and axis 2 at -2 × 0.5 = -1.
  EXPECT_EQ(Positions(), Values({5, 0, -1, 0}));

  ASSERT_EQ(m_Motion->Stop(0x0001), S_OK);
  EXPECT_EQ(JogSpeed(0), 0.0);
  ASSERT_EQ(m_Bench->AdvanceClock(1.0), S_OK);
  // Only axis 0 was stopped, so axis 2 goes on jogging: -1 + (-2 × 1.0) = -3.
  EXPECT_EQ(Positions(), Values({5, 0, -3, 0}));  // axis 0 stopped where it was

  ASSERT_EQ(m_Motion->Stop(-1), S_OK);
  ASSERT_EQ(m_Bench->AdvanceClock(1.0), S_OK);
  EXPECT_EQ(Positions(), Values({5, 0, -3, 0}));
}

TEST_F(SimulatedController, AJogEndsWhereTheAxisIsWhenSomethingElseTakesOver) {
  // Each case jogs axis 0 at 2 for 1 s, which brings it to 2, runs the interruption, then lets 1 s
  // more pass. The jog must be over, with speed 0, and the axis must rest where the interruption
  // left it: -7 after the move, 0 after homing, 40 after placing, and 2 otherwise.
  struct Case {
    const char* what;
    void (*interrupt)(SimulatedController* test);
    double expectedAxis0;  // after 1 s of jogging at 2, the interruption, and 1 s more
  };
  const Case cases[] = {
      {"move", [](SimulatedController* t) { LONG r; t->Move(0x0001, {-7.0}, &r); }, -7.0},
      {"home", [](SimulatedController* t) { LONG r; t->m_Motion->Home(0x0001, 1, &r); }, 0.0},
      {"disable", [](SimulatedController* t) { t->m_Motion->EnableAxis(0, 0); }, 2.0},
      {"fault", [](SimulatedController* t) { t->m_Bench->SetAxisStatus(0, AXISSTATUS_ENABLED | AXISSTATUS_FAULT); }, 2.0},
      {"shutdown", [](SimulatedController* t) { t->m_Controller->Shutdown(); }, 2.0},
      {"reset", [](SimulatedController* t) { t->m_Controller->Reset(); }, 2.0},
      {"placed", [](SimulatedController* t) { t->m_Bench->SetPosition(0, 40.0); }, 40.0},
      {"zero speed", [](SimulatedController* t) { LONG r; t->Jog(0x0001, {0.0}, &r); }, 2.0},
  };
  ASSERT_EQ(m_Bench->UseManualClock(1), S_OK);
  for (const Case& c : cases) {
    // Reset, re-enable and re-zero axis 0 so that a case which disabled, faulted or shut down the
    // controller does not block the next jog.
    m_Controller->Reset();
    m_Bench->SetAxisStatus(0, AXISSTATUS_ENABLED);
    m_Bench->SetPosition(0, 0.0);
    LONG result = 1;
    ASSERT_EQ(Jog(0x0001, {2.0}, &result), S_OK) << c.what;
    m_Bench->AdvanceClock(1.0);
    c.interrupt(this);
    m_Bench->AdvanceClock(1.0);
    EXPECT_EQ(Positions()[0], c.expectedAxis0) << c.what;
    EXPECT_EQ(JogSpeed(0), 0.0) << c.what;
  }
}

TEST_F(SimulatedController, TimeScaleSpeedsUpOrFreezesSimulatedTime) {
  ASSERT_EQ(m_Bench->UseManualClock(1), S_OK);
  ASSERT_EQ(m_Bench->SetTimeScale(4.0), S_OK);
  LONG result = 1;
  ASSERT_EQ(Jog(0x0001, {1.5}, &result), S_OK);
  m_Bench->AdvanceClock(2.0);
  // At time scale 4, jogging at 1.5 for 2 clock seconds gives 1.5 × 2 × 4 = 12. Switching to scale
  // 0 afterwards keeps the 12 already travelled and freezes the axis from then on.
  EXPECT_EQ(Positions()[0], 12.0);
  ASSERT_EQ(m_Bench->SetTimeScale(0.0), S_OK);  // no jump at the change
  m_Bench->AdvanceClock(5.0);
  EXPECT_EQ(Positions()[0], 12.0);

  // Negative, NaN and infinite scales are rejected, AdvanceClock rejects negative and NaN spans,
  // and UseManualClock accepts only 0 or 1.
  const double invalid[] = {-1.0, NAN, INFINITY};
  for (double scale : invalid) EXPECT_EQ(m_Bench->SetTimeScale(scale), E_INVALIDARG) << scale;
  EXPECT_EQ(m_Bench->AdvanceClock(-1.0), E_INVALIDARG);
  EXPECT_EQ(m_Bench->AdvanceClock(NAN), E_INVALIDARG);
  EXPECT_EQ(m_Bench->UseManualClock(2), E_INVALIDARG);
}

TEST_F(SimulatedController, AJogRunsOnTheSteadyClockAndSurvivesAClockSwitch) {
  // Timing behaviour, with wide margins: 1000 units/s for at least 20 ms.
  LONG result = 1;
  ASSERT_EQ(Jog(0x0001, {1000.0}, &result), S_OK);
  // AdvanceClock returns E_FAIL while the steady clock is in use. Over at least 20 ms at 1000
  // units/s the axis should cover at least 20 units; the 60000 ceiling leaves room for a slow
  // machine.
  EXPECT_EQ(m_Bench->AdvanceClock(1.0), E_FAIL);  // the steady clock is in use
  usleep(20000);
  double travelled = Positions()[0];
  EXPECT_GE(travelled, 20.0);
  EXPECT_LT(travelled, 60000.0);

  // Switching clocks continues from the current simulated time.
  ASSERT_EQ(m_Bench->UseManualClock(1), S_OK);
  // Switching to the manual clock continues from the simulated time already reached, so the
  // position never steps back; it then stands still until AdvanceClock, which adds 0.5 × 1000 =
  // 500.
  double atSwitch = Positions()[0];
  EXPECT_GE(atSwitch, travelled);
  EXPECT_EQ(Positions()[0], atSwitch);  // the manual clock stands still
  m_Bench->AdvanceClock(0.5);
  EXPECT_DOUBLE_EQ(Positions()[0], atSwitch + 500.0);
  ASSERT_EQ(m_Bench->UseManualClock(0), S_OK);
  EXPECT_GE(Positions()[0], atSwitch + 500.0);
  EXPECT_LT(Positions()[0], atSwitch + 60500.0);
}

// The state machine ------------------------------------------------------------

TEST_F(SimulatedController, InitializeShutdownAndResetDriveTheState) {
  // After Shutdown the state is 0 and moves are refused as not ready, but Stop still succeeds;
  // Initialize brings the state back to ready.
  EXPECT_EQ(m_Controller->Shutdown(), S_OK);
  EXPECT_EQ(State(), 0);
  LONG result = 0;
  EXPECT_EQ(Move(0x0001, {1.0}, &result), E_FAIL);
  EXPECT_EQ(result, MOTIONRESULT_NOTREADY);
  EXPECT_EQ(m_Motion->Stop(-1), S_OK);  // stopping is always allowed

  EXPECT_EQ(m_Controller->Initialize(), S_OK);
  EXPECT_EQ(State(), CONTROLLERSTATE_READY);
  EXPECT_EQ(Move(0x0001, {1.0}, &result), S_OK);

  // Initialize leaves faults; Reset clears them, and keeps enabled and homed.
  m_Bench->SetAxisStatus(1, AXISSTATUS_ENABLED | AXISSTATUS_HOMED | AXISSTATUS_FAULT);
  // Initialize leaves fault bits in place; Reset returns the state to ready and clears only the
  // fault bit, so axis 1 keeps enabled and homed, and axis 2, which held only the fault bit, ends
  // with 0.
  m_Bench->SetAxisStatus(2, AXISSTATUS_FAULT);
  m_Controller->Initialize();
  EXPECT_EQ(Status(1), AXISSTATUS_ENABLED | AXISSTATUS_HOMED | AXISSTATUS_FAULT);
  m_Bench->SetState(5);
  EXPECT_EQ(State(), 5);
  EXPECT_EQ(m_Controller->Reset(), S_OK);
  EXPECT_EQ(State(), CONTROLLERSTATE_READY);
  EXPECT_EQ(Status(1), AXISSTATUS_ENABLED | AXISSTATUS_HOMED);
  EXPECT_EQ(Status(2), 0);
}

// Routines and programs ----------------------------------------------------------

TEST_F(SimulatedController, RunRoutineCarriesOutTheDefinedMovesInOrder) {
  // Each DefineRoutine call appends one move to the named routine. Seam runs 0x0003 {1, 2}, which
  // puts axes 0 and 1 at 1 and 2, then 0x0002 {5}, which puts axis 1 at 5, giving {1, 5, 0, 0}.
  // Park's mask -1 with {1, 2} moves axes 0 and 1 and leaves axes 2 and 3, which have no entries,
  // where they are.
  SmartPtrAttach<IDblVector> first(NewDblVector({1, 2}));
  SmartPtrAttach<IDblVector> second(NewDblVector({5}));
  ASSERT_EQ(m_Bench->DefineRoutine(RefOf(L"Seam"), 0x0003, first), S_OK);
  ASSERT_EQ(m_Bench->DefineRoutine(RefOf(L"Seam"), 0x0002, second), S_OK);
  ASSERT_EQ(m_Bench->DefineRoutine(RefOf(L"Park"), -1, first), S_OK);
  EXPECT_EQ(m_Bench->DefineRoutine(RefOf(L"Bad"), -1, nullptr), E_POINTER);
  // The routine copied the target: changing the vector later changes nothing.
  first->put_Item(0, 1000.0);

  EXPECT_EQ(m_Program->RunRoutine(RefOf(L"Seam"), 250, 3), S_OK);
  EXPECT_EQ(Positions(), Values({1, 5, 0, 0}));
  EXPECT_EQ(m_Program->RunRoutine(RefOf(L"Park"), 0, 0), S_OK);
  EXPECT_EQ(Positions(), Values({1, 2, 0, 0}));
}

// Seam is three moves: axis 0 to 3, axes 1 and 2 to 4, and axis 0 to 9. An empty name with null
// text counts as an unknown name (E_FAIL), while a non-zero length with null text is an invalid
// argument.
TEST_F(SimulatedController, RunRoutineFailsForUnknownNamesAndStopsAtARefusedMove) {
  SmartPtrAttach<IDblVector> a(NewDblVector({3}));
  SmartPtrAttach<IDblVector> b(NewDblVector({4, 4}));
  SmartPtrAttach<IDblVector> c(NewDblVector({9}));
  m_Bench->DefineRoutine(RefOf(L"Seam"), 0x0001, a);
  m_Bench->DefineRoutine(RefOf(L"Seam"), 0x0006, b);
  m_Bench->DefineRoutine(RefOf(L"Seam"), 0x0001, c);

  EXPECT_EQ(m_Program->RunRoutine(RefOf(L"seam"), 0, 0), E_FAIL);  // names are case-sensitive
  EXPECT_EQ(m_Program->RunRoutine(RefOf(L"Other"), 0, 0), E_FAIL);
  EXPECT_EQ(m_Program->RunRoutine(tagREFString{0, nullptr}, 0, 0), E_FAIL);
  EXPECT_EQ(m_Program->RunRoutine(tagREFString{3, nullptr}, 0, 0), E_INVALIDARG);
  EXPECT_EQ(Positions(), Values({0, 0, 0, 0}));

  m_Bench->SetAxisStatus(2, AXISSTATUS_ENABLED | AXISSTATUS_FAULT);
  EXPECT_EQ(m_Program->RunRoutine(RefOf(L"Seam"), 0, 0), E_FAIL);
  // With axis 2 faulted, the second move is refused as a whole, so axis 1 stays at 0 as well; axis
  // 0 stays at 3 rather than 9, which shows the third move never ran.
  EXPECT_EQ(Positions(), Values({3, 0, 0, 0}));  // the first move stays done, the third never ran

  EXPECT_EQ(m_Bench->ClearRoutines(), S_OK);
  // Reset clears the fault on axis 2, so the last failure can only come from the routines having
  // been cleared.
  m_Controller->Reset();
  EXPECT_EQ(m_Program->RunRoutine(RefOf(L"Seam"), 0, 0), E_FAIL);
}

// Before any load the answer is S_FALSE with empty text. The stored name is the first m_Length
// characters, so {4, "Cut it"} stores "Cut ". A zero-length name is loaded as an empty name and
// reported with S_OK, while a negative length is rejected.
TEST_F(SimulatedController, LoadProgramRemembersTheLastName) {
  IString* program = nullptr;
  EXPECT_EQ(m_Bench->GetLoadedProgram(&program), S_FALSE);
  EXPECT_EQ(TakeText(program), L"");
  EXPECT_EQ(m_Program->LoadProgram(RefOf(L"Weld")), S_OK);
  EXPECT_EQ(m_Program->LoadProgram(tagREFString{4, L"Cut it"}), S_OK);
  program = nullptr;
  EXPECT_EQ(m_Bench->GetLoadedProgram(&program), S_OK);
  EXPECT_EQ(TakeText(program), L"Cut ");
  EXPECT_EQ(m_Program->LoadProgram(tagREFString{0, nullptr}), S_OK);  // an empty name is a name
  program = nullptr;
  EXPECT_EQ(m_Bench->GetLoadedProgram(&program), S_OK);
  EXPECT_EQ(TakeText(program), L"");
  EXPECT_EQ(m_Program->LoadProgram(tagREFString{-1, L"x"}), E_INVALIDARG);
}

// Position vectors ------------------------------------------------------------------

TEST_F(SimulatedController, GetPositionHandsOutANewVectorEachTime) {
  // Each get_Position call hands out a separate vector: writing into one changes neither the other
  // nor the controller, and Release returning 0 shows that each vector held only the caller's
  // reference.
  m_Bench->SetPosition(3, 2.75);
  IDblVector* first = nullptr;
  IDblVector* second = nullptr;
  ASSERT_EQ(m_Motion->get_Position(&first), S_OK);
  ASSERT_EQ(m_Motion->get_Position(&second), S_OK);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(IsSameObject(first, second));
  EXPECT_EQ(DblVectorValues(first), Values({0, 0, 0, 2.75}));
  first->put_Item(3, -1.0);  // the caller's copy
  EXPECT_EQ(DblVectorValues(second), Values({0, 0, 0, 2.75}));
  EXPECT_EQ(Positions(), Values({0, 0, 0, 2.75}));
  // Each carries exactly the caller's reference.
  EXPECT_EQ(first->Release(), 0);
  EXPECT_EQ(second->Release(), 0);
}

// The command log ------------------------------------------------------------------

TEST_F(SimulatedController, LogsEveryCommandInOrderAndNoQuery) {
  // Log entries show masks as four hex digits (mask -1 as 0xFFFF), a null vector as "null", and
  // names in quotes. The refused EnableAxis(9, 1) still appears, so commands are logged whether or
  // not they succeed.
  SmartPtrAttach<IDblVector> target(NewDblVector({1.5, -2, 0.1}));
  SmartPtrAttach<IDblVector> speeds(NewDblVector({10, 0}));
  LONG result = 0;
  m_Motion->Move(0x0005, target, 1, &result);
  m_Motion->Move(-1, nullptr, 0, &result);
  m_Motion->Jog(0x0003, speeds, &result);
  m_Motion->Home(0x0003, 1, &result);
  m_Motion->Stop(static_cast<SHORT>(0x8006));
  m_Motion->EnableAxis(2, 0);
  m_Motion->EnableAxis(9, 1);  // refused, still logged
  m_Controller->Initialize();
  m_Controller->Shutdown();
  m_Controller->Reset();
  m_Program->LoadProgram(RefOf(L"Weld"));
  m_Program->RunRoutine(RefOf(L"Seam"), 100, 7);
  // Queries and the bench are not logged.
  SHORT count;
  LONG status;
  m_Motion->get_AxisCount(&count);
  m_Motion->get_AxisStatus(0, &status);
  m_Controller->get_State(&count);
  Positions();
  m_Bench->SetPosition(0, 1.0);

  const std::vector<std::wstring> expected = {
      L"Move(0x0005, [1.5, -2, 0.1], 1)",
      L"Move(0xFFFF, null, 0)",
      L"Jog(0x0003, [10, 0])",
      L"Home(0x0003, 1)",
      L"Stop(0x8006)",
      L"EnableAxis(2, 0)",
      L"EnableAxis(9, 1)",
      L"Initialize()",
      L"Shutdown()",
      L"Reset()",
      L"LoadProgram(\"Weld\")",
      L"RunRoutine(\"Seam\", 100, 7)",
  };
  EXPECT_EQ(Calls(), expected);
  IString* entry = nullptr;
  // Valid indices run from 0 to count - 1; an index outside that range is rejected and leaves the
  // out pointer null.
  EXPECT_EQ(m_Bench->GetCall(static_cast<LONG>(expected.size()), &entry), E_INVALIDARG);
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(m_Bench->GetCall(-1, &entry), E_INVALIDARG);
  EXPECT_EQ(m_Bench->ClearCalls(), S_OK);
  EXPECT_TRUE(Calls().empty());
}

// Numbers are logged in the shortest form that reads back to the same double: 1/3 needs 16 digits,
// and 1e20 and 1e-7 use exponent form, but 2.75e16 is written in full.
TEST_F(SimulatedController, LoggedNumbersAreShortAndReadBackExactly) {
  struct Case {
    double value;
    const wchar_t* text;
  };
  const Case cases[] = {
      {10, L"10"},         {100, L"100"},       {123456, L"123456"},      {-0.5, L"-0.5"},
      {0.1, L"0.1"},       {1e20, L"1e+20"},    {1e-7, L"1e-07"},         {1.0 / 3.0, L"0.3333333333333333"},
      {0, L"0"},           {2.75e16, L"27500000000000000"},
  };
  for (const Case& c : cases) {
    m_Bench->ClearCalls();
    LONG result = 0;
    Move(0x0001, {c.value}, &result);
    const std::vector<std::wstring> expected = {std::wstring(L"Move(0x0001, [") + c.text + L"], 1)"};
    EXPECT_EQ(Calls(), expected) << c.value;
  }
  m_Bench->ClearCalls();
  LONG result = 0;
  // A 70-entry vector is logged with its first 64 entries, followed by "...".
  Move(0x0001, Values(70, 1.0), &result);
  std::wstring expected = L"Move(0x0001, [1";
  for (int i = 1; i < 64; ++i) expected += L", 1";
  expected += L", ...], 1)";
  EXPECT_EQ(Calls(), std::vector<std::wstring>(1, expected));
}

TEST_F(SimulatedController, TheLogKeepsTheLatestEntries) {
  // LOGLIMIT + 3 EnableAxis calls plus one Stop give LOGLIMIT + 4 entries, so the 4 oldest are
  // dropped. The first entry kept is call index 4, and 4 % 4 = 0 makes it "EnableAxis(0, 1)".
  for (LONG i = 0; i < SIMULATEDCONTROLLER_LOGLIMIT + 3; ++i) m_Motion->EnableAxis(static_cast<SHORT>(i % 4), 1);
  m_Motion->Stop(0x0001);
  LONG count = 0;
  ASSERT_EQ(m_Bench->GetCallCount(&count), S_OK);
  EXPECT_EQ(count, SIMULATEDCONTROLLER_LOGLIMIT);
  IString* last = nullptr;
  m_Bench->GetCall(count - 1, &last);
  EXPECT_EQ(TakeText(last), L"Stop(0x0001)");
  IString* first = nullptr;
  m_Bench->GetCall(0, &first);
  EXPECT_EQ(TakeText(first), L"EnableAxis(0, 1)");  // the 5th call: 4 were dropped
}

// Threads ---------------------------------------------------------------------------

TEST_F(SimulatedController, AMoveIsSeenWholeByAnotherThread) {
  // A worker moves all four axes together to k, k, k, k while this thread
  // reads positions and states: every vector read must hold one value.
  const int kMoves = 300;
  std::atomic<bool> done{false};
  // The worker uses the raw pointer; m_Motion keeps the controller alive until the join below, and
  // each target vector is released right after its Move.
  IMotionControl* motion = m_Motion;
  std::thread worker([motion, &done] {
    for (int k = 1; k <= kMoves; ++k) {
      IDblVector* target = NewDblVector({double(k), double(k), double(k), double(k)});
      LONG result = 0;
      motion->Move(-1, target, 1, &result);
      target->Release();
    }
    done = true;
  });
  int torn = 0;
  int reads = 0;
  // The loop also requires at least one read, so even a worker that finishes before the first
  // check still gets a read verified; querying axis status at the same time exercises concurrent
  // queries too.
  while (!done || reads == 0) {
    Values now = Positions();
    // A read counts as torn when it does not have four entries or its entries differ, which would
    // mean a four-axis move was seen half applied.
    if (now.size() != 4u || now[0] != now[1] || now[1] != now[2] || now[2] != now[3]) ++torn;
    LONG status = 0;
    m_Motion->get_AxisStatus(static_cast<SHORT>(reads % 4), &status);
    ++reads;
  }
  worker.join();
  EXPECT_EQ(torn, 0);
  // All axes end at the last target, and since queries are not logged, the log holds exactly the
  // worker's kMoves moves.
  EXPECT_EQ(Positions(), Values(4, double(kMoves)));
  LONG calls = 0;
  m_Bench->GetCallCount(&calls);
  EXPECT_EQ(calls, kMoves);
}

}  // namespace
