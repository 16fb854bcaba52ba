// The Initialize step ("MCInitialize") against a recording controller: what
// it declares, the commands of every action code, the "MachineError" code
// of every outcome, and the step run through "RunMethod".
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "HostComponents.h"
#include "MCInitialize.h"
#include "MotionStepHarness.h"
#include "TextOf.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Each entry is one command the recording controller logged, as its text, in the order it was
// sent; whole vectors are compared, so a missing, extra or reordered command fails the case.
typedef std::vector<std::string> Commands;

// None of the codes these tests expect the step to write (0, 1, 2, -1, kFault) equals 77, so
// finding it afterwards shows the action did not write "MachineError" at all.
const LONG kUntouched = 77;  // "MachineError" before the action
// Expected "MachineError" when the deciding axis has bit 31 of its status word set (0x80000003 or
// 0x80000001 below): the step reports that bit alone, which as a signed LONG is negative.
const LONG kFault = static_cast<LONG>(0x80000000u);

// A controller that is only an IMotionControl (no IController side),
// forwarding to a recording controller.
class CMotionOnlyController final : public CObject<CMotionOnlyController>, public IMotionControl {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CMotionOnlyController>* InterfaceMap() {
    // Only IMotionControl is listed, so a query for IController on this object fails;
    // WithoutTheControllerInterfaceSkipsControllerLevelCalls depends on that.
    static const InterfaceMapEntry<CMotionOnlyController> kMap[] = {
        INTERFACE_ENTRY(CMotionOnlyController, IMotionControl),
        INTERFACE_MAP_END,
    };
    return kMap;
  }
  // Each forwarded call lands in the fixture's recording controller, so commands sent through this
  // wrapper still show in its logs.
  explicit CMotionOnlyController(IMotionControl* inner) : m_Inner(inner) {}

  LONG get_AxisCount(SHORT* count) override { return m_Inner->get_AxisCount(count); }
  LONG Move(SHORT mask, IDblVector* target, LONG wait, LONG* result) override {
    return m_Inner->Move(mask, target, wait, result);
  }
  LONG Jog(SHORT mask, IDblVector* speeds, LONG* result) override { return m_Inner->Jog(mask, speeds, result); }
  LONG Home(SHORT mask, SHORT wait, LONG* result) override { return m_Inner->Home(mask, wait, result); }
  LONG Stop(SHORT mask) override { return m_Inner->Stop(mask); }
  // The reserved slots answer E_NOTIMPL here and are not forwarded, so they never appear in the
  // recording.
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG get_Position(IDblVector** position) override { return m_Inner->get_Position(position); }
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG get_AxisStatus(SHORT axis, LONG* status) override { return m_Inner->get_AxisStatus(axis, status); }
  LONG EnableAxis(SHORT axis, LONG enable) override { return m_Inner->EnableAxis(axis, enable); }

 private:
  SmartPtr<IMotionControl> m_Inner;
};

class InitializeStepTest : public MotionStepTest {
 protected:
  // Binds a new step to the recording controller, selects the axes in mask and seeds
  // "MachineError" with kUntouched, so each test can tell whether the action wrote it.
  SmartPtr<IUnknown> NewInitialize(SHORT mask) {
    SmartPtr<IUnknown> step = NewBoundStep(&CMCInitialize::_CreateInstance);
    // EXPECT rather than ASSERT, because a gtest ASSERT returns void and cannot be used in a
    // function that returns a value.
    EXPECT_EQ(SetStepAxisMask(step, mask), S_OK);
    SetStepLong(step, L"MachineError", kUntouched);
    return step;
  }
  LONG DoAction(IUnknown* step, LONG action) {
    SmartPtrIID<IUIVerbCollectionSpecify, &IID_IUIVerbCollectionSpecify> verbs(step);
    // E_NOINTERFACE when the step has no verb interface, so that case shows up as a wrong result
    // instead of a null call.
    return verbs ? verbs->DoAction(action, nullptr) : E_NOINTERFACE;
  }
};

