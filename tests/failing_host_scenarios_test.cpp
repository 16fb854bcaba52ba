// Every step against a host whose calls fail: the component collection and
// its descriptors (strings, variants, vectors, settings objects, ...), the
// folder and XML streams the step is saved to and loaded from, and the bound
// controller, carriage and scanner fail on the k-th call, for k = 1, 2, ...
// until the scenario completes without a failure. The scenario, for each of
// the twelve steps: create, configure (get and put of every parameter), bind
// every input, run (for the Move steps, the run's result through
// IStepResult), save (folder stream, and XML through Params_SaveXML) and
// load both into new steps. The test host (tests/support/FailingHost.*)
// holds guard references on every object it hands out and counts, at the
// end, what the code under test still holds.
//
// For every k: nothing crashes; no object is left held or released too
// often; the device is given back; the outcome either reports the failure
// (a failure status of some stage, or the step's own failure output:
// "mcBad" of the Move offset step, "mcNotReady" of the Verify position
// step, "MachineError" of the Initialize step) or is the very outcome of
// the scenario without failure (parameters after the run, both loaded
// copies, the calls the controller received; a device that does not answer
// an interface is taken for one without it); and the steps, once the host
// stops failing, bind, run and save as a new one does.
//
// The second half runs the same scenario against the real MotionSteps.so,
// loaded as a host loads it, whose k-th allocation fails (operator new is
// replaced in this program: tests/allocation/ModuleAllocationFailure.*),
// while the host fails nothing: no exception may leave the module, and the
// same outcomes are expected.
//
// Focused tests beside them: a failing controller call fails the run (the
// carriage's: carriage_scanner_steps_test); every host object a run asks for failing in turn fails the run or
// leaves it as a run without failure ends.
//
// Every k is tried (about 45 s under AddressSanitizer for all of it); under
// ThreadSanitizer and qemu-arm about 40 of them per step (see EveryK);
// FAILING_HOST_EVERY_CALL=1 tries every k there too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FailingHost.h"
#include "ModuleAllocationFailure.h"
#include "HostComponents.h"
#include "HostFixture.h"
#include "HostStreams.h"
#include "Inputs.h"
#include "ModuleEntry.h"
#include "MotionStepHarness.h"
#include "RecordingCarriage.h"
#include "RecordingController.h"
#include "RecordingScanner.h"
#include "SmartPtr.h"
#include "StepClasses.h"
#include "StepInputs.h"
#include "TextOf.h"
#include "UserInterface.h"
#include "Streams.h"

namespace {

struct StepCase {
  const char* name;
  CREATEFUNCTION create;
  // The output through which a run reports a failure of its own ("" when
  // the run's status does).
  const wchar_t* failureOutput;
};

const StepCase kSteps[] = {
    {"MCHomeStep", &CMCHomeStep::_CreateInstance, L""},
    {"MCMoveStep", &CMCMoveStep::_CreateInstance, L""},
    {"MCMoveOffsetStep", &CMCMoveOffsetStep::_CreateInstance, L"mcBad"},
    {"MCVerifyPos", &CMCVerifyPos::_CreateInstance, L"mcNotReady"},
    {"MCPosition", &CMCPosition::_CreateInstance, L""},
    {"MCJog", &CMCJog::_CreateInstance, L""},
    {"MCStop", &CMCStop::_CreateInstance, L""},
    {"MCInitialize", &CMCInitialize::_CreateInstance, L"MachineError"},
    {"MCRunProgram", &CMCRunProgram::_CreateInstance, L""},
    {"MCCarriageMapStep", &CMCCarriageMapStep::_CreateInstance, L""},
    {"MCScannerRead", &CMCSCannerReadStep::_CreateInstance, L""},
    {"MCScannerWrite", &CMCSCannerWriteStep::_CreateInstance, L""},
};

// Every k is tried, except under ThreadSanitizer and under the emulator,
// where one scenario takes a hundred times longer: there about kSampledK
// of them, spread over the scenario, the first and last included (every k
// again with FAILING_HOST_EVERY_CALL=1).
const long kSampledK = 40;
bool EveryK() {
#if defined(__SANITIZE_THREAD__) || defined(MOTIONSTEPS_TESTS_UNDER_EMULATOR)
  return getenv("FAILING_HOST_EVERY_CALL") != nullptr;
#else
  return true;
#endif
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

IStreamFile* OpenFile(const wchar_t* component, const std::string& path, LONG mode) {
  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(component), &IID_IStreamFile)));
  if (!file || file->Open(Wide(path).c_str(), mode) < 0) return nullptr;
  return file.Detach();
}

