/*
 * Drives a motion step through host interfaces. Each helper queries the step for one interface
 * (parameters, inputs, settings, IStep or IDataPersist), does one operation and returns the host
 * status or a fallback value. The persistence helpers open a host stream-file component, write or
 * read through it, and commit only after every write has succeeded. MotionStepTest builds on
 * HostFixture: SetUp records how many recording controllers are alive and creates one, and
 * TearDown waits for the step's worker to let go of it before checking both.
 */
#include "MotionStepHarness.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <thread>

#include "HostComponents.h"
#include "HostMotion.h"
#include "HostStreams.h"
#include "Inputs.h"
#include "ModuleEntry.h"
#include "RefusingCollection.h"
#include "MotionInterfaces.h"
#include "Streams.h"
#include "TextOf.h"

namespace {

// Each byte becomes one wchar_t with the same value, so only ASCII paths convert unchanged; e.g.
// "a/b.xml" becomes L"a/b.xml".
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A host stream component opened on path, as IStreamFile, or null.
IStreamFile* OpenStreamFile(const wchar_t* component, const std::string& path, LONG mode) {
  // The created object is adopted without an extra reference, so each early return drops it and
  // Detach hands the one reference to the caller.
  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(component), &IID_IStreamFile)));
  if (!file) return nullptr;
  if (file->Open(Wide(path).c_str(), mode) < 0) return nullptr;
  return file.Detach();
}

// Numbers are checked before strings and objects, so a variant is described by the first kind it
// reports; reals use %.15g, so 2.5 prints as "d:2.5".
std::wstring DescribeValue(IVariant* value) {
  if (!value) return L"<null>";
  LONG kind = value->IsNumber();
  if (kind == VARIANT_INTEGER) return L"i:" + std::to_wstring(value->get_Long());
  if (kind == VARIANT_REAL) {
    wchar_t text[64];
    swprintf(text, 64, L"d:%.15g", value->get_Double());
    return text;
  }
  if (value->IsString()) {
    IString* text = nullptr;
    value->get_String(&text);
    return L"s:" + TakeText(text);
  }
  if (value->IsObject()) return L"object";
  return L"empty";
}

// Returns the queried reference, or null for a null step or one without IParameters; callers
// attach it so it is released exactly once.
IParameters* ParametersOf(IUnknown* step) {
  IParameters* parameters = nullptr;
  if (step) step->QueryInterface(IID_IParameters, reinterpret_cast<void**>(&parameters));
  return parameters;
}

}  // namespace

IUnknown* NewStepObject(CREATEFUNCTION create) {
  IUnknown* step = nullptr;
  // A failed creation returns null whatever create left in step.
  if (create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step)) < 0) return nullptr;
  return step;
}

LONG BindStepInput(IUnknown* step, LONG index, IUnknown* source) {
  // Each stage stops at its own failure: a step without input parameters, or an item without
  // IInputParameter, gives E_NOINTERFACE, and a failing get_Item passes its status through.
  SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(step);
  if (!inputs) return E_NOINTERFACE;
  SmartPtrAttach<IUnknown> item;
  LONG status = inputs->get_Item(index, &item);
  if (status < 0) return status;
  SmartPtrIID<IInputParameter, &IID_IInputParameter> binding(item.Get());
  if (!binding) return E_NOINTERFACE;
  return binding->put_Source(source);
}

LONG SetStepAxisMask(IUnknown* step, SHORT mask) {
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step);
  // The edit interface is queried from the settings object, not from the step, so a step without
  // settings gives a null edit and E_NOINTERFACE.
  SmartPtrIID<IMotionSettingsEdit, &IID_IMotionSettingsEdit> edit(settings.Get());
  if (!edit) return E_NOINTERFACE;
  return edit->put_AxisMask(mask);
}

SHORT StepAxisMask(IUnknown* step) {
  // 0x1234 stays as the sentinel when there is no settings object or get_AxisMask does not write
  // mask.
  SHORT mask = 0x1234;
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step);
  if (settings) settings->get_AxisMask(&mask);
  return mask;
}

