// The Verify position step ("MCVerifyPos") against a recording controller:
// what it declares, the largest deviation and the readiness code it
// publishes for each axis selection, what it leaves alone when it has no
// controller or no positions, and the "Train" verb that teaches it.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <limits>
#include <string>
#include <vector>

#include "HostComponents.h"
#include "HostMotion.h"
#include "MCVerifyPos.h"
#include "MotionStepHarness.h"
#include "StepInputs.h"
#include "StepVerbs.h"
#include "TextOf.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Status value that, per the readiness cases below, the step publishes unchanged as its code when
// an axis's status carries it.
const LONG kFault = static_cast<LONG>(0x80000000u);

CMCVerifyPos* StepClass(IUnknown* step) {
  // The IUnknown handed out by _CreateInstance is taken to be the CObject<CMCVerifyPos> wrapper,
  // so casting down to the wrapper and then up reaches the class; tests use this to call Train
  // directly, without the verb.
  return static_cast<CMCVerifyPos*>(static_cast<CObject<CMCVerifyPos>*>(step));
}

LONG DoAction(IUnknown* step, LONG action) {
  SmartPtrIID<IUIVerbCollectionSpecify, &IID_IUIVerbCollectionSpecify> verbs(step);
  // A step without the verb interface yields E_NOINTERFACE instead of a call through a null
  // pointer, so the test fails on the status.
  return verbs ? verbs->DoAction(action, nullptr) : E_NOINTERFACE;
}

bool Answers(IUnknown* step, const IID& iid) {
  IUnknown* answer = nullptr;
  // Both the status and the out pointer are checked; on success the reference QueryInterface added
  // is released, so probing leaves the count as it was.
  if (step->QueryInterface(iid, reinterpret_cast<void**>(&answer)) < 0 || !answer) return false;
  answer->Release();
  return true;
}

void SetReferences(IUnknown* step, const std::vector<double>& references) {
  for (size_t k = 0; k < references.size(); ++k) {
    // Names run from PositionAxis1 for index 0. Only the first references.size() parameters are
    // written, so the later ones keep what they held.
    std::wstring name = L"PositionAxis" + std::to_wstring(k + 1);
    SetStepDouble(step, name.c_str(), references[k]);
  }
}

std::vector<double> References(IUnknown* step) {
  std::vector<double> references;
  // Reads all eight reference parameters, the number the construction test declares, so unset ones
  // show up as their stored value.
  for (int k = 1; k <= 8; ++k) {
    std::wstring name = L"PositionAxis" + std::to_wstring(k);
    references.push_back(StepDouble(step, name.c_str()));
  }
  return references;
}

// The axes whose status words the step read, in order.
std::vector<SHORT> StatusReads(CRecordingController* controller) {
  std::vector<SHORT> axes;
  // Order is the order the recording controller logged the calls, so the result shows both which
  // axes were read and in what sequence.
  for (const RecordedCall& call : controller->CallsOf("get_AxisStatus")) axes.push_back(call.axis);
  return axes;
}

// A controller whose position vector holds only the first few of its
// axes: it hands every IMotionControl call on to another controller and cuts
// the vector that get_Position gives.
class CShortPositionsController final : public CObject<CShortPositionsController>, public IMotionControl {
 public:
  // Reference counting comes from the CObject base. The map below answers only IMotionControl, so
  // that is all the step can get from this wrapper.
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CShortPositionsController>* InterfaceMap() {
    static const InterfaceMapEntry<CShortPositionsController> kMap[] = {
        INTERFACE_ENTRY(CShortPositionsController, IMotionControl),
        INTERFACE_MAP_END,
    };
    return kMap;
  }
  // Takes its own reference to inner; entries is the count that every returned position vector is
  // cut to.
  CShortPositionsController(IMotionControl* inner, LONG entries) : m_Inner(inner), m_Entries(entries) {}