TEST_F(InitializeStepTest, DeclaresItsSettingsInputAndParameters) {
  SmartPtr<IUnknown> step = NewStep(&CMCInitialize::_CreateInstance);
  // RunMethod's choices are indexed from 0, so RunMethod 6 is "Status"; RunMethodChoosesTheAction
  // shows each index n running action 100 + n.
  EXPECT_THAT(StepParameters(step),
              ElementsAre(StepParameter{L"RunMethod", L"i:0", 0x43, L"Init|InitAndHome|Enable|Disable|Shutdown|Reset|Status"},
                          StepParameter{L"Wait", L"i:0", 0x13, L""},
                          StepParameter{L"MachineError", L"i:0", 0x40003, L""}));
  // Only the base settings are present: their name provider reports "MotionSettingsBase", and the
  // step answers no IMotionSettings.
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step.Get());
  SmartPtrIID<IObjectInfo, &IID_IObjectInfo> info(settings.Get());
  ASSERT_NE(info.Get(), nullptr);
  tagREFString name = {0, nullptr};
  info->GetName(0, &name);
  EXPECT_EQ(std::wstring(name.m_Text, name.m_Length), L"MotionSettingsBase");
  SmartPtrIID<IMotionSettings, &IID_IMotionSettings> full(step.Get());
  EXPECT_EQ(full.Get(), nullptr);
  SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(step.Get());
  SmartPtrAttach<IString> input;
  ASSERT_EQ(inputs->get_ItemName(0, &input), S_OK);
  EXPECT_EQ(TextOf(input), L"MotionControl");
}

// Every action code on axes 0 and 2 of a four-axis controller whose axis 2
// is enabled but not homed, everything else enabled and homed.
TEST_F(InitializeStepTest, EveryActionCode) {
  struct Case {
    LONG action;
    Commands commands;
    LONG result;
    LONG machineError;
  };
  // Mask 0x0005 selects axes 0 and 2 (bits 0 and 2). Codes 100 to 106 act; every other code is
  // returned as is, with no command sent and "MachineError" left alone. 100 returns 100 and writes
  // nothing, while 101 to 106 return 0 and end with the status check, which gives 2 because axis 2
  // is enabled but not homed. For 101 only axis 2 is homed, Home(0x0004,3), with the Wait cut to
  // 3.
  const Case cases[] = {
      {100, {"Initialize()", "EnableAxis(0,1)", "EnableAxis(2,1)"}, 100, kUntouched},
      {101, {"Initialize()", "EnableAxis(0,1)", "EnableAxis(2,1)", "Home(0x0004,3)"}, 0, 2},
      {102, {"EnableAxis(0,1)", "EnableAxis(2,1)"}, 0, 2},
      {103, {"EnableAxis(0,0)", "EnableAxis(2,0)"}, 0, 2},
      {104, {"Shutdown()"}, 0, 2},
      {105, {"Reset()", "EnableAxis(0,1)", "EnableAxis(2,1)"}, 0, 2},
      {106, {}, 0, 2},
      {2, {}, 2, kUntouched},
      {3, {}, 3, kUntouched},
      {8, {}, 8, kUntouched},
      {99, {}, 99, kUntouched},
      {107, {}, 107, kUntouched},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewInitialize(0x0005);
    SetStepLong(step, L"Wait", 65539);  // cut to 16 bits: 3
    // Read by the step as a status word: bit 0 enabled, bit 1 homed, so 3 is both and 1 is enabled
    // but not homed.
    Controller()->SetAllAxisStatus(3);
    Controller()->SetAxisStatus(2, 1);
    // Drops the calls made while the step was set up, so only the action's own commands are
    // compared.
    Controller()->ClearCalls();
    EXPECT_EQ(DoAction(step, c.action), c.result) << "action " << c.action;
    EXPECT_EQ(Controller()->CommandTexts(), c.commands) << "action " << c.action;
    EXPECT_EQ(StepLong(step, L"MachineError"), c.machineError) << "action " << c.action;
  }
}

// Each selected axis is enabled and then asked for its status. Both axes report 1, so both are
// homed in one call, Home(0x0006,0); Wait was never set, hence 0. The final check stops at axis 1,
// which still reports 1, giving 2.
TEST_F(InitializeStepTest, InitAndHomeAsksEachAxisAfterEnablingIt) {
  SmartPtr<IUnknown> step = NewInitialize(0x0006);
  Controller()->SetAllAxisStatus(1);  // enabled, nothing homed
  EXPECT_EQ(DoAction(step, 101), S_OK);
  EXPECT_THAT(Controller()->CallTexts(),
              ElementsAre("get_AxisCount()", "Initialize()", "EnableAxis(1,1)", "get_AxisStatus(1)", "EnableAxis(2,1)",
                          "get_AxisStatus(2)", "Home(0x0006,0)", "get_State()", "get_AxisStatus(1)"));
  EXPECT_EQ(StepLong(step, L"MachineError"), 2);
}

