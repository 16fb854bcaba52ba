// The Move ("MCMoveStep") and Move offset ("MCMoveOffsetStep") steps
// against a recording controller: the targets they build in selection
// order, the masks and wait flags they send, the arrival check, "mcBad",
// teaching ("Train" / "TrainReference"), selections past the eighth axis,
// and their worker threads: running while the controller's move is under
// way, surviving the host's last release, and sharing the step with the
// host's thread.
//
// Execute is called directly where a test needs its status; TurnOn where the
// worker matters, with IStepResult giving the run's status. TurnOff during a
// run stops the run's axes on the run's controller.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "HostComponents.h"
#include "HostMotion.h"
#include "MotionStepHarness.h"
#include "SimulatedMotion.h"
#include "MCMoveOffsetStep.h"
#include "MCMoveStep.h"
#include "TextOf.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

typedef std::vector<std::string> Commands;

// The step class behind a step made by NewStepObject (its primary IUnknown).
template <class T>
T* StepClass(IUnknown* step) {
  // Precondition: step must be the primary IUnknown of a CObject<T> of exactly this T, as
  // NewStepObject makes it; any other interface pointer gives undefined behavior.
  return static_cast<T*>(static_cast<CObject<T>*>(step));
}

// Family(L"PositionAxis", 3) gives L"PositionAxis3".
std::wstring Family(const wchar_t* prefix, int member) { return prefix + std::to_wstring(member); }

// Reads how often the settings were prepared for a move. The result is -1 when the step has no
// settings object or no edit interface; the status of get_PrepareCount is ignored, so a failed
// call also leaves -1.
LONG MovePreparations(IUnknown* step) {
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step);
  SmartPtrIID<IMotionSettingsEdit, &IID_IMotionSettingsEdit> edit(settings.Get());
  LONG calls = -1;
  if (edit) edit->get_PrepareCount(MOTIONPREPARE_MOVE, &calls, nullptr);
  return calls;
}

// Runs a verb through the step's verb collection and returns its status, or E_NOINTERFACE when the
// step has none. The tests use 101 for teaching and expect other actions to be answered with their
// own number.
LONG DoAction(IUnknown* step, LONG action) {
  SmartPtrIID<IUIVerbCollectionSpecify, &IID_IUIVerbCollectionSpecify> verbs(step);
  return verbs ? verbs->DoAction(action, nullptr) : E_NOINTERFACE;
}

// Sequence(3, 100.0) gives {100, 101, 102}; a count of zero or less gives an empty vector.
std::vector<double> Sequence(int count, double first = 1.0) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(first + i);
  return values;
}

class MoveStepTest : public MotionStepTest {
 protected:
  // Bound to the harness controller, unlike steps made with NewStep.
  SmartPtr<IUnknown> NewMove() { return NewBoundStep(&CMCMoveStep::_CreateInstance); }
  // Execute is called directly on the calling thread with no worker, and returns the run's status.
  LONG Execute(IUnknown* step) { return StepClass<CMCMoveStep>(step)->Execute(nullptr); }
  // positions[k] goes into PositionAxis(k + 1), so {1.5, -2} fills PositionAxis1 and
  // PositionAxis2.
  void SetPositions(IUnknown* step, const std::vector<double>& positions) {
    for (size_t k = 0; k < positions.size(); ++k) {
      SetStepDouble(step, Family(L"PositionAxis", static_cast<int>(k) + 1).c_str(), positions[k]);
    }
  }
  // The step's current target vector as values; the status of get_TargetPosition is not checked
  // here.
  std::vector<double> Target(IUnknown* step) {
    SmartPtrAttach<IDblVector> target;
    StepClass<CMCMoveStep>(step)->get_TargetPosition(&target);
    return DblVectorValues(target);
  }
};

class MoveOffsetStepTest : public MotionStepTest {
 protected:
  SmartPtr<IUnknown> NewOffset() { return NewBoundStep(&CMCMoveOffsetStep::_CreateInstance); }
  LONG Execute(IUnknown* step) { return StepClass<CMCMoveOffsetStep>(step)->Execute(nullptr); }
};

// Move: construction ------------------------------------------------------------

TEST_F(MoveStepTest, DeclaresItsParametersInOrder) {
  // An unbound step: its declared parameters, its default mask and its target do not depend on a
  // controller.
  SmartPtr<IUnknown> step = NewStep(&CMCMoveStep::_CreateInstance);
  std::vector<StepParameter> expected = {{L"PositionTolerance", L"d:0", 5, L""}, {L"WaitToComplete", L"i:1", 0x10, L""}};
  for (int k = 1; k <= 8; ++k) expected.push_back({Family(L"PositionAxis", k), L"d:0", 5, L""});
  EXPECT_EQ(StepParameters(step), expected);
  // A new step's settings select every axis.
  EXPECT_EQ(StepAxisMask(step), -1);
  SmartPtrAttach<IDblVector> target;
  // Until a run has built a target or the host has given one, there is none to hand out.
  EXPECT_EQ(StepClass<CMCMoveStep>(step)->get_TargetPosition(&target), E_FAIL) << "no target before a run";
  EXPECT_EQ(target.Get(), nullptr);
  EXPECT_EQ(StepClass<CMCMoveStep>(step)->get_TargetPosition(nullptr), E_POINTER);
}

// Move: targets, masks, wait -------------------------------------------------------

TEST_F(MoveStepTest, SendsTheTaughtPositionsInSelectionOrder) {
  struct Case {
    SHORT mask;
    SHORT axes;
    std::string expected;
  };
  // With mask 0x0005 the selected axes are 0 and 2, so axis 0 takes PositionAxis1 = 1.5 and axis 2
  // takes PositionAxis2 = -2; PositionAxis3 = 9 is never used by these masks.
  const Case cases[] = {
      // The second selected axis (axis 2) takes "PositionAxis2".
      {0x0005, 4, "Move(0x0005,[1.5,-2],1)"},
      {0x0006, 4, "Move(0x0006,[1.5,-2],1)"},
      {0x0001, 4, "Move(0x0001,[1.5],1)"},
      // Axis 3 is selected but the controller has three axes: one entry per
      // selected axis, the one for axis 3 is not filled.
      {0x000A, 3, "Move(0x000A,[1.5,0],1)"},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewMove();
    ASSERT_EQ(SetStepAxisMask(step, c.mask), S_OK);
    // A third position is taught but no mask here selects three axes.
    SetPositions(step, {1.5, -2.0, 9.0});
    // The axis count must be set before the run; the last case depends on the controller having
    // only three axes.
    Controller()->SetAxisCount(c.axes);
    Controller()->ClearCalls();
    EXPECT_EQ(Execute(step), S_OK);
    EXPECT_THAT(Controller()->CommandTexts(), ElementsAre(c.expected)) << "mask " << c.mask;
    // Each case uses a new step, so the count shows exactly one preparation for this single run.
    EXPECT_EQ(MovePreparations(step), 1) << "PrepareMove once per run";
  }
}