// The first failure of a list of statuses, or the last success.
LONG FirstFailure(std::initializer_list<LONG> statuses) {
  LONG result = S_OK;
  for (LONG status : statuses) {
    if (status < 0) return status;
    result = status;
  }
  return result;
}

struct Outcome {
  LONG create = E_FAIL, configure = E_FAIL, bind = E_FAIL, run = E_FAIL, save = E_FAIL, load = E_FAIL;
  std::vector<StepParameter> afterRun, folderLoaded, xmlLoaded;
  std::vector<std::string> controllerCalls;
  bool Failed() const { return FirstFailure({create, configure, bind, run, save, load}) < 0; }
  std::string Describe() const {
    char text[160];
    snprintf(text, sizeof text, "create 0x%X configure 0x%X bind 0x%X run 0x%X save 0x%X load 0x%X",
             (unsigned)create, (unsigned)configure, (unsigned)bind, (unsigned)run, (unsigned)save,
             (unsigned)load);
    return text;
  }
};

class FailingHostTest : public HostFixture, public ::testing::WithParamInterface<StepCase> {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure()) return;
    m_Failing = failing_host::NewFailingCollection(m_Collection);
    InitializeModule(nullptr, m_Failing);
    m_Controller = CRecordingController::Create();
    m_Carriage = CRecordingCarriage::Create();
    m_Scanner = CRecordingScanner::Create();
    m_Payload = static_cast<IMotionControl*>(CRecordingController::Create());
    m_Device = failing_host::NewFailingDevice(static_cast<IMotionControl*>(m_Controller),
                                              static_cast<ICarriage*>(m_Carriage),
                                              static_cast<IMCScanner*>(m_Scanner));
  }
  void TearDown() override {
    if (m_Device) m_Device->Release();
    if (m_Payload) m_Payload->Release();
    WaitForController();
    if (m_Controller) {
      EXPECT_EQ(m_Controller->ReferenceCount(), 1);
    }
    if (m_Controller) m_Controller->Release();
    if (m_Carriage) m_Carriage->Release();
    if (m_Scanner) m_Scanner->Release();
    InitializeModule(nullptr, m_Collection);
    if (m_Failing) m_Failing->Release();
    HostFixture::TearDown();
  }

  // A worker drops its step (and the bound device) a moment after the step
  // reports idle.
  void WaitForController() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_Controller && m_Controller->ReferenceCount() != 1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Waits until a worker has dropped its reference to step (ours is left).
  static void WaitUntilOnlyOurs(IUnknown* step) {
    if (!step) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      LONG count = step->AddRef();
      step->Release();
      if (count <= 2 || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  LONG Configure(IUnknown* step) {
    SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
    if (!parameters) return E_NOINTERFACE;
    LONG count = 0;
    LONG status = parameters->get_Count(&count);
    for (LONG i = 0; status >= 0 && i < count; ++i) {
      SmartPtrAttach<IVariant> value;
      status = parameters->get_ItemVariant(i, &value);
      if (status >= 0) status = parameters->put_Item(i, value);
    }
    return status;
  }

  LONG Bind(IUnknown* step) {
    LONG status = S_OK;
    // Input 0 is the device; any other input (an object to write, a point)
    // an object of its own, which a recording scanner may keep.
    for (size_t i = 0; status >= 0 && i < m_Inputs; ++i)
      status = BindStepInput(step, static_cast<LONG>(i), i == 0 ? m_Device : m_Payload);
    return status;
  }

  // The run's status: TurnOn's, or for a step whose work runs on a worker
  // thread the status of the run once it has ended (IStepResult).
  LONG Run(IUnknown* step) {
    LONG status = TurnOnStep(step);
    EXPECT_TRUE(WaitUntilStepIdle(step));
    SmartPtrIID<IStepResult, &IID_IStepResult> result(step);
    if (status >= 0 && result) {
      LONG ended = S_OK;
      EXPECT_EQ(result->get_LastResult(&ended), S_OK);
      status = ended;
    }
    return status;
  }

  // The whole scenario with the k-th host call failing (k = 0: none).
  Outcome Scenario(const StepCase& c, long k) {
    Outcome outcome;
    std::string folderPath = TestFilePath(std::string(c.name) + ".folder");
    std::string xmlPath = TestFilePath(std::string(c.name) + ".xml");
    SmartPtrAttach<IStreamFile> folderFile(OpenFile(L"FolderStreamFile", folderPath, STREAMFILE_WRITE));
    SmartPtrAttach<IStreamFile> xmlFile(OpenFile(L"XMLStreamFile", xmlPath, STREAMFILE_WRITE));
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(folderFile.Get());
    SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(xmlFile.Get());
    SmartPtrAttach<IString> parametersName(ISCreate(L"Parameters"));
    EXPECT_TRUE(folder.Get() && xml.Get() && parametersName.Get());
    if (!folder || !xml || !parametersName) return outcome;
    SmartPtrAttach<IFolderStream> failingFolder(failing_host::NewFailingFolderStream(folder));
    m_Controller->ClearCalls();

    ArmFailure(k);
    SmartPtr<IUnknown> step;
    outcome.create = c.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step));
    if (outcome.create >= 0) {
      outcome.configure = Configure(step);
      outcome.bind = Bind(step);
      outcome.run = Run(step);
      StopFailing();
      outcome.afterRun = StepParameters(step);
      ResumeFailing();
      SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(step.Get());
      SmartPtrIID<IParameters, &IID_IParameters> parameters(step.Get());
      LONG folderSave = persist->Save(failingFolder, 0);
      LONG xmlSave = xml->BeginElement(parametersName, 0, 0);
      if (xmlSave >= 0) {
        SmartPtrAttach<IXMLStream> failingXML(failing_host::NewFailingXMLStream(xml));
        xmlSave = parameters->Params_SaveXML(failingXML, PERSIST_COMPACT);
      }
      if (xmlSave >= 0) xmlSave = xml->EndElement();
      outcome.save = FirstFailure({folderSave, xmlSave});
    }
    StopFailing();
    for (const RecordedCall& call : m_Controller->Calls()) outcome.controllerCalls.push_back(call.operation);

    if (outcome.save >= 0) {
      LONG status = FirstFailure({folderFile->Commit(), xmlFile->Commit()});
      EXPECT_GE(status, 0);
      SmartPtrAttach<IStreamFile> folderIn(OpenFile(L"FolderStreamFile", folderPath, STREAMFILE_READ));
      SmartPtrAttach<IStreamFile> xmlIn(OpenFile(L"XMLStreamFile", xmlPath, STREAMFILE_READ));
      SmartPtrIID<IFolderStream, &IID_IFolderStream> folderRead(folderIn.Get());
      SmartPtrIID<IXMLStream, &IID_IXMLStream> xmlRead(xmlIn.Get());
      SmartPtrAttach<IXMLStream> element;
      if (xmlRead) xmlRead->OpenElement(RefOf(L"Parameters"), nullptr, &element, 0);
      EXPECT_TRUE(folderRead.Get() && element.Get());
      if (folderRead && element) {
        SmartPtrAttach<IFolderStream> failingRead(failing_host::NewFailingFolderStream(folderRead));
        SmartPtrAttach<IXMLStream> failingElement(failing_host::NewFailingXMLStream(element));
        SmartPtr<IUnknown> fromFolder, fromXML;
        ResumeFailing();
        LONG status = c.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&fromFolder));
        if (status >= 0) {
          SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(fromFolder.Get());
          status = persist->Load(failingRead, 0);
        }
        if (status >= 0) status = c.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&fromXML));
        if (status >= 0) {
          SmartPtrIID<IParameters, &IID_IParameters> parameters(fromXML.Get());
          status = parameters->Params_LoadXML(failingElement, 0, 0);
        }
        StopFailing();
        outcome.load = status;
        if (fromFolder) outcome.folderLoaded = StepParameters(fromFolder);
        if (fromXML) outcome.xmlLoaded = StepParameters(fromXML);
        ExpectUsable(c, fromFolder, "loaded from a folder stream");
        ExpectUsable(c, fromXML, "loaded from XML");
        WaitUntilOnlyOurs(fromFolder);
        WaitUntilOnlyOurs(fromXML);
      }
    }
    ExpectUsable(c, step, "configured");
    WaitUntilOnlyOurs(step);
    step = nullptr;
    return outcome;
  }

  // A step that went through failures binds, runs and saves as a new one
  // does once the host stops failing.
  void ExpectUsable(const StepCase& c, IUnknown* step, const char* what) {
    if (!step || !m_HaveReference) return;
    std::string where = std::string(c.name) + " " + what + " after a failing " + FailedOperation() + " (" +
                        std::to_string(Counted()) + ")";
    // The failing host has the inputs component: a step made while it
    // failed has its inputs object (a host failing to make it fails the
    // step's creation).
    SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(step);
    EXPECT_NE(inputs.Get(), nullptr) << where;
    if (inputs) {
      EXPECT_GE(Bind(step), 0) << where;
      EXPECT_EQ(Run(step), m_Reference.run) << where;
    }
    SmartPtrAttach<IStreamFile> file(OpenFile(L"FolderStreamFile", TestFilePath(std::string(c.name) + ".again"),
                                              STREAMFILE_WRITE));
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file.Get());
    SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(step);
    ASSERT_TRUE(folder.Get() && persist.Get());
    EXPECT_GE(persist->Save(folder, 0), 0) << where;
  }

  // "" when the outcome of a scenario with a failing call reports the
  // failure (a failure status, or the step's failure output set by the run)
  // or, when the failure was absorbed, matches the scenario without failure
  // in everything the step did and saved; else what differs.
  std::string Unreported(const StepCase& c, const Outcome& outcome) {
    if (outcome.Failed()) return "";
    if (*c.failureOutput) {
      for (const StepParameter& p : outcome.afterRun)
        if (p.name == c.failureOutput && p.value != L"i:0") return "";
    }
    auto firstDifference = [](const std::vector<StepParameter>& got, const std::vector<StepParameter>& want) {
      if (got.size() != want.size()) return std::string("parameter count ") + std::to_string(got.size());
      for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        std::ostringstream text;
        PrintTo(got[i], &text);
        text << " instead of ";
        PrintTo(want[i], &text);
        return text.str();
      }
      return std::string();
    };
    std::string difference = firstDifference(outcome.afterRun, m_Reference.afterRun);
    if (!difference.empty()) return "after the run " + difference;
    difference = firstDifference(outcome.folderLoaded, m_Reference.folderLoaded);
    if (!difference.empty()) return "loaded from the folder stream " + difference;
    difference = firstDifference(outcome.xmlLoaded, m_Reference.xmlLoaded);
    if (!difference.empty()) return "loaded from XML " + difference;
    // A device that does not answer an interface is one without it: a step
    // that can do without (the controller-level calls of the Initialize
    // step, the program of the Run program step) leaves those calls out.
    if (outcome.controllerCalls != m_Reference.controllerCalls &&
        FailedOperation() != "Device::QueryInterface") {
      std::string calls;
      for (const std::string& call : outcome.controllerCalls) calls += call + " ";
      return "device calls " + calls;
    }
    return "";
  }

  // The scenario with the k-th failure, for k = 1, 2, ... until one runs
  // through without it (see the top of this file).
  void EveryFailure(const StepCase& c) {
    {
      SmartPtr<IUnknown> step;
      ASSERT_GE(c.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step)), 0);
      m_Inputs = DeclaredStepInputs(step).size();
    }
    // The reference: nothing fails (this also fills the module's caches).
    Scenario(c, 0);
    m_Reference = Scenario(c, 0);
    m_HaveReference = true;
    ASSERT_FALSE(m_Reference.Failed()) << m_Reference.Describe();
    EXPECT_TRUE(failing_host::TakeLiveReferences().empty());
    const long counted = Counted();
    ASSERT_GT(counted, 0);

    long stride = EveryK() ? 1 : std::max(1L, counted / kSampledK);
    std::vector<std::string> wrong;
    for (long k = 1;; k += (k < counted ? stride : 1)) {
      Outcome outcome = Scenario(c, k);
      bool fired = FailureFired();
      std::string where = std::string(c.name) + " k=" + std::to_string(k) + " (" + FailedOperation() + ")";
      std::vector<std::string> live = failing_host::TakeLiveReferences();
      LONG deviceReferences = m_Device->AddRef() - 1;
      m_Device->Release();
      EXPECT_EQ(deviceReferences, 1) << where << ": the device is still held";
      EXPECT_TRUE(live.empty()) << where << ": " << live.size() << " objects held or over-released, first: "
                                << live.front();
      if (!fired) break;
      std::string unreported = Unreported(c, outcome);
      if (!unreported.empty()) wrong.push_back(where + ": " + unreported + "; " + outcome.Describe());
      if (HasFatalFailure()) break;
    }
    std::string list;
    for (size_t i = 0; i < wrong.size() && i < 40; ++i) list += "\n  " + wrong[i];
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " failures reported as success:" << list;
  }

  // What fails: the k-th host call (collection, descriptors, streams,
  // device), or, with m_FailAllocations, the k-th allocation of the loaded
  // MotionSteps.so (the host then fails nothing but still tracks the
  // objects it hands out).
  void ArmFailure(long k) {
    if (m_FailAllocations) {
      failing_host::Arm(0);
      module_allocation::Arm(k);
    } else {
      failing_host::Arm(k);
    }
  }
  void StopFailing() {
    failing_host::Disarm();
    module_allocation::Disarm();
  }
  void ResumeFailing() {
    failing_host::Resume();
    if (m_FailAllocations) module_allocation::Resume();
  }
  bool FailureFired() { return m_FailAllocations ? module_allocation::Fired() : failing_host::Fired(); }
  long Counted() { return m_FailAllocations ? module_allocation::Allocations() : failing_host::Calls(); }
  std::string FailedOperation() {
    if (!m_FailAllocations) return failing_host::FailedOperation();
    return module_allocation::Fired() ? "allocation" : "";
  }

  bool m_FailAllocations = false;

  IComponentCollection* m_Failing = nullptr;
  CRecordingController* m_Controller = nullptr;
  CRecordingCarriage* m_Carriage = nullptr;
  CRecordingScanner* m_Scanner = nullptr;
  IUnknown* m_Device = nullptr;
  IUnknown* m_Payload = nullptr;
  size_t m_Inputs = 0;
  Outcome m_Reference;
  bool m_HaveReference = false;
};