  LONG get_AxisCount(SHORT* count) override { return m_Inner->get_AxisCount(count); }
  LONG Move(SHORT mask, IDblVector* target, LONG wait, LONG* result) override {
    return m_Inner->Move(mask, target, wait, result);
  }
  LONG Jog(SHORT mask, IDblVector* speeds, LONG* result) override { return m_Inner->Jog(mask, speeds, result); }
  LONG Home(SHORT mask, SHORT wait, LONG* result) override { return m_Inner->Home(mask, wait, result); }
  LONG Stop(SHORT mask) override { return m_Inner->Stop(mask); }
  LONG Reserved8() override { return E_NOTIMPL; }
  // The inner controller fills the vector first; only on success with a vector is its count cut.
  // Example: three positions and m_Entries 2 leave the step seeing axes 0 and 1 only.
  LONG get_Position(IDblVector** position) override {
    LONG status = m_Inner->get_Position(position);
    if (status >= 0 && position && *position) (*position)->put_Count(m_Entries);
    return status;
  }
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG get_AxisStatus(SHORT axis, LONG* status) override { return m_Inner->get_AxisStatus(axis, status); }
  LONG EnableAxis(SHORT axis, LONG enable) override { return m_Inner->EnableAxis(axis, enable); }

 private:
  // Holds a reference for the wrapper's lifetime, so the fixture's controller outlives every call
  // passed through.
  SmartPtr<IMotionControl> m_Inner;
  // Count applied by put_Count in get_Position; other calls ignore it.
  LONG m_Entries;
};

class VerifyPositionStepTest : public MotionStepTest {
 protected:
  // A step bound to the controller, with the controller at positions
  // (as many axes as positions) and the given mask.
  SmartPtr<IUnknown> StepAt(const std::vector<double>& positions, SHORT mask) {
    // Bound to the fixture's recording controller, so every call the step makes is logged there.
    SmartPtr<IUnknown> step = NewBoundStep(&CMCVerifyPos::_CreateInstance);
    // The axis count follows the number of positions, so a case's vector alone decides how many
    // axes exist.
    Controller()->SetAxisCount(static_cast<SHORT>(positions.size()));
    Controller()->SetPositions(positions);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // the step is returned even if the mask was refused.
    EXPECT_EQ(SetStepAxisMask(step, mask), S_OK);
    return step;
  }
};

// Construction ----------------------------------------------------------------------

TEST_F(VerifyPositionStepTest, DeclaresOutputsReferencesInputAndBaseSettings) {
  // Unbound on purpose: declarations must not depend on a controller.
  SmartPtr<IUnknown> step = NewStep(&CMCVerifyPos::_CreateInstance);
  // The two outputs carry a different flag word from the eight references; ElementsAreArray also
  // fixes the order, outputs first.
  std::vector<StepParameter> expected = {{L"MaxPositionError", L"i:0", 0x40005, L""},
                                         {L"mcNotReady", L"i:0", 0x40005, L""}};
  for (int k = 1; k <= 8; ++k) expected.push_back({L"PositionAxis" + std::to_wstring(k), L"i:0", 5, L""});
  EXPECT_THAT(StepParameters(step), ElementsAreArray(expected));
  EXPECT_TRUE(HasInputs(step, {L"MotionControl"}, {&IID_IMotionControl}));
  EXPECT_TRUE(Answers(step, IID_IMotionSettingsBase));
  // Asking for the fuller settings interface must fail; the step answers only the base one.
  EXPECT_FALSE(Answers(step, IID_IMotionSettings)) << "the step keeps only a base settings object";
  EXPECT_TRUE(Answers(step, IID_IReplicableObject));
  EXPECT_TRUE(Answers(step, IID_IUIVerbCollectionSpecify));
}

// Deviation -------------------------------------------------------------------------------