LONG StepParameterIndex(IUnknown* step, const wchar_t* name) {
  SmartPtrAttach<IParameters> parameters(ParametersOf(step));
  SmartPtrAttach<IString> key(ISCreate(name));
  LONG index = -1;
  // A missing parameter collection and a failing lookup both give -1, so callers cannot tell them
  // apart.
  if (!parameters || parameters->get_Index(key, &index) < 0) return -1;
  return index;
}

double StepDouble(IUnknown* step, const wchar_t* name) {
  SmartPtrAttach<IParameters> parameters(ParametersOf(step));
  LONG index = StepParameterIndex(step, name);
  if (!parameters || index < 0) return 0.0;
  SmartPtrAttach<IVariant> value;
  // A failing read or a null variant gives 0.0, indistinguishable from a stored zero.
  if (parameters->get_ItemVariant(index, &value) < 0 || !value) return 0.0;
  return value->get_Double();
}

LONG StepLong(IUnknown* step, const wchar_t* name) {
  SmartPtrAttach<IParameters> parameters(ParametersOf(step));
  LONG index = StepParameterIndex(step, name);
  if (!parameters || index < 0) return 0;
  SmartPtrAttach<IVariant> value;
  if (parameters->get_ItemVariant(index, &value) < 0 || !value) return 0;
  return value->get_Long();
}

std::wstring StepValue(IUnknown* step, const wchar_t* name) {
  SmartPtrAttach<IParameters> parameters(ParametersOf(step));
  LONG index = StepParameterIndex(step, name);
  if (!parameters || index < 0) return L"<none>";
  SmartPtrAttach<IVariant> value;
  // Unlike the numeric readers, a failing read shows as "<error>", and a null variant as "<null>"
  // through DescribeValue.
  if (parameters->get_ItemVariant(index, &value) < 0) return L"<error>";
  return DescribeValue(value);
}

void SetStepDouble(IUnknown* step, const wchar_t* name, double value) {
  SmartPtrAttach<IParameters> parameters(ParametersOf(step));
  LONG index = StepParameterIndex(step, name);
  // ASSERT_TRUE here only returns from this helper; the calling test goes on unless it checks
  // HasFatalFailure.
  ASSERT_TRUE(parameters.Get() && index >= 0) << "no parameter " << TextOf(SmartPtrAttach<IString>(ISCreate(name)));
  SmartPtrAttach<IVariant> variant(CREFString::CreateVariant());
  variant->put_Double(value);
  // Only S_OK passes; another success code fails the expectation.
  EXPECT_EQ(parameters->put_Item(index, variant), S_OK);
}

void SetStepLong(IUnknown* step, const wchar_t* name, LONG value) {
  SmartPtrAttach<IParameters> parameters(ParametersOf(step));
  LONG index = StepParameterIndex(step, name);
  ASSERT_TRUE(parameters.Get() && index >= 0) << "no parameter " << TextOf(SmartPtrAttach<IString>(ISCreate(name)));
  // IVCreate makes an integer variant directly, where SetStepDouble needs an empty variant and
  // put_Double.
  SmartPtrAttach<IVariant> variant(IVCreate(value));
  EXPECT_EQ(parameters->put_Item(index, variant), S_OK);
}

std::vector<StepParameter> StepParameters(IUnknown* step) {
  std::vector<StepParameter> result;
  SmartPtrAttach<IParameters> parameters(ParametersOf(step));
  if (!parameters) return result;
  LONG count = 0;
  parameters->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    SmartPtrAttach<IString> name;
    SmartPtrAttach<IVariant> value;
    SmartPtrAttach<IUnknown> descriptor;
    LONG flags = 0;
    parameters->Iterate(i, &name, &value, &descriptor, &flags);
    // The descriptor counts as text only when it answers IString; otherwise the entry's descriptor
    // is empty.
    SmartPtrIID<IString, &IID_IString> text(descriptor.Get());
    result.push_back({TextOf(name), DescribeValue(value), flags, text ? TextOf(text) : std::wstring()});
  }
  return result;
}

