// The Home ("MCHomeStep") and Stop ("MCStop") steps against a recording
// controller: what they declare, the commands they send for each axis
// selection, their results, and how they behave without a controller or
// without a settings object.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "HostComponents.h"
#include "HostMotion.h"
#include "MotionStepHarness.h"
#include "MCHomeStep.h"
#include "MCStop.h"
#include "TextOf.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The controller's command texts, in the order they were sent.
typedef std::vector<std::string> Commands;

// The name and identifier of the step's input 0.
struct DeclaredInput {
  std::wstring name;
  IID iid;
};

// Reads the step's input collection, expects exactly one entry, and takes its name and the IID of
// its binding. If the item is not an IInputParameter, the IID stays IID_NULL.
DeclaredInput InputZero(IUnknown* step) {
  DeclaredInput input = {L"<none>", IID_NULL};
  SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(step);
  if (!inputs) return input;
  LONG count = 0;
  inputs->get_Count(&count);
  EXPECT_EQ(count, 1) << "a motion step declares exactly one input";
  SmartPtrAttach<IString> name;
  inputs->get_ItemName(0, &name);
  input.name = TextOf(name);
  SmartPtrAttach<IUnknown> item;
  inputs->get_Item(0, &item);
  SmartPtrIID<IInputParameter, &IID_IInputParameter> binding(item.Get());
  if (binding) binding->get_IID(&input.iid);
  return input;
}

std::wstring SettingsComponentOf(IUnknown* step) {
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step);
  SmartPtrIID<IObjectInfo, &IID_IObjectInfo> info(settings.Get());
  tagREFString name = {0, nullptr};
  if (!info || info->GetName(0, &name) < 0) return L"<none>";
  // Built from the pointer and the length, so the name need not end in a terminator.
  return std::wstring(name.m_Text, name.m_Length);
}

// How often the step's settings object was prepared for homing, and how
// often without a controller.
std::pair<LONG, LONG> HomePreparations(IUnknown* step) {
  // Both counts stay -1 when the settings have no edit interface, which keeps "not countable"
  // apart from zero calls.
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step);
  SmartPtrIID<IMotionSettingsEdit, &IID_IMotionSettingsEdit> edit(settings.Get());
  LONG calls = -1, withoutController = -1;
  if (edit) edit->get_PrepareCount(MOTIONPREPARE_HOME, &calls, &withoutController);
  return {calls, withoutController};
}

bool AnswersInterface(IUnknown* step, const IID& iid) {
  IUnknown* answer = nullptr;
  // Releases the reference QueryInterface added, so the step's count is left as it was.
  if (step->QueryInterface(iid, reinterpret_cast<void**>(&answer)) < 0 || !answer) return false;
  answer->Release();
  return true;
}

// The fixtures only give each step's tests their own name; setup comes from MotionStepTest.
class HomeStepTest : public MotionStepTest {};
class StopStepTest : public MotionStepTest {};

// Construction --------------------------------------------------------------------

TEST_F(HomeStepTest, DeclaresItsSettingsInputAndParameter) {
  SmartPtr<IUnknown> step = NewStep(&CMCHomeStep::_CreateInstance);
  EXPECT_THAT(StepParameters(step), ElementsAre(StepParameter{L"WaitToComplete", L"i:1", 0x10, L""}));
  DeclaredInput input = InputZero(step);
  EXPECT_EQ(input.name, L"MotionControl");
  EXPECT_TRUE(input.iid == IID_IMotionControl);
  EXPECT_EQ(SettingsComponentOf(step), L"MotionSettings");
  EXPECT_TRUE(AnswersInterface(step, IID_IMotionSettings));
  EXPECT_EQ(StepAxisMask(step), -1) << "a new settings object selects every axis";
}

TEST_F(StopStepTest, DeclaresItsSettingsInputAndParameter) {
  SmartPtr<IUnknown> step = NewStep(&CMCStop::_CreateInstance);
  EXPECT_THAT(StepParameters(step), ElementsAre(StepParameter{L"DisableAxis", L"i:0", 0, L""}));
  DeclaredInput input = InputZero(step);
  EXPECT_EQ(input.name, L"MotionControl");
  EXPECT_TRUE(input.iid == IID_IMotionControl);
  EXPECT_EQ(SettingsComponentOf(step), L"MotionSettingsBase");
  EXPECT_FALSE(AnswersInterface(step, IID_IMotionSettings)) << "the Stop step keeps only the base settings";
  EXPECT_TRUE(AnswersInterface(step, IID_IMotionSettingsBase));
}