TEST_F(VerifyPositionStepTest, PublishesTheLargestDeviationOfTheSelectedAxes) {
  struct Case {
    const char* label;
    SHORT mask;
    std::vector<double> positions;
    // references[0] goes to the lowest selected axis, not to axis 0.
    std::vector<double> references;  // in selection order
    double expected;
  };
  // Trace of "unselected axes are not compared": mask 0x0005 selects axes 0 and 2, whose positions
  // 1.0 and 3.0 meet references 1.0 and 3.5, giving 0.0 and 0.5; axis 1 at 500 is skipped, so 0.5.
  // Mask -1 selects every axis, and mask 0 must still write 0.
  const Case cases[] = {
      {"two axes", 0x0003, {1.5, 1.0}, {1.0, 2.0}, 1.0},
      {"below the reference counts too", 0x0001, {-3.0, 0.0}, {2.0}, 5.0},
      {"the first reference belongs to the first selected axis", 0x0004, {50.0, 60.0, 7.0}, {7.25}, 0.25},
      {"unselected axes are not compared", 0x0005, {1.0, 500.0, 3.0}, {1.0, 3.5}, 0.5},
      {"every axis on the spot", -1, {4.0, 5.0, 6.0}, {4.0, 5.0, 6.0}, 0.0},
      {"no axis selected", 0x0000, {10.0, 20.0}, {}, 0.0},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = StepAt(c.positions, c.mask);
    SetReferences(step, c.references);
    // Preset to 99 so a step that skipped the write would leave 99 and fail, most visibly in the
    // "no axis selected" case.
    SetStepDouble(step, L"MaxPositionError", 99.0);
    EXPECT_EQ(TurnOnStep(step), S_OK) << c.label;
    EXPECT_DOUBLE_EQ(StepDouble(step, L"MaxPositionError"), c.expected) << c.label;
    // With the controller's default statuses every selected axis passes, so the code stays 0.
    EXPECT_EQ(StepValue(step, L"mcNotReady"), L"i:0") << c.label;
  }
}

TEST_F(VerifyPositionStepTest, WhatIsNotFiniteIsAnInfiniteDeviation) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* label;
    std::vector<double> references;
    std::vector<double> positions;
    double expected;
  };
  // The last case subtracts infinity from infinity, which gives NaN; the step must still report
  // infinity, so a plain difference-and-maximum would not pass.
  const Case cases[] = {
      {"all finite", {1.0, 2.0}, {1.5, 1.0}, 1.0},
      {"a reference that is not a number", {kNaN, 2.0}, {1.0, 2.5}, kInfinity},
      {"the last reference not a number", {1.0, kNaN}, {1.5, 2.0}, kInfinity},
      {"a position that is not a number", {1.0, 2.0}, {kNaN, 2.5}, kInfinity},
      {"an infinite reference at an infinite position", {kInfinity, 2.0}, {kInfinity, 2.0}, kInfinity},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = StepAt(c.positions, 0x0003);
    SetReferences(step, c.references);
    // Preset to 9 so the test proves the readiness code is overwritten with 0, not left alone.
    SetStepLong(step, L"mcNotReady", 9);
    EXPECT_EQ(TurnOnStep(step), S_OK) << c.label;
    // Exact comparison, since infinity equals itself and EXPECT_DOUBLE_EQ is not needed.
    EXPECT_EQ(StepDouble(step, L"MaxPositionError"), c.expected) << c.label;
    EXPECT_EQ(StepLong(step, L"mcNotReady"), 0) << c.label;
  }
}

TEST_F(VerifyPositionStepTest, AnAxisMissingFromThePositionsIsAnInfiniteDeviation) {
  // SmartPtrAttach takes the new object's only reference. Cutting to 2 entries while mask 0x0007
  // selects three axes leaves axis 2 without a position.
  SmartPtrAttach<CShortPositionsController> shortPositions(new CShortPositionsController(Controller(), 2));
  SmartPtr<IUnknown> step = NewStep(&CMCVerifyPos::_CreateInstance);
  // The wrapper is bound instead of the fixture's controller, so positions come through the cut
  // vector.
  ASSERT_EQ(BindStepInput(step, 0, static_cast<IMotionControl*>(shortPositions.Get())), S_OK);
  ASSERT_EQ(SetStepAxisMask(step, 0x0007), S_OK);
  Controller()->SetAxisCount(3);
  Controller()->SetPositions({1.0, 2.0, 3.0});
  SetReferences(step, {1.0, 2.0, 3.0});
  EXPECT_EQ(TurnOnStep(step), S_OK);
  // Positions and references match on every axis present, so the infinity can only come from the
  // missing axis 2.
  EXPECT_EQ(StepDouble(step, L"MaxPositionError"), std::numeric_limits<double>::infinity());
  // Status reads pass through the wrapper to the recording controller, so all three axes still
  // appear.
  EXPECT_EQ(StatusReads(Controller()), (std::vector<SHORT>{0, 1, 2})) << "readiness is still read";
  step.Release();
}