TEST_F(MoveStepTest, WaitToCompleteIsSentAsZeroOrOne) {
  // Pairs of WaitToComplete and the wait flag sent: any nonzero value, negative or past 16 bits,
  // is sent as 1.
  const std::pair<LONG, LONG> cases[] = {{0, 0}, {1, 1}, {5, 1}, {-3, 1}, {65536, 1}};
  for (const auto& c : cases) {
    SmartPtr<IUnknown> step = NewMove();
    ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
    SetStepLong(step, L"WaitToComplete", c.first);
    Controller()->ClearCalls();
    EXPECT_EQ(Execute(step), S_OK);
    std::vector<RecordedCall> moves = Controller()->CallsOf("Move");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].wait, c.second) << "WaitToComplete " << c.first;
  }
}

// With no settings object, the step is expected to move axes 0, 1 and 2 (mask 0x0007) with the
// first three positions, even on a six-axis controller.
TEST_F(MoveStepTest, WithoutASettingsObjectMovesAxesZeroToTwo) {
  ScopedRefusedComponents refused(m_Collection, MotionSettingsComponents());
  SmartPtr<IUnknown> step = NewMove();
  SetPositions(step, {1, 2, 3, 4});
  Controller()->SetAxisCount(6);
  EXPECT_EQ(Execute(step), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Move(0x0007,[1,2,3],1)"));
}

// An unbound step fails with E_INVALIDARG before anything reaches the controller.
TEST_F(MoveStepTest, WithoutAControllerSendsNothing) {
  SmartPtr<IUnknown> step = NewStep(&CMCMoveStep::_CreateInstance);
  EXPECT_EQ(Execute(step), E_INVALIDARG);
  SmartPtrAttach<IString> notAController(ISCreate(L"controller"));
  // An input that is a string, not a controller, is refused the same way.
  ASSERT_EQ(BindStepInput(step, 0, notAController), S_OK);
  EXPECT_EQ(Execute(step), E_INVALIDARG);
  EXPECT_THAT(Controller()->Calls(), IsEmpty());
  // The step does have settings, so the count reads 0 rather than -1: a run without a controller
  // prepares nothing.
  EXPECT_EQ(MovePreparations(step), 0);
}

TEST_F(MoveStepTest, FillsTheVectorTheHostGave) {
  SmartPtr<IUnknown> step = NewMove();
  ASSERT_EQ(SetStepAxisMask(step, 0x0003), S_OK);
  SetPositions(step, {4, 5});
  // The host's vector starts with ten entries, 100 to 109; the run must shrink it to the two
  // selected axes and fill it.
  SmartPtrAttach<IDblVector> given(NewDblVector(Sequence(10, 100.0)));
  ASSERT_EQ(StepClass<CMCMoveStep>(step)->put_TargetPosition(given), S_OK);
  EXPECT_EQ(Execute(step), S_OK);
  EXPECT_EQ(DblVectorValues(given), (std::vector<double>{4, 5})) << "resized to the selection and filled";
  SmartPtrAttach<IDblVector> target;
  ASSERT_EQ(StepClass<CMCMoveStep>(step)->get_TargetPosition(&target), S_OK);
  EXPECT_EQ(target.Get(), given.Get()) << "the step keeps the host's vector";
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Move(0x0003,[4,5],1)"));
  // Clearing the target with null puts the step back where it was before any run:
  // get_TargetPosition fails again.
  ASSERT_EQ(StepClass<CMCMoveStep>(step)->put_TargetPosition(nullptr), S_OK);
  SmartPtrAttach<IDblVector> none;
  EXPECT_EQ(StepClass<CMCMoveStep>(step)->get_TargetPosition(&none), E_FAIL);
}

// Move: the arrival check -------------------------------------------------------------

TEST_F(MoveStepTest, ChecksEachSelectedAxisAgainstItsOwnEntry) {
  struct Case {
    const char* label;
    double tolerance;
    SHORT errorAxis;
    double error;
    LONG expected;
  };
  // Mask 0x0006 moves axes 1 and 2 to 10 and 20, and each arrives at its target plus the set
  // error. The check uses the absolute difference, so -0.6 fails against 0.5; a tolerance of 0
  // skips the check, while a negative tolerance fails even an exact arrival.
  const Case cases[] = {
      {"no check when the tolerance is 0", 0.0, 1, 50.0, S_OK},
      {"within tolerance", 0.5, 2, 0.4, S_OK},
      {"selected axis 2 off", 0.5, 2, 0.6, E_FAIL},
      {"selected axis 1 off", 0.5, 1, -0.6, E_FAIL},
      {"unselected axis 3 off", 0.5, 3, 9.0, S_OK},
      {"unselected axis 0 off", 0.5, 0, 9.0, S_OK},
      {"a negative tolerance fails every run", -0.1, 1, 0.0, E_FAIL},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewMove();
    ASSERT_EQ(SetStepAxisMask(step, 0x0006), S_OK);
    SetPositions(step, {10, 20});
    SetStepDouble(step, L"PositionTolerance", c.tolerance);
    // The controller is shared by all cases, so every case starts from positions of zero.
    Controller()->SetPositions({0, 0, 0, 0});
    Controller()->SetArrivalError(c.errorAxis, c.error);
    // Axes 0 and 3 are not moved; put them far from any target.
    if (c.errorAxis == 0 || c.errorAxis == 3) Controller()->SetPositions({c.error, 0, 0, c.error});
    EXPECT_EQ(Execute(step), c.expected) << c.label;
    // The target holds the selection-order entries whether the check passed or failed.
    EXPECT_EQ(Target(step), (std::vector<double>{10, 20})) << c.label;
    // The arrival error is reset so it does not carry over into the next case.
    Controller()->SetArrivalError(c.errorAxis, 0.0);
  }
}

TEST_F(MoveStepTest, AnArrivalThatCannotBeReadFailsTheCheck) {
  SmartPtr<IUnknown> step = NewMove();
  ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
  SetStepDouble(step, L"PositionTolerance", 1.0);
  // The position read succeeds but supplies no vector: the move is still sent once, and the check
  // that follows fails.
  Controller()->SetPositionAnswer(false, S_OK);
  EXPECT_EQ(Execute(step), E_FAIL);
  EXPECT_EQ(Controller()->CallsOf("Move").size(), 1u);
}

TEST_F(MoveStepTest, WhatIsNotFiniteFailsTheArrivalCheck) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* label;
    double tolerance;
    double target;
    double arrivalError;  // the arrived position is the target plus this
    LONG expected;
  };
  // A target that is not finite fails the run even with a tolerance of 0, when no arrival check is
  // made; a tolerance that is not finite also fails the run.
  const Case cases[] = {
      {"all finite, within tolerance", 0.5, 10.0, 0.25, S_OK},
      {"a tolerance that is not a number", kNaN, 10.0, 0.0, E_FAIL},
      {"an infinite tolerance", kInfinity, 10.0, 0.0, E_FAIL},
      {"a target that is not a number", 0.5, kNaN, 0.0, E_FAIL},
      {"an infinite target", 0.5, kInfinity, 0.0, E_FAIL},
      {"a target that is not a number, no tolerance", 0.0, kNaN, 0.0, E_FAIL},
      {"an arrived position that is not a number", 0.5, 10.0, kNaN, E_FAIL},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewMove();
    ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
    SetStepDouble(step, L"PositionTolerance", c.tolerance);
    SetStepDouble(step, L"PositionAxis1", c.target);
    Controller()->SetPositions({0, 0, 0, 0});
    Controller()->SetArrivalError(0, c.arrivalError);
    Controller()->ClearCalls();
    EXPECT_EQ(Execute(step), c.expected) << c.label;
    // A target that is not finite is never sent.
    EXPECT_EQ(Controller()->CallsOf("Move").size(), std::isfinite(c.target) ? 1u : 0u) << c.label;
  }
}