TEST_F(InitializeStepTest, InitAndHomeWithEveryAxisHomedDoesNotHome) {
  // A mask of -1 selects every axis; when all report homed, no Home command is sent and the check
  // writes 0.
  SmartPtr<IUnknown> step = NewInitialize(-1);
  Controller()->SetAllAxisStatus(3);
  EXPECT_EQ(DoAction(step, 101), S_OK);
  EXPECT_THAT(Controller()->CallsOf("Home"), IsEmpty());
  EXPECT_EQ(StepLong(step, L"MachineError"), 0);
}

TEST_F(InitializeStepTest, EveryMachineErrorCode) {
  struct Case {
    const char* label;
    SHORT state;
    SHORT axes;
    LONG axis0;  // status words; axis 1 is not selected
    LONG axis1;
    LONG axis2;
    LONG expected;
  };
  // The check tests the controller state first (anything but 1 gives -1), then each selected axis
  // in order: not enabled gives 1, a fault kFault, not homed 2. The first failing axis decides: in
  // "the first axis decides", axis 0 reads 1, giving 2 before axis 2's fault is looked at. Axes at
  // or past the axis count are skipped, and zero axes give 0.
  const Case cases[] = {
      {"all enabled and homed", 1, 4, 3, 3, 3, 0},
      {"controller not ready", 0, 4, 3, 3, 3, -1},
      {"controller in state 2", 2, 4, 0, 0, 0, -1},
      {"axis 0 not enabled", 1, 4, 2, 3, 3, 1},
      {"axis 0 faulted", 1, 4, static_cast<LONG>(0x80000003u), 3, 3, kFault},
      {"not enabled is tested before fault", 1, 4, static_cast<LONG>(0x80000002u), 3, 3, 1},
      {"fault is tested before homed", 1, 4, static_cast<LONG>(0x80000001u), 3, 3, kFault},
      {"axis 2 not homed", 1, 4, 3, 3, 1, 2},
      {"the first axis decides", 1, 4, 1, 3, static_cast<LONG>(0x80000003u), 2},
      {"an unselected axis does not count", 1, 4, 3, 0, 3, 0},
      {"no axes", 1, 0, 0, 0, 0, 0},
      {"axis 2 beyond the controller", 1, 2, 3, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewInitialize(0x0005);
    Controller()->SetState(c.state);
    Controller()->SetAxisCount(c.axes);
    Controller()->SetAxisStatus(0, c.axis0);
    Controller()->SetAxisStatus(1, c.axis1);
    Controller()->SetAxisStatus(2, c.axis2);
    // Action 106 only checks: it returns S_OK and writes the code.
    EXPECT_EQ(DoAction(step, 106), S_OK) << c.label;
    EXPECT_EQ(StepLong(step, L"MachineError"), c.expected) << c.label;
  }
}

TEST_F(InitializeStepTest, DisableThenStatusReportsTheDisabledAxis) {
  SmartPtr<IUnknown> step = NewInitialize(0x0001);
  // Set before the action so that the status check that follows disabling sees axis 0 not enabled
  // and writes 1.
  Controller()->SetAxisStatus(0, 2);  // the controller now reports axis 0 disabled
  EXPECT_EQ(DoAction(step, 103), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("EnableAxis(0,0)"));
  EXPECT_EQ(StepLong(step, L"MachineError"), 1);
}

// An unbound step returns each action code as is but still writes 1, even for codes such as 3 and
// 8 that leave "MachineError" alone on a bound step.
TEST_F(InitializeStepTest, WithoutAControllerWritesOneAndReturnsTheCode) {
  const LONG actions[] = {3, 100, 101, 106, 8};
  for (LONG action : actions) {
    SmartPtr<IUnknown> step = NewStep(&CMCInitialize::_CreateInstance);
    SetStepLong(step, L"MachineError", kUntouched);
    EXPECT_EQ(DoAction(step, action), action);
    EXPECT_EQ(StepLong(step, L"MachineError"), 1) << "action " << action;
  }
  EXPECT_THAT(Controller()->Calls(), IsEmpty());
}

// Without IController the step sends no Initialize, Shutdown or Reset and never asks get_State, so
// 104 sends nothing. State 0 would otherwise give -1, so reading 0 shows the state was skipped.
TEST_F(InitializeStepTest, WithoutTheControllerInterfaceSkipsControllerLevelCalls) {
  SmartPtrAttach<CMotionOnlyController> motionOnly(new CMotionOnlyController(Controller()));
  struct Case {
    LONG action;
    Commands commands;
  };
  const Case cases[] = {
      {100, {"EnableAxis(0,1)"}},
      {104, {}},
      {105, {"EnableAxis(0,1)"}},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewStep(&CMCInitialize::_CreateInstance);
    ASSERT_EQ(BindStepInput(step, 0, static_cast<IMotionControl*>(motionOnly.Get())), S_OK);
    ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
    Controller()->SetState(0);  // not consulted without IController
    Controller()->SetAxisStatus(0, 3);
    Controller()->ClearCalls();
    DoAction(step, c.action);
    EXPECT_EQ(Controller()->CommandTexts(), c.commands) << "action " << c.action;
    EXPECT_THAT(Controller()->CallsOf("get_State"), IsEmpty());
    // 100 is left out because "Init" never writes "MachineError".
    if (c.action != 100) {
      EXPECT_EQ(StepLong(step, L"MachineError"), 0) << "the axis check still runs";
    }
  }
}

TEST_F(InitializeStepTest, WithoutASettingsObjectEveryAxisIsSelected) {
  // For this scope the collection refuses to make the settings components, so the step has no axis
  // mask and selects every axis the controller reports (3 here).
  ScopedRefusedComponents refused(m_Collection, MotionSettingsComponents());
  SmartPtr<IUnknown> step = NewBoundStep(&CMCInitialize::_CreateInstance);
  Controller()->SetAxisCount(3);
  EXPECT_EQ(DoAction(step, 102), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("EnableAxis(0,1)", "EnableAxis(1,1)", "EnableAxis(2,1)"));
}

TEST_F(InitializeStepTest, RunMethodChoosesTheAction) {
  struct Case {
    LONG runMethod;
    LONG result;
    Commands commands;
    LONG machineError;
  };
  const Case cases[] = {
      // "Init" leaves "MachineError" alone even though axis 0 is not homed.
      {0, 100, {"Initialize()", "EnableAxis(0,1)"}, kUntouched},
      {1, 0, {"Initialize()", "EnableAxis(0,1)", "Home(0x0001,0)"}, 2},
      {4, 0, {"Shutdown()"}, 2},
      {6, 0, {}, 2},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewInitialize(0x0001);
    SetStepLong(step, L"RunMethod", c.runMethod);
    Controller()->SetAxisStatus(0, 1);
    Controller()->ClearCalls();
    // TurnOnStep runs the step as the host would, so RunMethod, not an action code, chooses what
    // happens.
    EXPECT_EQ(TurnOnStep(step), c.result) << "RunMethod " << c.runMethod;
    EXPECT_EQ(Controller()->CommandTexts(), c.commands) << "RunMethod " << c.runMethod;
    EXPECT_EQ(StepLong(step, L"MachineError"), c.machineError) << "RunMethod " << c.runMethod;
  }
}

TEST_F(InitializeStepTest, ARunMethodOutsideTheChoicesIsRefused) {
  // Every value outside 0 to 6 is refused, including 7 (one past "Status"), an action code (100)
  // and both ends of the LONG range; no controller call is made and "MachineError" keeps
  // kUntouched.
  const LONG cases[] = {-1, 7, 8, 100, -100, INT32_MAX, INT32_MIN};
  for (LONG runMethod : cases) {
    SmartPtr<IUnknown> step = NewInitialize(0x0001);
    SetStepLong(step, L"RunMethod", runMethod);
    Controller()->ClearCalls();
    EXPECT_EQ(TurnOnStep(step), E_INVALIDARG) << "RunMethod " << runMethod;
    EXPECT_THAT(Controller()->Calls(), IsEmpty()) << "RunMethod " << runMethod;
    EXPECT_EQ(StepLong(step, L"MachineError"), kUntouched) << "RunMethod " << runMethod;
  }
}

}  // namespace