TEST_F(VerifyPositionStepTest, NoSelectedAxisReadsNoStatus) {
  // Mask 0 selects nothing. All statuses are 0 below, so any status read would set a non-zero
  // code.
  SmartPtr<IUnknown> step = StepAt({1.0, 2.0, 3.0}, 0x0000);
  Controller()->SetAllAxisStatus(0);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  EXPECT_THAT(StatusReads(Controller()), IsEmpty());
  EXPECT_EQ(StepValue(step, L"MaxPositionError"), L"d:0");
  EXPECT_EQ(StepValue(step, L"mcNotReady"), L"i:0");
}

TEST_F(VerifyPositionStepTest, AxesPastTheEighthHaveNoReferenceButTheirReadinessCounts) {
  // Ten axes but only eight reference parameters. The references stay at their default 0, so axes
  // 0 to 7 deviate by 0.5 each.
  std::vector<double> positions = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1000.0, -1000.0};
  SmartPtr<IUnknown> step = StepAt(positions, -1);
  // Axis 9 is homed but not enabled, so the code is 1 even though no reference exists for that
  // axis.
  Controller()->SetAxisStatus(9, AXISSTATUS_HOMED);  // not enabled
  EXPECT_EQ(TurnOnStep(step), S_OK);
  // If axes 8 and 9 were compared, their ±1000 positions would push the result far above 0.5.
  EXPECT_DOUBLE_EQ(StepDouble(step, L"MaxPositionError"), 0.5)
      << "axes 8 and 9 would read a parameter that is not a reference";
  EXPECT_EQ(StepLong(step, L"mcNotReady"), 1);
  EXPECT_THAT(StatusReads(Controller()), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
}

// Readiness ---------------------------------------------------------------------------------

TEST_F(VerifyPositionStepTest, TheFirstNotReadyAxisDecidesTheCode) {
  struct Case {
    const char* label;
    SHORT mask;
    std::vector<LONG> statuses;
    LONG expected;
    // The status reads expected before the step stops; it reads no axis after the first one that
    // is not ready.
    std::vector<SHORT> reads;
  };
  // Judging by the cases, status 1 gives code 2 and status 2 gives code 1, and a fault status
  // reports kFault. Trace of "fault on a ready axis": axis 0 passes with 3, axis 1 holds 3 with
  // the fault, so the code is kFault and axis 2 is never read. The last case has both low bits set
  // and the top bit clear, so the other set bits must be ignored.
  const Case cases[] = {
      {"all ready", 0x0007, {3, 3, 3}, 0, {0, 1, 2}},
      {"not homed before not enabled", 0x0007, {3, 1, 0}, 2, {0, 1}},
      {"not enabled before not homed", 0x0007, {3, 0, 1}, 1, {0, 1}},
      {"fault on a ready axis", 0x0007, {3, 3 | kFault, 0}, kFault, {0, 1}},
      {"homed bit is tested before the fault", 0x0001, {1 | kFault}, 2, {0}},
      {"enabled bit is tested before the fault", 0x0001, {kFault}, 1, {0}},
      {"homed without enabled is not enabled", 0x0001, {2}, 1, {0}},
      {"unselected axes do not count", 0x0006, {0, 3, 3}, 0, {1, 2}},
      {"other bits do not matter", 0x0001, {0x7FFFFFF3}, 0, {0}},
  };
  for (const Case& c : cases) {
    // Positions are all 0; they only size the axis count to match the statuses.
    SmartPtr<IUnknown> step = StepAt(std::vector<double>(c.statuses.size(), 0.0), c.mask);
    for (size_t axis = 0; axis < c.statuses.size(); ++axis) {
      Controller()->SetAxisStatus(static_cast<SHORT>(axis), c.statuses[axis]);
    }
    // Clears the log so only reads made during TurnOnStep are compared.
    Controller()->ClearCalls();
    EXPECT_EQ(TurnOnStep(step), S_OK) << c.label;
    EXPECT_EQ(StepValue(step, L"mcNotReady"), L"i:" + std::to_wstring(c.expected)) << c.label;
    EXPECT_EQ(StatusReads(Controller()), c.reads) << c.label << ": once the code is set no status is read";
  }
}