TEST_F(MoveStepTest, AMoveTheControllerRefusesOrFailsFailsTheRun) {
  struct Case {
    const char* label;
    double tolerance;
    LONG moveStatus;
    LONG resultWord;
    LONG expected;
  };
  // A positive move status counts as accepted. A refusal is returned with the controller's own
  // status, and a negative result word fails the run with E_FAIL even when the arrival is within
  // tolerance.
  const Case cases[] = {
      {"accepted, no tolerance", 0.0, S_OK, 0, S_OK},
      {"accepted with a positive status", 0.0, 1, 0, S_OK},
      {"refused, no tolerance", 0.0, E_INVALIDARG, -4, E_INVALIDARG},
      {"refused status alone", 0.0, E_FAIL, 0, E_FAIL},
      {"failed result word, no tolerance", 0.0, S_OK, -3, E_FAIL},
      {"failed result word, arrival within tolerance", 0.5, S_OK, -1, E_FAIL},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewMove();
    ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
    SetStepDouble(step, L"PositionTolerance", c.tolerance);
    SetStepDouble(step, L"PositionAxis1", 10.0);
    Controller()->SetPositions({0, 0, 0, 0});
    Controller()->SetStatus("Move", c.moveStatus);
    Controller()->SetResultWord(c.resultWord);
    EXPECT_EQ(Execute(step), c.expected) << c.label;
  }
}

// Move: more than eight selected axes -----------------------------------------------------

TEST_F(MoveStepTest, AxesPastTheEighthSelectedAreNotMoved) {
  struct Case {
    SHORT mask;
    SHORT axes;
    SHORT sentMask;
    size_t entries;
  };
  // The mask is sign-extended to 32 bits, so -1 covers axes 0 to 31 and bit 15 covers axes 15 to
  // 31. With 0x1F0F on 16 axes, axes 0-3 and 8-12 are selected; the ninth, axis 12, has no taught
  // position, so 0x0F0F is sent with nine entries. With 0x8001 on 32 axes, axes 0 and 15-31 make
  // 18 selected, so bit 15 is dropped and 0x0001 is sent.
  const Case cases[] = {
      {-1, 8, -1, 32},
      {-1, 12, static_cast<SHORT>(0xF0FF), 32},
      {-1, 20, 0x00FF, 32},
      {0x0F0F, 16, 0x0F0F, 8},
      {0x1F0F, 16, 0x0F0F, 9},
      // Axes 16 and up are reached only through bit 15: leaving any of them
      // out leaves out axis 15 and everything above it.
      {static_cast<SHORT>(0x8001), 20, static_cast<SHORT>(0x8001), 18},
      {static_cast<SHORT>(0x8001), 32, 0x0001, 18},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewMove();
    ASSERT_EQ(SetStepAxisMask(step, c.mask), S_OK);
    SetPositions(step, Sequence(8, 1.0));
    // A nonzero tolerance makes the run check the arrival of the axes it did move.
    SetStepDouble(step, L"PositionTolerance", 0.25);
    Controller()->SetAxisCount(c.axes);
    // Every axis starts at -50, far from any taught value, so an axis that moved is easy to spot.
    Controller()->SetPositions(std::vector<double>(32, -50.0));
    Controller()->ClearCalls();
    // The run succeeds even though some selected axes were left out.
    EXPECT_EQ(Execute(step), S_OK) << "the axes that were moved arrived; mask " << c.mask << ", " << c.axes << " axes";
    std::vector<RecordedCall> moves = Controller()->CallsOf("Move");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].mask, c.sentMask) << "mask " << c.mask << ", " << c.axes << " axes";
    ASSERT_EQ(moves[0].vector.size(), c.entries);
    // Entries for the taught axes, in selection order; no axis of the
    // controller that was left out has moved.
    std::vector<double> positions = Controller()->Positions();
    // place counts the selected axes in axis order; j is the selected axis's entry in the sent
    // vector.
    LONG place = 0;
    for (LONG axis = 0; axis < c.axes; ++axis) {
      // The same sign extension as the step's, so bit 15 of a negative SHORT selects axes 15 and
      // up.
      bool selected = ((static_cast<uint32_t>(static_cast<int32_t>(c.mask)) >> axis) & 1u) != 0;
      if (!selected) {
        EXPECT_EQ(positions[axis], -50.0) << "axis " << axis;
        continue;
      }
      LONG j = place++;
      bool sent = ((static_cast<uint32_t>(static_cast<int32_t>(c.sentMask)) >> axis) & 1u) != 0;
      // Only the first eight selected axes have taught values; Sequence(8, 1.0) makes entry j
      // equal to j + 1.
      if (j < 8) {
        EXPECT_EQ(moves[0].vector[j], j + 1.0) << "entry " << j;
      } else {
        EXPECT_FALSE(sent) << "axis " << axis << " has no taught position";
      }
      // A sent axis must reach its entry, and an axis left out must still be at -50.
      EXPECT_EQ(positions[axis], sent ? j + 1.0 : -50.0) << "axis " << axis;
    }
  }
}