// Narrows each wide character by value for gtest output; e.g. {L"Speed", L"d:2.5", 1, L""} prints
// as {Speed, d:2.5, 0x1, ""}.
void PrintTo(const StepParameter& parameter, std::ostream* out) {
  std::string name(parameter.name.begin(), parameter.name.end());
  std::string value(parameter.value.begin(), parameter.value.end());
  std::string descriptor(parameter.descriptor.begin(), parameter.descriptor.end());
  char flags[16];
  snprintf(flags, sizeof flags, "0x%X", static_cast<unsigned>(parameter.flags));
  *out << "{" << name << ", " << value << ", " << flags << ", \"" << descriptor << "\"}";
}

LONG TurnOnStep(IUnknown* step) {
  SmartPtrIID<IStep, &IID_IStep> run(step);
  // A step without IStep gives E_NOINTERFACE here, but StepIsRunning reports 0 for it, so
  // WaitUntilStepIdle returns true at once.
  return run ? run->TurnOn() : E_NOINTERFACE;
}

LONG StepIsRunning(IUnknown* step) {
  SmartPtrIID<IStep, &IID_IStep> run(step);
  return run ? run->IsRunning() : 0;
}

bool WaitUntilStepIdle(IUnknown* step) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The deadline is checked only while the step still runs, so a step that turns idle at the last
  // poll still counts as idle.
  while (StepIsRunning(step) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

LONG SaveStepToFolderFile(IUnknown* step, const std::string& path) {
  // Commit runs only after Save succeeded; a failed save returns its own status and the written
  // data is not committed.
  SmartPtrAttach<IStreamFile> file(OpenStreamFile(L"FolderStreamFile", path, STREAMFILE_WRITE));
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file.Get());
  SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(step);
  if (!folder || !persist) return E_FAIL;
  LONG status = persist->Save(folder, 0);
  if (status < 0) return status;
  return file->Commit();
}

// Reading needs no Commit; the file closes when its holder releases it.
LONG LoadStepFromFolderFile(IUnknown* step, const std::string& path) {
  SmartPtrAttach<IStreamFile> file(OpenStreamFile(L"FolderStreamFile", path, STREAMFILE_READ));
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file.Get());
  SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(step);
  if (!folder || !persist) return E_FAIL;
  return persist->Load(folder, 0);
}

// Writes a Parameters element holding the compact parameter XML, then an object element in which
// the settings object saves itself. Each call runs only while every earlier one succeeded, and the
// first failure is returned before Commit.
LONG SaveStepToXMLFile(IUnknown* step, const std::string& path) {
  SmartPtrAttach<IStreamFile> file(OpenStreamFile(L"XMLStreamFile", path, STREAMFILE_WRITE));
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file.Get());
  SmartPtrAttach<IParameters> parameters(ParametersOf(step));
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step);
  SmartPtrIID<IDataPersist, &IID_IDataPersist> settingsPersist(settings.Get());
  if (!xml || !parameters || !settingsPersist) return E_FAIL;
  SmartPtrAttach<IString> element(ISCreate(L"Parameters"));
  LONG status = xml->BeginElement(element, 0, 0);
  if (status >= 0) status = parameters->Params_SaveXML(xml, PERSIST_COMPACT);
  if (status >= 0) status = xml->EndElement();
  if (status >= 0) status = xml->BeginObject(settingsPersist, 0, 0);
  if (status >= 0) status = settingsPersist->Save(xml, 0);
  if (status >= 0) status = xml->EndElement();
  if (status < 0) return status;
  return file->Commit();
}