TEST_F(VerifyPositionStepTest, AnAxisAtItsReferenceCanStillBeNotReady) {
  SmartPtr<IUnknown> step = StepAt({1.0, 2.0}, 0x0003);
  SetReferences(step, {1.0, 2.0});
  // Axis 1 sits exactly at its reference but reports a fault.
  Controller()->SetAxisStatus(1, AXISSTATUS_ENABLED | AXISSTATUS_HOMED | AXISSTATUS_FAULT);
  // TurnOnStep still succeeds; not being ready is reported through mcNotReady, not through the
  // return status.
  EXPECT_EQ(TurnOnStep(step), S_OK) << "the outputs carry the result, not the status";
  EXPECT_EQ(StepValue(step, L"MaxPositionError"), L"d:0");
  EXPECT_EQ(StepLong(step, L"mcNotReady"), kFault);
}

// With no axis count from the controller, the three-entry position vector decides how many axes
// are checked.
TEST_F(VerifyPositionStepTest, AControllerThatGivesNoAxisCountIsVerifiedOnItsPositions) {
  SmartPtr<IUnknown> step = StepAt({1.0, 2.0, 3.0}, -1);
  // Axis 2 sits at 3.0 against a reference of 0.0, giving the deviation of 3.
  SetReferences(step, {1.0, 2.0, 0.0});
  // Axis 1 is enabled but not homed, which gives code 2.
  Controller()->SetAxisStatus(1, AXISSTATUS_ENABLED);
  Controller()->SetAnswersAxisCount(false);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  EXPECT_EQ(StepValue(step, L"MaxPositionError"), L"d:3") << "axes it did not count are still compared";
  EXPECT_EQ(StepValue(step, L"mcNotReady"), L"i:2");
}

// Failures ------------------------------------------------------------------------------------

TEST_F(VerifyPositionStepTest, WithoutAControllerNothingIsWritten) {
  // A plain variant object, bound as an input that cannot be queried for IMotionControl.
  SmartPtrAttach<IVariant> notAController(IVCreate(5));
  struct Case {
    const char* label;
    IUnknown* bound;
  };
  const Case cases[] = {{"nothing bound", nullptr}, {"an object without IMotionControl", notAController.Get()}};
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewStep(&CMCVerifyPos::_CreateInstance);
    if (c.bound) {
      ASSERT_EQ(BindStepInput(step, 0, c.bound), S_OK);
    }
    SetStepDouble(step, L"MaxPositionError", 9.5);
    SetStepLong(step, L"mcNotReady", 7);
    // Both cases fail with E_INVALIDARG, and the preset 9.5 and 7 must survive, so no output is
    // touched before the controller is found.
    EXPECT_EQ(TurnOnStep(step), E_INVALIDARG) << c.label;
    EXPECT_EQ(StepValue(step, L"MaxPositionError"), L"d:9.5") << c.label;
    EXPECT_EQ(StepValue(step, L"mcNotReady"), L"i:7") << c.label;
  }
}

TEST_F(VerifyPositionStepTest, WithoutAPositionVectorItFailsAndWritesNothing) {
  SmartPtr<IUnknown> step = StepAt({1.0, 2.0}, -1);
  // get_Position reports success but gives no vector; the step turns that into E_FAIL.
  Controller()->SetPositionAnswer(false, S_OK);
  // Every status is 0. The code still stays 7, so readiness is not written when positions are
  // missing.
  Controller()->SetAllAxisStatus(0);
  SetStepDouble(step, L"MaxPositionError", 9.5);
  SetStepLong(step, L"mcNotReady", 7);
  EXPECT_EQ(TurnOnStep(step), E_FAIL);
  EXPECT_EQ(StepValue(step, L"MaxPositionError"), L"d:9.5");
  EXPECT_EQ(StepValue(step, L"mcNotReady"), L"i:7");
}

// Teaching ----------------------------------------------------------------------------------------

TEST_F(VerifyPositionStepTest, TrainStoresTheSelectedAxesInSelectionOrder) {
  // Mask 0x000A selects axes 1 and 3. Their positions 2.5 and 4.5 go to PositionAxis1 and
  // PositionAxis2; PositionAxis3 (77) and PositionAxis8 (88) lie past the two selected axes and
  // stay as they were.
  SmartPtr<IUnknown> step = StepAt({1.5, 2.5, 3.5, 4.5}, 0x000A);
  SetReferences(step, {0, 0, 77, 0, 0, 0, 0, 88});
  EXPECT_EQ(DoAction(step, VERBACTION_TRAIN), S_OK);
  EXPECT_THAT(References(step), ElementsAre(2.5, 4.5, 77, 0, 0, 0, 0, 88));

  // Taught where it stands, the step then finds no deviation.
  EXPECT_EQ(TurnOnStep(step), S_OK);
  EXPECT_EQ(StepValue(step, L"MaxPositionError"), L"d:0");
}