// Move: teaching ------------------------------------------------------------------------------

TEST_F(MoveStepTest, TrainCapturesTheSelectedAxesInSelectionOrder) {
  SmartPtr<IUnknown> step = NewMove();
  ASSERT_EQ(SetStepAxisMask(step, 0x0005), S_OK);
  // PositionAxis3 to PositionAxis8 start at 7, so teaching can be shown to leave them alone.
  SetPositions(step, {0, 0, 7, 7, 7, 7, 7, 7});
  Controller()->SetPositions({10, 20, 30, 40});
  // With mask 0x0005, axis 0 at 10 goes into PositionAxis1 and axis 2 at 30 into PositionAxis2;
  // axes 1 and 3 are not captured.
  EXPECT_EQ(DoAction(step, 101), S_OK);
  EXPECT_EQ(StepDouble(step, L"PositionAxis1"), 10.0);
  EXPECT_EQ(StepDouble(step, L"PositionAxis2"), 30.0);
  for (int k = 3; k <= 8; ++k) EXPECT_EQ(StepDouble(step, Family(L"PositionAxis", k).c_str()), 7.0) << k;
  // The whole read vector of four axes stays the target until the next run rebuilds it.
  EXPECT_EQ(Target(step), (std::vector<double>{10, 20, 30, 40})) << "the captured vector becomes the target";
  EXPECT_THAT(Controller()->CommandTexts(), IsEmpty()) << "teaching commands nothing";

  // The next run rebuilds the target in selection order.
  EXPECT_EQ(Execute(step), S_OK);
  EXPECT_EQ(Target(step), (std::vector<double>{10, 30}));
}

TEST_F(MoveStepTest, TrainWithoutAPositionChangesNothing) {
  SmartPtr<IUnknown> step = NewMove();
  SetPositions(step, {5, 6});
  // A read that succeeds without a vector and a read that fails must both leave the positions as
  // they were.
  Controller()->SetPositionAnswer(false, S_OK);
  EXPECT_EQ(StepClass<CMCMoveStep>(step)->Train(), E_FAIL);
  Controller()->SetPositionAnswer(false, E_FAIL);
  EXPECT_EQ(StepClass<CMCMoveStep>(step)->Train(), E_FAIL);
  EXPECT_EQ(StepDouble(step, L"PositionAxis1"), 5.0);
  EXPECT_EQ(StepDouble(step, L"PositionAxis2"), 6.0);
}

TEST_F(MoveStepTest, TrainWithoutAControllerAndOtherActions) {
  SmartPtr<IUnknown> step = NewStep(&CMCMoveStep::_CreateInstance);
  // Without a controller, teaching fails with E_INVALIDARG, and verb 101 passes that status
  // through; other verbs are answered with their own number.
  EXPECT_EQ(StepClass<CMCMoveStep>(step)->Train(), E_INVALIDARG);
  EXPECT_EQ(DoAction(step, 101), E_INVALIDARG) << "the verb reports a teach that did not happen";
  EXPECT_EQ(DoAction(step, 3), 3);
  EXPECT_EQ(DoAction(step, 100), 100);
}

// Move: the worker thread ----------------------------------------------------------------------

TEST_F(MoveStepTest, RunsWhileTheControllersMoveIsUnderWay) {
  SmartPtr<IUnknown> step = NewMove();
  ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
  Controller()->HoldMoves(true);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  ASSERT_TRUE(Controller()->WaitUntilMoveHeld());
  // StepIsRunning reports 1 while the worker waits inside the held move.
  EXPECT_EQ(StepIsRunning(step), 1);
  // A second TurnOn during the run is refused rather than queued, so no second Move call appears.
  EXPECT_EQ(TurnOnStep(step), E_FAIL) << "one run at a time";
  Controller()->ReleaseMoves();
  ASSERT_TRUE(WaitUntilStepIdle(step));
  EXPECT_EQ(StepIsRunning(step), 0);
  EXPECT_EQ(Controller()->CallsOf("Move").size(), 1u);
  // And again, now that it is idle.
  EXPECT_EQ(TurnOnStep(step), S_OK);
  ASSERT_TRUE(WaitUntilStepIdle(step));
  EXPECT_EQ(Controller()->CallsOf("Move").size(), 2u);
}

TEST_F(MoveStepTest, SurvivesTheHostsLastReleaseDuringARun) {
  SmartPtr<IUnknown> step = NewMove();
  ASSERT_EQ(SetStepAxisMask(step, 0x0003), S_OK);
  SetStepDouble(step, L"PositionTolerance", 0.5);
  // Counted before the run, when the step's binding already holds a reference to the controller.
  LONG referencesBefore = m_Controller->ReferenceCount();
  Controller()->HoldMoves(true);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  ASSERT_TRUE(Controller()->WaitUntilMoveHeld());
  step.Release();  // the host's last reference
  // The binding (kept by the step) and the worker's own reference.
  EXPECT_EQ(m_Controller->ReferenceCount(), referencesBefore + 1) << "the step is still alive";
  // Releasing the held move lets the worker finish with the step it still holds.
  Controller()->ReleaseMoves();
  // TearDown waits for the worker to drop the step and its binding.
}

