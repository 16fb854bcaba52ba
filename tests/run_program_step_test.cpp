// The Run program step ("MCRunProgram") against a recording controller: what
// it declares, the optional move to a bound point (x, y and z for every
// axis), the program it loads and the routine it runs, with parameters read
// through their bindings at run time, and its result when the controller is
// missing or cannot run programs.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "Geometry.h"
#include "HostComponents.h"
#include "HostMotion.h"
#include "MCRunProgram.h"
#include "MCScannerWriteStep.h"
#include "MotionStepHarness.h"
#include "StepInputs.h"
#include "TextOf.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A list of recorded command texts, in the order they were sent.
typedef std::vector<std::string> Commands;

// A controller that moves but stores no programs: it hands every
// IMotionControl call on to another controller and answers nothing else.
class CMotionOnlyController final : public CObject<CMotionOnlyController>, public IMotionControl {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CMotionOnlyController>* InterfaceMap() {
    // The map lists only IMotionControl, so a step that queries this object for a program-running
    // interface gets none.
    static const InterfaceMapEntry<CMotionOnlyController> kMap[] = {
        INTERFACE_ENTRY(CMotionOnlyController, IMotionControl),
        INTERFACE_MAP_END,
    };
    return kMap;
  }
  // Every forwarded call reaches the recording controller, so its log still shows the moves made
  // through this wrapper.
  explicit CMotionOnlyController(IMotionControl* inner) : m_Inner(inner) {}

  LONG get_AxisCount(SHORT* count) override { return m_Inner->get_AxisCount(count); }
  LONG Move(SHORT mask, IDblVector* target, LONG wait, LONG* result) override {
    return m_Inner->Move(mask, target, wait, result);
  }
  LONG Jog(SHORT mask, IDblVector* speeds, LONG* result) override { return m_Inner->Jog(mask, speeds, result); }
  LONG Home(SHORT mask, SHORT wait, LONG* result) override { return m_Inner->Home(mask, wait, result); }
  LONG Stop(SHORT mask) override { return m_Inner->Stop(mask); }
  // The reserved slots answer E_NOTIMPL instead of forwarding.
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG get_Position(IDblVector** position) override { return m_Inner->get_Position(position); }
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG get_AxisStatus(SHORT axis, LONG* status) override { return m_Inner->get_AxisStatus(axis, status); }
  LONG EnableAxis(SHORT axis, LONG enable) override { return m_Inner->EnableAxis(axis, enable); }

 private:
  SmartPtr<IMotionControl> m_Inner;
};

bool Answers(IUnknown* step, const IID& iid) {
  IUnknown* answer = nullptr;
  if (step->QueryInterface(iid, reinterpret_cast<void**>(&answer)) < 0 || !answer) return false;
  answer->Release();
  return true;
}

// Finds the parameter by name and stores a new IString in it. The ASSERT ends only this helper,
// not the calling test, when the step has no IParameters or no such parameter.
void SetStepText(IUnknown* step, const wchar_t* name, const wchar_t* text) {
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  LONG index = StepParameterIndex(step, name);
  ASSERT_TRUE(parameters.Get() && index >= 0);
  SmartPtrAttach<IString> value(ISCreate(text));
  EXPECT_EQ(parameters->put_Item(index, value), S_OK);
}

class RunProgramStepTest : public MotionStepTest {
 protected:
  void SetUp() override {
    MotionStepTest::SetUp();
    // Stops here so a failed harness set-up does not go on to build a point.
    if (HasFatalFailure()) return;
    // The point is created by name through the host; Attach takes over the reference that
    // CreateObject returns.
    m_Point.Attach(static_cast<IPoint*>(CreateObject(RefOf(L"Point"), &IID_IPoint)));
    ASSERT_NE(m_Point.Get(), nullptr);
    SmartPtrIID<IPointEdit, &IID_IPointEdit> edit(m_Point.Get());
    ASSERT_NE(edit.Get(), nullptr);
    // These coordinates reappear as the target [1.5,-2,30] in the expected Move.
    edit->put_Coordinates(1.5, -2.0, 30.0);
  }
  void TearDown() override {
    m_Point.Release();
    MotionStepTest::TearDown();
  }

  // A step bound to the recording controller, named to run "Seam" of
  // "Weld" with wait time 100 and flags 17.
  SmartPtr<IUnknown> WeldingStep() {
    // Input 0 is bound to the recording controller, but the point input 1 is left empty.
    SmartPtr<IUnknown> step = NewBoundStep(&CMCRunProgram::_CreateInstance);
    SetStepText(step, L"ProgramName", L"Weld");
    SetStepText(step, L"RoutineName", L"Seam");
    SetStepLong(step, L"WaitTime", 100);
    SetStepLong(step, L"Auxilary Flags", 17);
    return step;
  }

  SmartPtr<IPoint> m_Point;
};

// Construction ---------------------------------------------------------------------------