TEST_F(VerifyPositionStepTest, TrainOfMoreThanEightAxesFillsTheEightReferences) {
  std::vector<double> positions;
  // Twelve positions 0, 1.25, 2.5 and so on, up to 13.75.
  for (int axis = 0; axis < 12; ++axis) positions.push_back(axis * 1.25);
  SmartPtr<IUnknown> step = StepAt(positions, -1);
  EXPECT_EQ(StepClass(step)->Train(), S_OK);
  // Only the first eight positions fit, so axes 8 to 11 are dropped.
  EXPECT_THAT(References(step), ElementsAre(0, 1.25, 2.5, 3.75, 5, 6.25, 7.5, 8.75));
  // Still the declared default "i:0": training writes references only, never the outputs.
  EXPECT_EQ(StepValue(step, L"MaxPositionError"), L"i:0") << "the outputs are not references";
}

TEST_F(VerifyPositionStepTest, TrainWithoutControllerOrPositionsChangesNothing) {
  SmartPtr<IUnknown> unbound = NewStep(&CMCVerifyPos::_CreateInstance);
  SetReferences(unbound, {4, 5});
  // Both the direct call and the verb return E_INVALIDARG without a controller, and the preset 4
  // and 5 stay.
  EXPECT_EQ(StepClass(unbound)->Train(), E_INVALIDARG);
  EXPECT_EQ(DoAction(unbound, VERBACTION_TRAIN), E_INVALIDARG) << "the verb reports a capture that did not happen";
  EXPECT_THAT(References(unbound), ElementsAre(4, 5, 0, 0, 0, 0, 0, 0));

  SmartPtr<IUnknown> step = StepAt({1.0, 2.0}, -1);
  Controller()->SetPositionAnswer(false, S_OK);
  SetReferences(step, {4, 5});
  // Bound, but no position vector is given: E_FAIL, and the references stay unchanged.
  EXPECT_EQ(StepClass(step)->Train(), E_FAIL);
  EXPECT_THAT(References(step), ElementsAre(4, 5, 0, 0, 0, 0, 0, 0));
}

TEST_F(VerifyPositionStepTest, OtherActionsAreReturnedAndDoNothing) {
  SmartPtr<IUnknown> step = StepAt({1.0, 2.0}, -1);
  Controller()->ClearCalls();
  // DoAction hands back an action it does not handle as its own result, rather than S_OK or an
  // error.
  EXPECT_EQ(DoAction(step, VERBACTION_EDIT), VERBACTION_EDIT);
  EXPECT_EQ(DoAction(step, VERBACTION_RUN), VERBACTION_RUN);
  // No controller calls are logged and no reference changes, so these actions capture nothing.
  EXPECT_THAT(Controller()->CallTexts(), IsEmpty());
  EXPECT_THAT(References(step), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0));
}

// Persistence ---------------------------------------------------------------------------------------

TEST_F(VerifyPositionStepTest, AFolderFileKeepsTheReferencesAndTheAxisMask) {
  SmartPtr<IUnknown> step = StepAt({1.0, 2.0, 3.0}, 0x0005);
  // Sets only the first two references; the rest stay at 0 and must come back as 0.
  SetReferences(step, {1.25, -7.5});
  std::string path = TestFilePath("verify_position.fold");
  ASSERT_EQ(SaveStepToFolderFile(step, path), S_OK);

  // A fresh unbound step, so everything it holds after loading came from the file.
  SmartPtr<IUnknown> loaded = NewStep(&CMCVerifyPos::_CreateInstance);
  ASSERT_EQ(LoadStepFromFolderFile(loaded, path), S_OK);
  EXPECT_THAT(References(loaded), ElementsAre(1.25, -7.5, 0, 0, 0, 0, 0, 0));
  // The axis mask is saved with the references, not only the parameters.
  EXPECT_EQ(StepAxisMask(loaded), 0x0005);
}

}  // namespace