TEST_F(MoveStepTest, TrainAndTargetSwapsOnTheHostThreadDuringRuns) {
  SmartPtr<IUnknown> step = NewMove();
  ASSERT_EQ(SetStepAxisMask(step, 0x0003), S_OK);
  SetPositions(step, {1, 2});
  // A raw class pointer, valid only while the step lives; the host thread below uses it.
  CMCMoveStep* move = StepClass<CMCMoveStep>(step);

  // A swap while the worker's move is held does not touch the worker's vector.
  Controller()->HoldMoves(true);
  ASSERT_EQ(TurnOnStep(step), S_OK);
  ASSERT_TRUE(Controller()->WaitUntilMoveHeld());
  // Teaching and swapping the target during the held move are expected to succeed.
  EXPECT_EQ(move->Train(), S_OK);
  SmartPtrAttach<IDblVector> replacement(NewDblVector({7, 8, 9}));
  EXPECT_EQ(move->put_TargetPosition(replacement), S_OK);
  Controller()->ReleaseMoves();
  ASSERT_TRUE(WaitUntilStepIdle(step));
  // The held run still sends [1, 2], the values it had when it started, not those taught or
  // swapped while it was held.
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Move(0x0003,[1,2],1)"));

  // Many runs while the host teaches and swaps vectors.
  std::atomic<bool> done{false};
  // The host thread keeps teaching, swapping in new vectors and fetching the current one while the
  // main thread starts 50 runs.
  std::thread host([&] {
    while (!done.load()) {
      move->Train();
      SmartPtrAttach<IDblVector> vector(NewDblVector({3, 4, 5}));
      move->put_TargetPosition(vector);
      // Only the pointer is taken: the vector handed out is the one the
      // next run fills, so its entries are not read while runs go on.
      SmartPtrAttach<IDblVector> current;
      move->get_TargetPosition(&current);
      std::this_thread::yield();
    }
  });
  for (int run = 0; run < 50; ++run) {
    while (TurnOnStep(step) != S_OK) std::this_thread::yield();
    ASSERT_TRUE(WaitUntilStepIdle(step));
  }
  done = true;
  host.join();
  // 51 Move calls: one from the held run above and one for each of the 50 runs.
  EXPECT_EQ(Controller()->CallsOf("Move").size(), 51u);
}

// Move offset: construction ------------------------------------------------------------------------

TEST_F(MoveOffsetStepTest, DeclaresItsParametersInOrder) {
  SmartPtr<IUnknown> step = NewStep(&CMCMoveOffsetStep::_CreateInstance);
  // The offset and reference families are declared with integer defaults ("i:0"), unlike Move's
  // real positions; "mcBad" starts at 0.
  std::vector<StepParameter> expected = {
      {L"PositionTolerance", L"d:0", 5, L""}, {L"Wait", L"i:1", 0x10, L""}, {L"mcBad", L"i:0", 0x10, L""}};
  for (int k = 1; k <= 8; ++k) expected.push_back({Family(L"OffsetAxis", k), L"i:0", 5, L""});
  expected.push_back({L"UseReference", L"i:0", 0x10, L""});
  for (int k = 1; k <= 8; ++k) expected.push_back({Family(L"Reference", k), L"i:0", 5, L""});
  EXPECT_EQ(StepParameters(step), expected);
  // The Move offset step also selects every axis by default.
  EXPECT_EQ(StepAxisMask(step), -1);
}

// Move offset: targets ---------------------------------------------------------------------------

TEST_F(MoveOffsetStepTest, OffsetsApplyToTheCurrentPosition) {
  SmartPtr<IUnknown> step = NewOffset();
  ASSERT_EQ(SetStepAxisMask(step, 0x0005), S_OK);
  // Mask 0x0005 selects axes 0 and 2, currently at 10 and 30, so offsets 1 and 2 give targets 11
  // and 32; axis 1 at 20 is not used.
  Controller()->SetPositions({10, 20, 30});
  SetStepDouble(step, L"OffsetAxis1", 1);
  SetStepDouble(step, L"OffsetAxis2", 2);
  EXPECT_EQ(Execute(step), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Move(0x0005,[11,32],1)"));
  EXPECT_EQ(StepLong(step, L"mcBad"), 0);
  // The count is 0 rather than -1: the settings object exists but was not prepared.
  EXPECT_EQ(MovePreparations(step), 0) << "the Move offset step does not prepare its settings";
}

TEST_F(MoveOffsetStepTest, OffsetsApplyToTheReference) {
  SmartPtr<IUnknown> step = NewOffset();
  ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
  // With UseReference set, the target is Reference1 + OffsetAxis1 = 100 - 5 = 95, and the current
  // position of 500 plays no part.
  Controller()->SetPositions({500});
  SetStepLong(step, L"UseReference", 1);
  SetStepLong(step, L"Reference1", 100);
  SetStepLong(step, L"OffsetAxis1", -5);
  EXPECT_EQ(Execute(step), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Move(0x0001,[95],1)"));
  EXPECT_THAT(Controller()->CallsOf("get_Position"), IsEmpty()) << "no position is needed before the move";
}

TEST_F(MoveOffsetStepTest, TheWaitFlagIsSentAsRead) {
  // Unlike Move's WaitToComplete, the Wait value is passed on unchanged, 2 and -7 included; the
  // run's status is not checked.
  const LONG waits[] = {0, 1, 2, -7};
  for (LONG wait : waits) {
    SmartPtr<IUnknown> step = NewOffset();
    ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
    SetStepLong(step, L"Wait", wait);
    Controller()->ClearCalls();
    Execute(step);
    std::vector<RecordedCall> moves = Controller()->CallsOf("Move");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].wait, wait);
  }
}

// Move offset: outcomes and "mcBad" -----------------------------------------------------------------