TEST_F(RunProgramStepTest, DeclaresNamesTimesInputsAndNoSettings) {
  SmartPtr<IUnknown> step = NewStep(&CMCRunProgram::_CreateInstance);
  EXPECT_THAT(StepParameters(step), ElementsAre(StepParameter{L"ProgramName", L"s:Name", 6, L""},
                                                StepParameter{L"RoutineName", L"s:Name", 6, L""},
                                                StepParameter{L"WaitTime", L"i:0", 3, L""},
                                                StepParameter{L"Auxilary Flags", L"i:0", 0, L""}));
  // Input 0 takes the controller and input 1 the point, the indexes BindStepInput uses below.
  EXPECT_TRUE(HasInputs(step, {L"MotionControl", L"Point"}, {&IID_IMotionControl, &IID_IPoint}));
  EXPECT_FALSE(Answers(step, IID_IMotionSettingsBase));
  EXPECT_TRUE(Answers(step, IID_IReplicableObject));
}

// Runs --------------------------------------------------------------------------------------

TEST_F(RunProgramStepTest, MovesToThePointThenLoadsAndRuns) {
  SmartPtr<IUnknown> step = WeldingStep();
  ASSERT_EQ(BindStepInput(step, 1, m_Point), S_OK);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  // The move comes first, with mask 0xFFFF, the point's x, y and z and wait 1. The load follows,
  // then the routine with WaitTime 100 and flags 17.
  EXPECT_THAT(Controller()->CommandTexts(),
              ElementsAre("Move(0xFFFF,[1.5,-2,30],1)", "LoadProgram(\"Weld\")", "RunRoutine(\"Seam\",100,17)"));
}

TEST_F(RunProgramStepTest, WithoutAPointItOnlyRunsTheProgram) {
  // A variant holding 3, an object with no IPoint.
  SmartPtrAttach<IVariant> notAPoint(IVCreate(3));
  struct Case {
    const char* label;
    IUnknown* point;
  };
  const Case cases[] = {{"nothing bound", nullptr}, {"an object without IPoint", notAPoint.Get()}};
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = WeldingStep();
    if (c.point) {
      ASSERT_EQ(BindStepInput(step, 1, c.point), S_OK);
    }
    // Cleared after binding so only the run's commands are compared.
    Controller()->ClearCalls();
    EXPECT_EQ(TurnOnStep(step), S_OK) << c.label;
    EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("LoadProgram(\"Weld\")", "RunRoutine(\"Seam\",100,17)"))
        << c.label;
  }
}

TEST_F(RunProgramStepTest, APointWithoutAControllerDoesNothing) {
  SmartPtr<IUnknown> step = NewStep(&CMCRunProgram::_CreateInstance);
  ASSERT_EQ(BindStepInput(step, 1, m_Point), S_OK);
  EXPECT_EQ(TurnOnStep(step), E_INVALIDARG);

  // Bound to something that is no controller, it is the same.
  SmartPtrAttach<IVariant> notAController(IVCreate(1));
  // A variant at input 0 is not taken as a controller.
  ASSERT_EQ(BindStepInput(step, 0, notAController), S_OK);
  EXPECT_EQ(TurnOnStep(step), E_INVALIDARG);
  // None of the runs above sent any call to the recording controller.
  EXPECT_THAT(Controller()->CallTexts(), IsEmpty());
}

TEST_F(RunProgramStepTest, AControllerThatCannotRunProgramsStillMoves) {
  SmartPtrAttach<CMotionOnlyController> motionOnly(new CMotionOnlyController(Controller()));
  SmartPtr<IUnknown> step = NewStep(&CMCRunProgram::_CreateInstance);
  // The step's only controller is the wrapper, which forwards moves to the recording controller.
  ASSERT_EQ(BindStepInput(step, 0, static_cast<IMotionControl*>(motionOnly.Get())), S_OK);
  ASSERT_EQ(BindStepInput(step, 1, m_Point), S_OK);
  // The move goes through, then the step finds no program interface and returns E_NOINTERFACE
  // without sending LoadProgram.
  EXPECT_EQ(TurnOnStep(step), E_NOINTERFACE);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Move(0xFFFF,[1.5,-2,30],1)"));
  step.Release();
}

TEST_F(RunProgramStepTest, AFailedMoveToThePointDoesNotStopTheProgram) {
  SmartPtr<IUnknown> step = WeldingStep();
  ASSERT_EQ(BindStepInput(step, 1, m_Point), S_OK);
  Controller()->SetStatus("Move", E_FAIL);
  // The move's status fails and its result word is negative, yet the run goes on to load and run.
  Controller()->SetResultWord(-1);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  EXPECT_EQ(Controller()->CommandTexts().size(), 3u) << "a failed move does not stop the program";
}

