// Every step against a host whose calls fail: the component collection and
// its descriptors (strings, variants, vectors, settings objects, ...), the
// folder and XML streams the step is saved to and loaded from, and the bound
// controller, carriage and scanner fail on the k-th call, for k = 1, 2, ...
// until the scenario (create, configure, bind, run, save, load) completes
// without a failure. For every k: nothing crashes, the test host gets back
// every reference it handed out and none twice, a failure the step could not
// absorb shows as a failure status, and the steps are usable afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "FailingHost.h"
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
#include "Streams.h"

namespace {

struct StepCase {
  const char* name;
  CREATEFUNCTION create;
};

const StepCase kSteps[] = {
    {"MCHomeStep", &CMCHomeStep::_CreateInstance},
    {"MCMoveStep", &CMCMoveStep::_CreateInstance},
    {"MCMoveOffsetStep", &CMCMoveOffsetStep::_CreateInstance},
    {"MCVerifyPos", &CMCVerifyPos::_CreateInstance},
    {"MCPosition", &CMCPosition::_CreateInstance},
    {"MCJog", &CMCJog::_CreateInstance},
    {"MCStop", &CMCStop::_CreateInstance},
    {"MCInitialize", &CMCInitialize::_CreateInstance},
    {"MCRunProgram", &CMCRunProgram::_CreateInstance},
    {"MCCarriageMapStep", &CMCCarriageMapStep::_CreateInstance},
    {"MCScannerRead", &CMCSCannerReadStep::_CreateInstance},
    {"MCScannerWrite", &CMCSCannerWriteStep::_CreateInstance},
};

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
  std::vector<StepParameter> folderLoaded, xmlLoaded;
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
    if (m_Controller) EXPECT_EQ(m_Controller->ReferenceCount(), 1);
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

  LONG Run(IUnknown* step) {
    LONG status = TurnOnStep(step);
    EXPECT_TRUE(WaitUntilStepIdle(step));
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

    failing_host::Arm(k);
    SmartPtr<IUnknown> step;
    outcome.create = c.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step));
    if (outcome.create >= 0) {
      outcome.configure = Configure(step);
      outcome.bind = Bind(step);
      outcome.run = Run(step);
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
    failing_host::Disarm();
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
        failing_host::Resume();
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
        failing_host::Disarm();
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
    std::string where = std::string(c.name) + " " + what + " after a failing " + failing_host::FailedOperation() +
                        " (call " + std::to_string(failing_host::Calls()) + ")";
    // A step made while the host could not create its inputs object has no
    // inputs (it answers no IInputParameters); its runs then fail.
    SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(step);
    if (!inputs) {
      // It has no inputs (the host had no "InputParameters" for it): binding
      // says so.
      EXPECT_LT(Bind(step), 0) << where;
    } else {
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
  const StepCase& c = GetParam();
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
  const long calls = failing_host::Calls();
  ASSERT_GT(calls, 0);

  // Every k when FAILING_HOST_EVERY_CALL is set; else about 40 of them,
  // spread over the scenario, the first and last included.
  long stride = getenv("FAILING_HOST_EVERY_CALL") ? 1 : std::max(1L, calls / 40);
  for (long k = 1;; k += (k < calls ? stride : 1)) {
    Outcome outcome = Scenario(c, k);
    bool fired = failing_host::Fired();
    std::string failed = failing_host::FailedOperation();
    std::vector<std::string> live = failing_host::TakeLiveReferences();
    LONG deviceReferences = m_Device->AddRef() - 1;
    m_Device->Release();
    EXPECT_EQ(deviceReferences, 1) << c.name << " k=" << k << " (" << failed << "): the device is still held";
    EXPECT_TRUE(live.empty()) << c.name << " k=" << k << " (" << failed << "): " << live.size()
                              << " objects held or over-released, first: " << live.front();
    if (!fired) break;
    if (!outcome.Failed()) {
      // The failure was absorbed: what the step did and saved is what it
      // does without failure.
      EXPECT_EQ(outcome.folderLoaded, m_Reference.folderLoaded) << c.name << " k=" << k << " (" << failed << ")";
      EXPECT_EQ(outcome.xmlLoaded, m_Reference.xmlLoaded) << c.name << " k=" << k << " (" << failed << ")";
      EXPECT_EQ(outcome.controllerCalls, m_Reference.controllerCalls)
          << c.name << " k=" << k << " (" << failed << ") reported " << outcome.Describe();
    }
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingHostTest, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

}  // namespace