TEST_F(MoveOffsetStepTest, ResultAndMcBadAfterEachOutcome) {
  struct Case {
    const char* label;
    LONG wait;
    double tolerance;
    LONG moveStatus;
    LONG resultWord;
    double errorAxis0;  // arrival error of axis 0
    double errorAxis2;  // arrival error of axis 2
    LONG expected;
    LONG mcBad;
  };
  // Axis 0 at 10 with offset 1 targets 11, and axis 2 stays at 30. A run that does not wait leaves
  // "mcBad" at 1 even when it succeeds, and a positive move status such as 7 becomes the run's
  // status. A tolerance of 0 or below skips the arrival check, so errors of 9 pass; otherwise
  // either axis off by more than 0.5 fails the run.
  const Case cases[] = {
      {"no wait, success", 0, 0.5, S_OK, 0, 0, 0, S_OK, 1},
      {"no wait, move status", 0, 0.5, 7, 0, 0, 0, 7, 1},
      {"no wait, failed result word", 0, 0.0, S_OK, -2, 0, 0, E_FAIL, 1},
      {"waited, no tolerance", 1, 0.0, S_OK, 0, 9, 9, S_OK, 0},
      {"waited, no tolerance, controller failed", 1, 0.0, E_FAIL, -3, 9, 9, E_FAIL, 1},
      {"waited, no tolerance, move refused", 1, 0.0, E_INVALIDARG, 0, 9, 9, E_INVALIDARG, 1},
      {"waited, negative tolerance means none", 1, -1.0, S_OK, 0, 9, 9, S_OK, 0},
      {"waited, within tolerance", 1, 0.5, S_OK, 0, 0.4, -0.4, S_OK, 0},
      {"waited, one axis 0.6 and one 2.0 away", 1, 0.5, S_OK, 0, 0.6, 2.0, E_FAIL, 1},
      {"waited, only the last axis off", 1, 0.5, S_OK, 0, 0.0, -0.6, E_FAIL, 1},
      {"waited, arrived but the controller reports a failed move", 1, 0.5, S_OK, -1, 0, 0, E_FAIL, 1},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewOffset();
    ASSERT_EQ(SetStepAxisMask(step, 0x0005), S_OK);
    SetStepLong(step, L"Wait", c.wait);
    SetStepDouble(step, L"PositionTolerance", c.tolerance);
    SetStepLong(step, L"OffsetAxis1", 1);
    Controller()->SetPositions({10, 20, 30});
    Controller()->SetStatus("Move", c.moveStatus);
    Controller()->SetResultWord(c.resultWord);
    Controller()->SetArrivalError(0, c.errorAxis0);
    Controller()->SetArrivalError(2, c.errorAxis2);
    EXPECT_EQ(Execute(step), c.expected) << c.label;
    EXPECT_EQ(StepLong(step, L"mcBad"), c.mcBad) << c.label;
  }
}

TEST_F(MoveOffsetStepTest, WhatIsNotFiniteFailsTheVerification) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* label;
    double tolerance;
    double offset;
    double arrivalError;  // the arrived position is the target plus this
    LONG expected;
    LONG mcBad;
  };
  // Unlike a finite negative tolerance, which skips the check, minus infinity fails the run, as
  // does any other tolerance, offset or arrived position that is not finite.
  const Case cases[] = {
      {"all finite, within tolerance", 0.5, 1.0, 0.25, S_OK, 0},
      {"a tolerance that is not a number", kNaN, 1.0, 0.0, E_FAIL, 1},
      {"an infinite tolerance", kInfinity, 1.0, 0.0, E_FAIL, 1},
      {"a tolerance of minus infinity", -kInfinity, 1.0, 0.0, E_FAIL, 1},
      {"an offset that is not a number", 0.5, kNaN, 0.0, E_FAIL, 1},
      {"an infinite offset, no tolerance", 0.0, kInfinity, 0.0, E_FAIL, 1},
      {"an arrived position that is not a number", 0.5, 1.0, kNaN, E_FAIL, 1},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewOffset();
    ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
    SetStepDouble(step, L"PositionTolerance", c.tolerance);
    SetStepDouble(step, L"OffsetAxis1", c.offset);
    Controller()->SetPositions({10, 0, 0, 0});
    Controller()->SetArrivalError(0, c.arrivalError);
    Controller()->ClearCalls();
    EXPECT_EQ(Execute(step), c.expected) << c.label;
    EXPECT_EQ(StepLong(step, L"mcBad"), c.mcBad) << c.label;
    // A target that is not finite is never sent.
    EXPECT_EQ(Controller()->CallsOf("Move").size(), std::isfinite(c.offset) ? 1u : 0u) << c.label;
  }
}

TEST_F(MoveOffsetStepTest, McBadIsSetAgainAtTheStartOfEveryRun) {
  SmartPtr<IUnknown> step = NewOffset();
  ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
  // A first good run clears "mcBad" to 0, so the next run must set it back to 1 itself.
  EXPECT_EQ(Execute(step), S_OK);
  EXPECT_EQ(StepLong(step, L"mcBad"), 0);
  ASSERT_EQ(BindStepInput(step, 0, nullptr), S_OK);
  // Without a controller the Move offset step fails with E_FAIL, where Move fails with
  // E_INVALIDARG.
  EXPECT_EQ(Execute(step), E_FAIL) << "no controller: 0x80004005, not 0x80070057";
  EXPECT_EQ(StepLong(step, L"mcBad"), 1);
  // Only the first run reached the controller; its target is the current position plus an offset
  // of 0.
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Move(0x0001,[0],1)"));
}