// Home ------------------------------------------------------------------------------

TEST_F(HomeStepTest, SendsTheSettingsMaskAndTheWaitFlagCutTo16Bits) {
  struct Case {
    LONG waitToComplete;
    SHORT sent;
  };
  // WaitToComplete is a LONG but goes out as its low 16 bits. For example, 65536 gives 0, 65537
  // gives 1, 0x12345 gives 0x2345, and -1 stays -1.
  const Case cases[] = {{0, 0}, {1, 1}, {65536, 0}, {65537, 1}, {-1, -1}, {0x12345, 0x2345}};
  for (const Case& c : cases) {
    // Each case uses a new step, so the preparation count starts at zero.
    SmartPtr<IUnknown> step = NewBoundStep(&CMCHomeStep::_CreateInstance);
    ASSERT_EQ(SetStepAxisMask(step, 0x0003), S_OK);
    SetStepLong(step, L"WaitToComplete", c.waitToComplete);
    Controller()->SetAxisCount(8);
    // Clearing the calls leaves only the commands from TurnOnStep to compare.
    Controller()->ClearCalls();
    EXPECT_EQ(TurnOnStep(step), S_OK);
    std::string expected = "Home(0x0003," + std::to_string(c.sent) + ")";
    EXPECT_THAT(Controller()->CommandTexts(), ElementsAre(expected)) << "WaitToComplete " << c.waitToComplete;
    EXPECT_EQ(HomePreparations(step), (std::pair<LONG, LONG>(1, 0))) << "PrepareHome once, with the controller";
  }
}

// One axis, yet the mask 0x0003 is sent unchanged. The 1 is WaitToComplete's declared default.
TEST_F(HomeStepTest, TheMaskDoesNotDependOnTheAxisCount) {
  SmartPtr<IUnknown> step = NewBoundStep(&CMCHomeStep::_CreateInstance);
  ASSERT_EQ(SetStepAxisMask(step, 0x0003), S_OK);
  Controller()->SetAxisCount(1);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Home(0x0003,1)"));
}

TEST_F(HomeStepTest, ReturnsTheStatusOfHome) {
  // The status comes back as it is, including the positive 5.
  const LONG statuses[] = {E_FAIL, 5, S_OK};
  for (LONG status : statuses) {
    SmartPtr<IUnknown> step = NewBoundStep(&CMCHomeStep::_CreateInstance);
    Controller()->SetStatus("Home", status);
    EXPECT_EQ(TurnOnStep(step), status);
  }
}

TEST_F(HomeStepTest, WithoutAControllerPreparesWithNullAndSendsNothing) {
  // With no input bound, the call fails with E_INVALIDARG, yet the settings are still prepared
  // once, counted as without a controller.
  SmartPtr<IUnknown> step = NewStep(&CMCHomeStep::_CreateInstance);
  EXPECT_EQ(TurnOnStep(step), E_INVALIDARG);
  EXPECT_EQ(HomePreparations(step), (std::pair<LONG, LONG>(1, 1)));

  // A bound object that is not a controller counts as none.
  SmartPtrAttach<IString> notAController(ISCreate(L"controller"));
  // The binding itself succeeds; the step only refuses the object when it runs.
  ASSERT_EQ(BindStepInput(step, 0, notAController), S_OK);
  EXPECT_EQ(TurnOnStep(step), E_INVALIDARG);
  // No call reaches the fixture's controller in either case.
  EXPECT_THAT(Controller()->Calls(), IsEmpty());
}