// Reads back in the order written: the Parameters element first, then the element named by what
// the settings object reports through GetName.
LONG LoadStepFromXMLFile(IUnknown* step, const std::string& path) {
  SmartPtrAttach<IStreamFile> file(OpenStreamFile(L"XMLStreamFile", path, STREAMFILE_READ));
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file.Get());
  SmartPtrAttach<IParameters> parameters(ParametersOf(step));
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step);
  SmartPtrIID<IObjectInfo, &IID_IObjectInfo> settingsInfo(settings.Get());
  SmartPtrIID<IDataPersist, &IID_IDataPersist> settingsPersist(settings.Get());
  if (!xml || !parameters || !settingsPersist || !settingsInfo) return E_FAIL;
  SmartPtrAttach<IXMLStream> element;
  LONG status = xml->OpenElement(RefOf(L"Parameters"), nullptr, &element, 0);
  // An open that succeeds without giving an element becomes E_FAIL, so a missing element is never
  // reported as success.
  if (status < 0 || !element) return status < 0 ? status : E_FAIL;
  status = parameters->Params_LoadXML(element, 0, 0);
  if (status < 0) return status;
  tagREFString component = {0, nullptr};
  settingsInfo->GetName(0, &component);
  SmartPtrAttach<IXMLStream> settingsElement;
  status = xml->OpenElement(component, nullptr, &settingsElement, 0);
  if (status < 0 || !settingsElement) return status < 0 ? status : E_FAIL;
  return settingsPersist->Load(settingsElement, 0);
}

// The process id keeps test processes that run at the same time apart; e.g. pid 4242 and "a.xml"
// give motion_step_files/4242/a.xml, relative to the working directory.
std::string TestFilePath(const std::string& name) {
  std::string folder = "motion_step_files/" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

ScopedRefusedComponents::ScopedRefusedComponents(IComponentCollection* collection,
                                                 const std::set<std::wstring>& refused, LONG status)
    : m_Collection(collection), m_Refusing(RefusingCollection::Create(collection, refused, status)) {
  // The module uses the refusing wrapper from here until the destructor, so this object must be
  // destroyed inside the test, before TearDown hands the module null.
  InitializeModule(nullptr, m_Refusing);
}

ScopedRefusedComponents::~ScopedRefusedComponents() {
  InitializeModule(nullptr, m_Collection);
  // The wrapper is released only after the module has been given the original collection back.
  if (m_Refusing) m_Refusing->Release();
}

const std::set<std::wstring>& MotionSettingsComponents() {
  static const std::set<std::wstring> kNames = {L"MotionSettings", L"MotionSettingsBase"};
  return kNames;
}

void MotionStepTest::SetUp() {
  HostFixture::SetUp();
  // After a fatal failure in HostFixture::SetUp, m_Controller stays null, and TearDown skips the
  // wait.
  if (HasFatalFailure()) return;
  // Counted before the fixture's own controller exists, so TearDown expects that controller to be
  // gone too after its final Release.
  m_LiveControllersBefore = CRecordingController::Live();
  m_Controller = CRecordingController::Create();
}

void MotionStepTest::TearDown() {
  if (m_Controller) {
    // A worker drops its step (and with it the binding) a moment after the
    // step reports idle.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A count of 1 means only the fixture's own reference is left; the loop gives the worker up to
    // ten seconds to drop its own.
    while (m_Controller->ReferenceCount() != 1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(m_Controller->ReferenceCount(), 1) << "a controller reference was not given back";
    // Released before the live count is compared, so the comparison sees whether the controller
    // was destroyed.
    m_Controller->Release();
    m_Controller = nullptr;
  }
  EXPECT_EQ(CRecordingController::Live(), m_LiveControllersBefore);
  // The base TearDown runs last, so the module keeps its collection while the controller and the
  // steps are released.
  HostFixture::TearDown();
}

SmartPtr<IUnknown> MotionStepTest::NewStep(CREATEFUNCTION create) {
  SmartPtr<IUnknown> step;
  step.Attach(NewStepObject(create));
  // EXPECT rather than ASSERT lets the test go on with a null step, which the helpers treat as
  // having no interfaces.
  EXPECT_NE(step.Get(), nullptr);
  return step;
}

SmartPtr<IUnknown> MotionStepTest::NewBoundStep(CREATEFUNCTION create) {
  SmartPtr<IUnknown> step = NewStep(create);
  if (step) {
    // Input 0 is bound to the controller's IMotionControl face; a reference kept through this
    // binding is what TearDown waits to see given back.
    EXPECT_EQ(BindStepInput(step, 0, ControllerObject()), S_OK);
  }
  return step;
}