TEST_F(MoveOffsetStepTest, APositionThatCannotBeReadStopsTheRun) {
  struct Case {
    const char* label;
    bool supply;
    LONG status;
    LONG expected;
  };
  // A failed read returns that read's own status; a read that succeeds without a vector gives
  // E_FAIL. In both cases no move is sent.
  const Case cases[] = {
      {"a failed read", false, static_cast<LONG>(0x80070005u), static_cast<LONG>(0x80070005u)},
      {"no vector", false, S_OK, E_FAIL},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewOffset();
    ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
    Controller()->ClearCalls();
    Controller()->SetPositionAnswer(c.supply, c.status);
    EXPECT_EQ(Execute(step), c.expected) << c.label;
    EXPECT_EQ(StepLong(step, L"mcBad"), 1) << c.label;
    EXPECT_THAT(Controller()->CallsOf("Move"), IsEmpty()) << c.label;
  }
  // The same after the move, when the arrival is to be verified.
  SmartPtr<IUnknown> step = NewOffset();
  // With UseReference set, no position is read before the move; the tolerance makes the run read
  // it afterwards to verify the arrival, and that read fails.
  SetStepLong(step, L"UseReference", 1);
  SetStepDouble(step, L"PositionTolerance", 0.5);
  Controller()->SetPositionAnswer(false, static_cast<LONG>(0x80070005u));
  EXPECT_EQ(Execute(step), static_cast<LONG>(0x80070005u));
  EXPECT_EQ(StepLong(step, L"mcBad"), 1);
}

// Move offset: past the eighth axis ----------------------------------------------------------------

TEST_F(MoveOffsetStepTest, AxesFromTheNinthUpAreNotMoved) {
  struct Case {
    SHORT mask;
    SHORT axes;
    SHORT sentMask;
    size_t entries;
  };
  // Unlike Move, only axes 0 to 7 get computed targets, whatever their place in the selection:
  // 0x0F03 on 12 axes selects 0, 1 and 8-11 (six entries) but sends 0x0003, and 0x0F00 sends no
  // axis at all.
  const Case cases[] = {
      {-1, 8, -1, 32},
      {-1, 12, static_cast<SHORT>(0xF0FF), 32},
      {-1, 20, 0x00FF, 32},
      {0x0F03, 12, 0x0003, 6},
      {0x0F00, 12, 0x0000, 4},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewOffset();
    ASSERT_EQ(SetStepAxisMask(step, c.mask), S_OK);
    // OffsetAxis k is k and every axis starts at 100, so entry j is expected to be 100 + j + 1.
    for (int k = 1; k <= 8; ++k) SetStepLong(step, Family(L"OffsetAxis", k).c_str(), k);
    Controller()->SetAxisCount(c.axes);
    Controller()->SetPositions(std::vector<double>(32, 100.0));
    Controller()->ClearCalls();
    EXPECT_EQ(Execute(step), S_OK);
    std::vector<RecordedCall> moves = Controller()->CallsOf("Move");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].mask, c.sentMask) << "mask " << c.mask << ", " << c.axes << " axes";
    ASSERT_EQ(moves[0].vector.size(), c.entries);
    std::vector<double> positions = Controller()->Positions();
    LONG place = 0;
    for (LONG axis = 0; axis < c.axes; ++axis) {
      bool selected = ((static_cast<uint32_t>(static_cast<int32_t>(c.mask)) >> axis) & 1u) != 0;
      if (!selected) continue;
      LONG j = place++;
      if (axis < 8) {
        EXPECT_EQ(moves[0].vector[j], 100.0 + j + 1) << "entry " << j;
        EXPECT_EQ(positions[axis], 100.0 + j + 1) << "axis " << axis;
      } else {
        // Selected axes from 8 up must still be at 100 after the run.
        EXPECT_EQ(positions[axis], 100.0) << "axis " << axis << " has no computed target";
      }
    }
  }
}

// Move offset: teaching -----------------------------------------------------------------------------

TEST_F(MoveOffsetStepTest, TrainReferenceCapturesTheSelectedAxes) {
  SmartPtr<IUnknown> step = NewOffset();
  // Mask 0x0006 selects axes 1 and 2 at 20 and 30, which become Reference1 and Reference2; they
  // are stored as reals although the family is declared with integer defaults.
  ASSERT_EQ(SetStepAxisMask(step, 0x0006), S_OK);
  SetStepLong(step, L"Reference3", 9);
  Controller()->SetPositions({10, 20, 30, 40});
  EXPECT_EQ(DoAction(step, 101), S_OK);
  EXPECT_EQ(StepValue(step, L"Reference1"), L"d:20");
  EXPECT_EQ(StepValue(step, L"Reference2"), L"d:30");
  EXPECT_EQ(StepValue(step, L"Reference3"), L"i:9");
  EXPECT_EQ(StepValue(step, L"OffsetAxis1"), L"i:0") << "only the reference family is taught";

  // A read without a vector fails teaching and leaves the taught reference as it was.
  Controller()->SetPositionAnswer(false, S_OK);
  EXPECT_EQ(StepClass<CMCMoveOffsetStep>(step)->Train(), E_FAIL);
  EXPECT_EQ(StepValue(step, L"Reference1"), L"d:20");
  ASSERT_EQ(BindStepInput(step, 0, nullptr), S_OK);
  // Unbound, teaching fails with E_INVALIDARG, and other verbs are answered with their own number.
  EXPECT_EQ(StepClass<CMCMoveOffsetStep>(step)->Train(), E_INVALIDARG);
  EXPECT_EQ(DoAction(step, 8), 8);
}

// Move offset: the worker thread ----------------------------------------------------------------------

TEST_F(MoveOffsetStepTest, RunsWhileTheControllersMoveIsUnderWay) {
  SmartPtr<IUnknown> step = NewOffset();
  ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
  Controller()->HoldMoves(true);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  ASSERT_TRUE(Controller()->WaitUntilMoveHeld());
  EXPECT_EQ(StepIsRunning(step), 1);
  // "mcBad" is already 1 while the move is held, before any outcome is known.
  EXPECT_EQ(StepLong(step, L"mcBad"), 1) << "bad until the run ends well";
  // The host teaches while the move is under way.
  EXPECT_EQ(DoAction(step, 101), S_OK);
  Controller()->ReleaseMoves();
  ASSERT_TRUE(WaitUntilStepIdle(step));
  EXPECT_EQ(StepIsRunning(step), 0);
  EXPECT_EQ(StepLong(step, L"mcBad"), 0);
}

TEST_F(MoveOffsetStepTest, SurvivesTheHostsLastReleaseDuringARun) {
  SmartPtr<IUnknown> step = NewOffset();
  ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
  SetStepDouble(step, L"PositionTolerance", 0.5);
  Controller()->HoldMoves(true);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  ASSERT_TRUE(Controller()->WaitUntilMoveHeld());
  step.Release();
  Controller()->ReleaseMoves();
  // The worker still verifies and writes "mcBad" into the step it keeps
  // alive; TearDown waits until it has let go of it.
}