TEST_F(RunProgramStepTest, AProgramOrRoutineTheControllerRefusesFailsTheRun) {
  // The exact failure code is expected back unchanged from the step.
  const LONG kDenied = static_cast<LONG>(0x80070005u);
  struct Case {
    const char* label;
    LONG loadStatus;
    LONG runStatus;
    LONG expected;
    Commands commands;
  };
  // A positive status 1 still counts as success, and the step returns S_OK, not 1. A failed load
  // stops before RunRoutine and passes its status on. A failed routine returns E_FAIL after both
  // commands were sent.
  const Case cases[] = {
      {"both accepted", S_OK, S_OK, S_OK, {"LoadProgram(\"Weld\")", "RunRoutine(\"Seam\",100,17)"}},
      {"a positive answer is a success", 1, 1, S_OK, {"LoadProgram(\"Weld\")", "RunRoutine(\"Seam\",100,17)"}},
      // The routine would be one of whatever program was loaded before.
      {"the program does not load", kDenied, S_OK, kDenied, {"LoadProgram(\"Weld\")"}},
      {"an unknown routine", S_OK, E_FAIL, E_FAIL, {"LoadProgram(\"Weld\")", "RunRoutine(\"Seam\",100,17)"}},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = WeldingStep();
    Controller()->ClearCalls();
    Controller()->SetStatus("LoadProgram", c.loadStatus);
    Controller()->SetStatus("RunRoutine", c.runStatus);
    EXPECT_EQ(TurnOnStep(step), c.expected) << c.label;
    EXPECT_EQ(Controller()->CommandTexts(), c.commands) << c.label;
  }
}

TEST_F(RunProgramStepTest, NamesThatAreNoTextLoadAnEmptyProgram) {
  SmartPtr<IUnknown> step = WeldingStep();
  SetStepText(step, L"ProgramName", L"");
  // RoutineName gets an integer instead of text, and it is sent as an empty name just like the
  // empty ProgramName.
  SetStepLong(step, L"RoutineName", 12);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("LoadProgram(\"\")", "RunRoutine(\"\",100,17)"));
}

// Bound parameters ----------------------------------------------------------------------------

TEST_F(RunProgramStepTest, BoundParametersAreReadThroughTheirBindingsAtRunTime) {
  SmartPtr<IUnknown> step = WeldingStep();

  // "WaitTime" from an object source: the value the source holds when the
  // step runs.
  SmartPtrAttach<IVariant> waitSource(IVCreate(250));
  // The binding refers to waitSource itself, so later changes to it show at the next run.
  SmartPtrAttach<IUnknown> waitBinding(NewBindingTo(waitSource));
  ASSERT_EQ(BindStepParameter(step, L"WaitTime", waitBinding), S_OK);

  // "Auxilary Flags" from a parameter of another step, through a moniker.
  SmartPtr<IUnknown> writer = NewStep(&CMCSCannerWriteStep::_CreateInstance);
  SmartPtrAttach<INamedCollection> context(NewContext(L"Writer", writer));
  // The moniker names a parameter of the step registered as "Writer"; it can only resolve once the
  // step is bound to that context.
  SmartPtrAttach<IUnknown> flagsBinding(NewMonikerBinding(L"Writer.ReadTimeout(ms)"));
  ASSERT_EQ(BindStepParameter(step, L"Auxilary Flags", flagsBinding), S_OK);

  // "ProgramName" from a host string.
  SmartPtrAttach<IString> programSource(ISCreate(L"Drill"));
  SmartPtrAttach<IUnknown> programBinding(NewBindingTo(programSource));
  ASSERT_EQ(BindStepParameter(step, L"ProgramName", programBinding), S_OK);

  // Binds the step to the context, so the moniker bindings can be resolved at run time.
  ASSERT_EQ(BindStepTo(step, context), S_OK);
  EXPECT_EQ(TurnOnStep(step), S_OK);

  // All three changes are made between the runs: the first run sent 250 and the writer's 5000, the
  // second sends 300 and 42, and the stored WaitTime of 1 is never used.
  waitSource->put_Long(300);
  SetStepLong(writer, L"ReadTimeout(ms)", 42);
  SetStepLong(step, L"WaitTime", 1);  // the stored value gives way to the binding
  EXPECT_EQ(TurnOnStep(step), S_OK);

  // RoutineName is unbound and stays "Seam" on both runs.
  EXPECT_THAT(Controller()->CommandTexts(),
              ElementsAre("LoadProgram(\"Drill\")", "RunRoutine(\"Seam\",250,5000)", "LoadProgram(\"Drill\")",
                          "RunRoutine(\"Seam\",300,42)"));
  step.Release();
}

TEST_F(RunProgramStepTest, TheControllerInputCanBeBoundByName) {
  SmartPtr<IUnknown> step = NewStep(&CMCRunProgram::_CreateInstance);
  SmartPtrAttach<IUnknown> moniker(NewMoniker(L"Robot"));
  ASSERT_NE(moniker.Get(), nullptr);
  ASSERT_EQ(BindStepInput(step, 0, moniker), S_OK);

  // The moniker alone does not yield a controller, so the run fails before any call is sent.
  EXPECT_EQ(TurnOnStep(step), E_INVALIDARG) << "an unresolved name is no controller";
  SmartPtrAttach<INamedCollection> context(NewContext(L"Robot", ControllerObject()));
  ASSERT_EQ(BindStepTo(step, context), S_OK);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  // Without WeldingStep the defaults are sent: both names "Name", wait 0 and flags 0. There is no
  // point bound, so no move.
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("LoadProgram(\"Name\")", "RunRoutine(\"Name\",0,0)"));
  step.Release();
  context.Release();
  moniker.Release();
}

}  // namespace