TEST_P(FailingHostTest, EveryFailingCallGivesAFailureOrTheSameResultAndLeavesNothingBehind) {
  EveryFailure(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingHostTest, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// --- Focused: a run whose controller call fails -----------------------------

// A step whose controller call fails ends its run with a failure (for the
// Move steps, the run's result through IStepResult), and sends nothing that
// depended on the failed answer.
struct ControllerFailureCase {
  const char* name;
  CREATEFUNCTION create;
  const char* failing;          // the controller operation that fails
  const wchar_t* setting;       // a parameter set before the run ("" none)
  LONG value;                   // its value
  const char* notSent;          // a command that must not follow ("" none)
};

class ControllerFailureTest : public MotionStepTest, public ::testing::WithParamInterface<ControllerFailureCase> {};

TEST_P(ControllerFailureTest, FailsTheRun) {
  const ControllerFailureCase& c = GetParam();
  SmartPtr<IUnknown> step = NewBoundStep(c.create);
  ASSERT_NE(step.Get(), nullptr);
  if (*c.setting) SetStepLong(step, c.setting, c.value);
  Controller()->SetAxisStatus(1, 1);  // enabled, not homed: InitAndHome homes it
  std::vector<StepParameter> before = StepParameters(step);
  // A failing get_Position still hands out a vector, which is not to be
  // read.
  if (std::string(c.failing) == "get_Position") {
    Controller()->SetPositionAnswer(true, E_UNEXPECTED);
  } else {
    Controller()->SetStatus(c.failing, E_UNEXPECTED);
  }
  Controller()->ClearCalls();
  LONG status = TurnOnStep(step);
  ASSERT_TRUE(WaitUntilStepIdle(step));
  SmartPtrIID<IStepResult, &IID_IStepResult> result(step.Get());
  if (status >= 0 && result) {
    ASSERT_EQ(result->get_LastResult(&status), S_OK);
  }
  EXPECT_LT(status, 0) << c.name << " with a failing " << c.failing;
  for (const RecordedCall& call : Controller()->Calls())
    EXPECT_NE(call.operation, c.notSent) << c.name << " with a failing " << c.failing;
  // The outputs show no result of a run that failed (Move offset's "mcBad"
  // says it failed).
  std::vector<StepParameter> after = StepParameters(step);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i].name == L"mcBad") {
      EXPECT_EQ(after[i].value, L"i:1");
    } else {
      EXPECT_EQ(after[i], before[i]) << c.name << " with a failing " << c.failing;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ControllerFailureTest,
    ::testing::Values(
        ControllerFailureCase{"Position", &CMCPosition::_CreateInstance, "get_AxisCount", L"", 0, ""},
        ControllerFailureCase{"PositionRead", &CMCPosition::_CreateInstance, "get_Position", L"", 0, ""},
        ControllerFailureCase{"VerifyPosRead", &CMCVerifyPos::_CreateInstance, "get_Position", L"", 0, ""},
        ControllerFailureCase{"MoveArrival", &CMCMoveStep::_CreateInstance, "get_Position", L"PositionTolerance", 1,
                              ""},
        ControllerFailureCase{"MoveOffsetFrom", &CMCMoveOffsetStep::_CreateInstance, "get_Position", L"", 0,
                              "Move"},
        ControllerFailureCase{"VerifyPos", &CMCVerifyPos::_CreateInstance, "get_AxisCount", L"", 0, ""},
        ControllerFailureCase{"VerifyPosStatus", &CMCVerifyPos::_CreateInstance, "get_AxisStatus", L"", 0, ""},
        ControllerFailureCase{"Jog", &CMCJog::_CreateInstance, "get_AxisCount", L"", 0, "Jog"},
        ControllerFailureCase{"Move", &CMCMoveStep::_CreateInstance, "get_AxisCount", L"", 0, "Move"},
        ControllerFailureCase{"MoveOffset", &CMCMoveOffsetStep::_CreateInstance, "get_AxisCount", L"", 0, "Move"},
        ControllerFailureCase{"InitCount", &CMCInitialize::_CreateInstance, "get_AxisCount", L"RunMethod", 1,
                              "EnableAxis"},
        ControllerFailureCase{"InitInitialize", &CMCInitialize::_CreateInstance, "Initialize", L"RunMethod", 0, ""},
        ControllerFailureCase{"InitEnable", &CMCInitialize::_CreateInstance, "EnableAxis", L"RunMethod", 1, ""},
        ControllerFailureCase{"InitAxisStatus", &CMCInitialize::_CreateInstance, "get_AxisStatus", L"RunMethod", 1,
                              "Home"},
        ControllerFailureCase{"InitHome", &CMCInitialize::_CreateInstance, "Home", L"RunMethod", 1, ""},
        ControllerFailureCase{"InitDisable", &CMCInitialize::_CreateInstance, "EnableAxis", L"RunMethod", 3, ""},
        ControllerFailureCase{"InitShutdown", &CMCInitialize::_CreateInstance, "Shutdown", L"RunMethod", 4, ""},
        ControllerFailureCase{"InitReset", &CMCInitialize::_CreateInstance, "Reset", L"RunMethod", 5, ""},
        ControllerFailureCase{"InitState", &CMCInitialize::_CreateInstance, "get_State", L"RunMethod", 6, ""},
        ControllerFailureCase{"InitStatusWord", &CMCInitialize::_CreateInstance, "get_AxisStatus", L"RunMethod", 6,
                              ""}),
    [](const ::testing::TestParamInfo<ControllerFailureCase>& info) { return std::string(info.param.name); });

// Teaching ("Train", action 101) from a controller whose get_Position fails
// while still handing out a vector: the action reports the failure and no
// position is stored.
struct TaughtFailureCase {
  const char* name;
  CREATEFUNCTION create;
};

class TrainReadFailureTest : public MotionStepTest, public ::testing::WithParamInterface<TaughtFailureCase> {};

TEST_P(TrainReadFailureTest, ReportsTheControllersFailureAndStoresNothing) {
  SmartPtr<IUnknown> step = NewBoundStep(GetParam().create);
  ASSERT_NE(step.Get(), nullptr);
  Controller()->SetPositions({1.5, 2.5, 3.5, 4.5});
  std::vector<StepParameter> before = StepParameters(step);
  Controller()->SetPositionAnswer(true, E_UNEXPECTED);
  SmartPtrIID<IUIVerbCollectionSpecify, &IID_IUIVerbCollectionSpecify> verbs(step.Get());
  ASSERT_NE(verbs.Get(), nullptr);
  EXPECT_EQ(verbs->DoAction(101, nullptr), E_UNEXPECTED) << GetParam().name;
  EXPECT_EQ(StepParameters(step), before) << GetParam().name;
  Controller()->SetPositionAnswer(true, S_OK);
  EXPECT_EQ(verbs->DoAction(101, nullptr), S_OK) << GetParam().name;
  EXPECT_NE(StepParameters(step), before) << GetParam().name << ": a good teach stores the positions";
}

INSTANTIATE_TEST_SUITE_P(TaughtSteps, TrainReadFailureTest,
                         ::testing::Values(TaughtFailureCase{"Move", &CMCMoveStep::_CreateInstance},
                                           TaughtFailureCase{"MoveOffset", &CMCMoveOffsetStep::_CreateInstance},
                                           TaughtFailureCase{"VerifyPos", &CMCVerifyPos::_CreateInstance}),
                         [](const ::testing::TestParamInfo<TaughtFailureCase>& info) { return info.param.name; });

// --- Focused: a run whose host cannot make an output's value ----------------

// Every host object a run asks for (its output values, its vectors) failing
// in turn: the run fails, or, where it could do without, ends exactly as a
// run without failure does.
class RunWithFailingCollectionTest : public FailingHostTest {};

TEST_P(RunWithFailingCollectionTest, FailsOrEndsAsWithoutFailure) {
  const StepCase& c = GetParam();
  IUnknown* device = static_cast<IMotionControl*>(m_Controller);
  if (std::string(c.name) == "MCCarriageMapStep") device = static_cast<ICarriage*>(m_Carriage);
  if (std::string(c.name).rfind("MCScanner", 0) == 0) device = static_cast<IMCScanner*>(m_Scanner);
  // A new step bound directly to the device, made while nothing fails.
  auto newStep = [&]() {
    SmartPtr<IUnknown> step;
    EXPECT_GE(c.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step)), 0);
    if (step) {
      EXPECT_GE(BindStepInput(step, 0, device), 0);
    }
    if (step && std::string(c.name) == "MCCarriageMapStep") SetStepLong(step, L"NbAxis", 3);
    return step;
  };
  LONG reference;
  std::vector<StepParameter> referenceParameters;
  {
    SmartPtr<IUnknown> step = newStep();
    ASSERT_NE(step.Get(), nullptr);
    reference = Run(step);
    ASSERT_GE(reference, 0);
    referenceParameters = StepParameters(step);
    WaitUntilOnlyOurs(step);
  }
  for (long k = 1;; ++k) {
    SmartPtr<IUnknown> step = newStep();
    ASSERT_NE(step.Get(), nullptr);
    failing_host::Arm(k);
    LONG status = Run(step);
    failing_host::Disarm();
    std::string where = std::string(c.name) + " k=" + std::to_string(k) + " (" + failing_host::FailedOperation() + ")";
    bool fired = failing_host::Fired();
    if (fired && status >= 0) {
      EXPECT_EQ(status, reference) << where;
      EXPECT_EQ(StepParameters(step), referenceParameters) << where;
    }
    WaitUntilOnlyOurs(step);
    step = nullptr;
    std::vector<std::string> live = failing_host::TakeLiveReferences();
    EXPECT_TRUE(live.empty()) << where << ": " << live.front();
    if (!fired || HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, RunWithFailingCollectionTest, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// --- The module's allocations failing --------------------------------------

// The same scenario with the real MotionSteps.so, loaded as a host loads it
// and handed the failing collection, whose k-th allocation fails (operator
// new throws std::bad_alloc, or returns null in its nothrow form) while the
// host fails nothing. No exception may leave a module interface into the
// host: every k gives a failure status (E_OUTOFMEMORY where the module saw
// the allocation fail) or the very outcome of the scenario without failure,
// leaves nothing held, and the step is usable afterwards.
class ModuleAllocationTest : public FailingHostTest {
 protected:
  void SetUp() override {
    FailingHostTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(LoadComponentModule("MotionSteps", &m_Module, &error)) << error;
    ASSERT_NE(m_Module.initializeModule, nullptr);
    m_Module.initializeModule(nullptr, m_Failing);
    ASSERT_TRUE(module_allocation::WatchModule("MotionSteps.so"));
    m_FailAllocations = true;
  }
  void TearDown() override {
    if (m_Module.initializeModule) m_Module.initializeModule(nullptr, nullptr);
    FailingHostTest::TearDown();
  }
  LoadedComponentModule m_Module;
};

TEST_P(ModuleAllocationTest, EveryFailingAllocationGivesAFailureOrTheSameResultAndLeavesNothingBehind) {
  StepCase c = GetParam();
  std::string name(c.name);
  c.create = ComponentCreateFunction(m_Module, std::wstring(name.begin(), name.end()).c_str());
  ASSERT_NE(c.create, nullptr) << name;
  EveryFailure(c);
}

INSTANTIATE_TEST_SUITE_P(Steps, ModuleAllocationTest, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

}  // namespace