// Both steps: the run's status through IStepResult, and TurnOff ------------------------------------

// The status of the step's last run that ended; S_FALSE-style answers are
// reported as 77.
LONG LastRunStatus(IUnknown* step) {
  SmartPtrIID<IStepResult, &IID_IStepResult> result(step);
  if (!result) return E_NOINTERFACE;
  LONG status = 0;
  LONG answer = result->get_LastResult(&status);
  // Any answer other than S_OK, failing ones included, becomes 77, so a test expecting 77 cannot
  // tell an unfinished run from a failed query.
  return answer == S_OK ? status : 77;
}

class MoveStepsRunTest : public MotionStepTest {};

struct StepKind {
  const char* name;
  CREATEFUNCTION create;
  // Without a controller, Move fails its run with E_INVALIDARG and Move offset with E_FAIL, as in
  // their Execute tests.
  LONG withoutController;  // the run's status with nothing bound
};

const StepKind kMoveStepKinds[] = {
    {"MCMoveStep", &CMCMoveStep::_CreateInstance, E_INVALIDARG},
    {"MCMoveOffsetStep", &CMCMoveOffsetStep::_CreateInstance, E_FAIL},
};

TEST_F(MoveStepsRunTest, TheHostReadsEachRunsStatusOnceItHasEnded) {
  for (const StepKind& kind : kMoveStepKinds) {
    SmartPtr<IUnknown> step = NewBoundStep(kind.create);
    ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
    // Before any run has ended there is no last result, so the marker 77 is expected.
    EXPECT_EQ(LastRunStatus(step), 77) << kind.name << ": no run has ended";

    // Arrived: 0.
    Controller()->SetArrivalError(0, 0.0);
    SetStepDouble(step, L"PositionTolerance", 0.5);
    ASSERT_EQ(TurnOnStep(step), S_OK) << kind.name;
    ASSERT_TRUE(WaitUntilStepIdle(step));
    EXPECT_EQ(LastRunStatus(step), S_OK) << kind.name << ": arrived";

    // Missed the tolerance: TurnOn still started the run; the run failed.
    Controller()->SetArrivalError(0, 2.0);
    ASSERT_EQ(TurnOnStep(step), S_OK) << kind.name;
    ASSERT_TRUE(WaitUntilStepIdle(step));
    EXPECT_EQ(LastRunStatus(step), E_FAIL) << kind.name << ": out of tolerance";

    // No controller.
    ASSERT_EQ(BindStepInput(step, 0, nullptr), S_OK);
    ASSERT_EQ(TurnOnStep(step), S_OK) << kind.name;
    ASSERT_TRUE(WaitUntilStepIdle(step));
    EXPECT_EQ(LastRunStatus(step), kind.withoutController) << kind.name << ": no controller";
  }
}

TEST_F(MoveStepsRunTest, TurnOffStopsTheRunsAxesOnTheRunsControllerAndEndsTheRun) {
  for (const StepKind& kind : kMoveStepKinds) {
    SmartPtr<IUnknown> step = NewBoundStep(kind.create);
    // Mask 0x0005 selects axes 0 and 2; every Stop sent must carry exactly that mask.
    ASSERT_EQ(SetStepAxisMask(step, 0x0005), S_OK);
    Controller()->ClearCalls();
    Controller()->HoldMoves(true);  // a waiting move under way until stopped
    ASSERT_EQ(TurnOnStep(step), S_OK) << kind.name;
    ASSERT_TRUE(Controller()->WaitUntilMoveHeld()) << kind.name;

    // The host binds another controller meanwhile: the stop still goes to
    // the one the run is moving.
    CRecordingController* other = CRecordingController::Create();
    // Rebinding during the run must not redirect the stop: the run keeps the controller it started
    // with.
    ASSERT_EQ(BindStepInput(step, 0, static_cast<IMotionControl*>(other)), S_OK);

    SmartPtrIID<IStep, &IID_IStep> run(step.Get());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->TurnOff(), S_OK) << kind.name;
    // TurnOff came back once the stopped move had returned and the worker
    // had ended.
    EXPECT_EQ(run->IsRunning(), 0) << kind.name;
    std::vector<RecordedCall> stops = Controller()->CallsOf("Stop");
    ASSERT_FALSE(stops.empty()) << kind.name << ": no stop was sent";
    for (const RecordedCall& stop : stops) EXPECT_EQ(stop.mask, 0x0005) << kind.name;
    EXPECT_THAT(other->CommandTexts(), IsEmpty()) << kind.name;
    // A stopped run reports STEP_STOPPED_RESULT rather than success or the move's status.
    EXPECT_EQ(LastRunStatus(step), STEP_STOPPED_RESULT) << kind.name << ": the run did not do its work";
    if (kind.create == &CMCMoveOffsetStep::_CreateInstance) {
      // A stopped Move offset run leaves "mcBad" at 1.
      EXPECT_EQ(StepLong(step, L"mcBad"), 1);
    }

    // Lets the harness controller's held moves go and unbinds the other controller before the test
    // drops its own reference to it.
    Controller()->ReleaseMoves();
    ASSERT_EQ(BindStepInput(step, 0, nullptr), S_OK);
    other->Release();
  }
}

TEST_F(MoveStepsRunTest, TurnOffOfAnEndedRunSendsNoStop) {
  for (const StepKind& kind : kMoveStepKinds) {
    SmartPtr<IUnknown> step = NewBoundStep(kind.create);
    ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
    // The run ends on its own before TurnOff is called, so TurnOff finds nothing to stop and the
    // last result stays S_OK.
    ASSERT_EQ(TurnOnStep(step), S_OK);
    ASSERT_TRUE(WaitUntilStepIdle(step));
    SmartPtrIID<IStep, &IID_IStep> run(step.Get());
    EXPECT_EQ(run->TurnOff(), S_OK);
    EXPECT_THAT(Controller()->CallsOf("Stop"), IsEmpty()) << kind.name;
    EXPECT_EQ(LastRunStatus(step), S_OK) << kind.name;
  }
}

}  // namespace