TEST_F(HomeStepTest, WithoutASettingsObjectHomesEveryAxis) {
  // While refused is in scope, the settings components cannot be created, so the step has no
  // settings and falls back to 0xFFFF.
  ScopedRefusedComponents refused(m_Collection, MotionSettingsComponents());
  SmartPtr<IUnknown> step = NewBoundStep(&CMCHomeStep::_CreateInstance);
  EXPECT_FALSE(AnswersInterface(step, IID_IMotionSettingsBase));
  EXPECT_FALSE(AnswersInterface(step, IID_IMotionSettings));
  EXPECT_EQ(TurnOnStep(step), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Home(0xFFFF,1)"));
}

// Stop ------------------------------------------------------------------------------

TEST_F(StopStepTest, StopsAndDisablesTheSelectedAxesInOrder) {
  struct Case {
    SHORT mask;
    SHORT axes;
    LONG disable;
    Commands expected;
  };
  // Mask 0x0006 selects axes 1 and 2. Any nonzero DisableAxis, 7 included, disables them, and the
  // axis count cuts the list, so with 2 axes only axis 1 is disabled. Mask 0 disables nothing.
  // 0x8000 widens to 0xFFFF8000, so with 18 axes it disables axes 15 through 17.
  const Case cases[] = {
      {0x0006, 4, 0, {"Stop(0x0006)"}},
      {0x0006, 4, 1, {"Stop(0x0006)", "EnableAxis(1,0)", "EnableAxis(2,0)"}},
      {0x0006, 2, 7, {"Stop(0x0006)", "EnableAxis(1,0)"}},
      {0x0000, 4, 1, {"Stop(0x0000)"}},
      // Only bit 15: the sign extension also selects axes 16 and up.
      {static_cast<SHORT>(0x8000), 18, 1,
       {"Stop(0x8000)", "EnableAxis(15,0)", "EnableAxis(16,0)", "EnableAxis(17,0)"}},
  };
  for (const Case& c : cases) {
    // Each case uses a new step.
    SmartPtr<IUnknown> step = NewBoundStep(&CMCStop::_CreateInstance);
    ASSERT_EQ(SetStepAxisMask(step, c.mask), S_OK);
    SetStepLong(step, L"DisableAxis", c.disable);
    Controller()->SetAxisCount(c.axes);
    Controller()->ClearCalls();
    EXPECT_EQ(TurnOnStep(step), S_OK);
    EXPECT_EQ(Controller()->CommandTexts(), c.expected) << "mask " << c.mask << ", " << c.axes << " axes";
  }
}

TEST_F(StopStepTest, AFailingStopStillDisablesAndIsTheResult) {
  SmartPtr<IUnknown> step = NewBoundStep(&CMCStop::_CreateInstance);
  ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
  SetStepLong(step, L"DisableAxis", 1);
  // Both commands fail. EnableAxis is still sent after the failed Stop, and the result is E_FAIL.
  Controller()->SetStatus("Stop", E_FAIL);
  Controller()->SetStatus("EnableAxis", E_FAIL);
  EXPECT_EQ(TurnOnStep(step), E_FAIL);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Stop(0x0001)", "EnableAxis(0,0)"));
}

TEST_F(StopStepTest, WithoutAControllerSendsNothing) {
  SmartPtr<IUnknown> step = NewStep(&CMCStop::_CreateInstance);
  // DisableAxis is set, so the empty call list also shows that no EnableAxis was sent.
  SetStepLong(step, L"DisableAxis", 1);
  EXPECT_EQ(TurnOnStep(step), E_INVALIDARG);
  EXPECT_THAT(Controller()->Calls(), IsEmpty());
}

TEST_F(StopStepTest, WithoutASettingsObjectStopsAndDisablesEveryAxis) {
  ScopedRefusedComponents refused(m_Collection, MotionSettingsComponents());
  SmartPtr<IUnknown> step = NewBoundStep(&CMCStop::_CreateInstance);
  EXPECT_FALSE(AnswersInterface(step, IID_IMotionSettingsBase));
  SetStepLong(step, L"DisableAxis", 1);
  // With no settings, the mask is 0xFFFF, and 3 axes give EnableAxis for axes 0, 1 and 2.
  Controller()->SetAxisCount(3);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(),
              ElementsAre("Stop(0xFFFF)", "EnableAxis(0,0)", "EnableAxis(1,0)", "EnableAxis(2,0)"));
}

}  // namespace
