// Creating a step against a host whose calls fail: the component collection
// and its descriptors (the names, default values and inputs object of the
// step) fail on the k-th call, for k = 1, 2, ... until a creation completes
// without a failure. A step the host could not fully build is not created:
// creation either fails, or gives a step with the same parameters, inputs
// and settings object as a creation without failure. Only a host that lacks
// the settings or the inputs component altogether (it answers E_FAIL, as
// for a name it has not registered) gives a step without them; a host that
// fails to make one (E_UNEXPECTED, E_OUTOFMEMORY, ...) gives no step. The
// test host gets back every reference it handed out, and none twice.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "FailingHost.h"
#include "HostFixture.h"
#include "MotionInterfaces.h"
#include "ModuleEntry.h"
#include "MotionStepHarness.h"
#include "SmartPtr.h"
#include "StepClasses.h"
#include "RecordingController.h"
#include "StepInputs.h"
#include "StepVerbs.h"
#include "UserInterface.h"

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

bool HasSettings(IUnknown* step) {
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step);
  return settings.Get() != nullptr;
}
bool HasInputs(IUnknown* step) {
  SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(step);
  return inputs.Get() != nullptr;
}

std::vector<std::wstring> InputNames(IUnknown* step) {
  std::vector<std::wstring> names;
  for (const DeclaredStepInput& input : DeclaredStepInputs(step)) names.push_back(input.name);
  return names;
}

// What a creation without failure gives: the step's parameters, inputs and
// parts, to compare a step made under failures with.
struct PlainStep {
  std::vector<StepParameter> parameters;
  std::vector<std::wstring> inputs;
  bool hasSettings = false;
  bool hasInputs = false;
  // False when the step could not be made.
  bool Make(CREATEFUNCTION create) {
    SmartPtr<IUnknown> step;
    if (create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step)) != S_OK || !step.Get()) return false;
    parameters = StepParameters(step);
    inputs = InputNames(step);
    hasSettings = HasSettings(step);
    hasInputs = HasInputs(step);
    return true;
  }
};

// The module is handed the failing collection.
class FailingHostFixture : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure()) return;
    m_Failing = failing_host::NewFailingCollection(m_Collection);
    InitializeModule(nullptr, m_Failing);
  }
  void TearDown() override {
    InitializeModule(nullptr, m_Collection);
    if (m_Failing) m_Failing->Release();
    HostFixture::TearDown();
  }
  IComponentCollection* m_Failing = nullptr;
};

class FailingHostCreationTest : public FailingHostFixture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(FailingHostCreationTest, AStepTheHostCouldNotFullyBuildIsNotCreated) {
  const StepCase& c = GetParam();
  PlainStep plain;
  ASSERT_TRUE(plain.Make(c.create));
  const std::vector<StepParameter>& parameters = plain.parameters;
  const std::vector<std::wstring>& inputs = plain.inputs;
  const bool hasSettings = plain.hasSettings;
  ASSERT_FALSE(parameters.empty());
  ASSERT_FALSE(inputs.empty());

  for (long k = 1;; ++k) {
    SmartPtr<IUnknown> step;
    failing_host::Arm(k);
    LONG status = c.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step));
    failing_host::Disarm();
    bool fired = failing_host::Fired();
    std::string failed = failing_host::FailedOperation();
    if (status < 0) {
      EXPECT_EQ(step.Get(), nullptr) << c.name << " k=" << k << " (" << failed << ")";
    } else {
      ASSERT_NE(step.Get(), nullptr) << c.name << " k=" << k;
      EXPECT_EQ(StepParameters(step), parameters) << c.name << " k=" << k << " (" << failed << ")";
      // The failing host has every component: a step made has all its parts.
      EXPECT_TRUE(HasInputs(step)) << c.name << " k=" << k << " (" << failed << ")";
      if (HasInputs(step)) {
        EXPECT_EQ(InputNames(step), inputs) << c.name << " k=" << k << " (" << failed << ")";
      }
      EXPECT_EQ(HasSettings(step), hasSettings) << c.name << " k=" << k << " (" << failed << ")";
    }
    step = nullptr;
    std::vector<std::string> live = failing_host::TakeLiveReferences();
    EXPECT_TRUE(live.empty()) << c.name << " k=" << k << " (" << failed << "): " << live.size()
                              << " objects held or over-released, first: " << live.front();
    if (!fired || HasFailure()) break;
  }
}

// The status with which the host answers the creation of the settings or the
// inputs component decides: E_FAIL (the host does not have it) gives the
// step without that part, as before; any other failure gives no step.
TEST_P(FailingHostCreationTest, AComponentTheHostLacksIsLeftOutAndOneItFailsToMakeFailsTheStep) {
  const StepCase& c = GetParam();
  PlainStep plain;
  ASSERT_TRUE(plain.Make(c.create));
  ASSERT_TRUE(plain.hasInputs);
  const std::vector<StepParameter>& parameters = plain.parameters;
  const std::vector<std::wstring>& inputs = plain.inputs;
  const bool hasSettings = plain.hasSettings;
  struct Part {
    const char* what;
    std::set<std::wstring> components;
    bool (*has)(IUnknown*);
  };
  std::vector<Part> parts = {{"inputs", {L"InputParameters"}, &HasInputs}};
  if (hasSettings) parts.push_back({"settings", MotionSettingsComponents(), &HasSettings});
  const LONG kStatuses[] = {E_FAIL, E_UNEXPECTED, E_OUTOFMEMORY, E_NOINTERFACE, E_POINTER};
  for (const Part& part : parts) {
    for (LONG status : kStatuses) {
      std::string where = std::string(c.name) + " " + part.what + " answered " + std::to_string(status);
      ScopedRefusedComponents refused(m_Collection, part.components, status);
      SmartPtr<IUnknown> step;
      LONG created = c.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step));
      if (status == E_FAIL) {
        ASSERT_EQ(created, S_OK) << where;
        ASSERT_NE(step.Get(), nullptr) << where;
        EXPECT_FALSE(part.has(step)) << where;
        EXPECT_EQ(StepParameters(step), parameters) << where;
        EXPECT_EQ(HasSettings(step), hasSettings && part.has != &HasSettings) << where;
        if (HasInputs(step)) {
          EXPECT_EQ(InputNames(step), inputs) << where;
        }
      } else {
        EXPECT_LT(created, 0) << where;
        EXPECT_EQ(step.Get(), nullptr) << where;
      }
    }
  }
  InitializeModule(nullptr, m_Failing);
}


// An inputs object the host has and makes, but that refuses every input
// declared on it (AddInput fails with E_UNEXPECTED); every other call goes
// to the real one.
class RefusingInputs final : public IInputParameters {
 public:
  explicit RefusingInputs(IInputParameters* real) : m_Real(real) {}
  LONG QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IInputParameters || iid == IID_INamedCollection ||
        iid == IID_ISimpleCollection) {
      *out = static_cast<IInputParameters*>(this);
      AddRef();
      return S_OK;
    }
    return m_Real->QueryInterface(iid, out);
  }
  LONG AddRef() override { return ++m_References; }
  LONG Release() override {
    LONG left = --m_References;
    if (left == 0) {
      m_Real->Release();
      delete this;
    }
    return left;
  }
  LONG get_Count(LONG* count) override { return m_Real->get_Count(count); }
  LONG get_Item(LONG index, IUnknown** item) override { return m_Real->get_Item(index, item); }
  LONG get_Index(IUnknown* key, LONG* index) override { return m_Real->get_Index(key, index); }
  LONG get_ItemName(LONG index, IString** name) override { return m_Real->get_ItemName(index, name); }
  LONG Reserved7() override { return m_Real->Reserved7(); }
  LONG Reserved8() override { return m_Real->Reserved8(); }
  LONG Reserved9() override { return m_Real->Reserved9(); }
  LONG Reserved10() override { return m_Real->Reserved10(); }
  LONG Reserved11() override { return m_Real->Reserved11(); }
  LONG AddInput(IString*, IID, LONG) override { return E_UNEXPECTED; }
  LONG Reserved13() override { return m_Real->Reserved13(); }
  LONG get_Input(LONG index, IUnknown** object) override { return m_Real->get_Input(index, object); }

 private:
  IInputParameters* m_Real;  // one reference
  std::atomic<LONG> m_References{1};
};

// A collection that hands out RefusingInputs for "InputParameters".
class InputsRefusingCollection final : public IComponentCollection {
 public:
  explicit InputsRefusingCollection(IComponentCollection* real) : m_Real(real) {}
  LONG QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IComponentCollection) return E_NOINTERFACE;
    *out = static_cast<IComponentCollection*>(this);
    return S_OK;  // lives on the test's stack
  }
  LONG AddRef() override { return 2; }
  LONG Release() override { return 1; }
  LONG Reserved3() override { return m_Real->Reserved3(); }
  LONG get_Item(LONG index, IUnknown** item) override { return m_Real->get_Item(index, item); }
  LONG get_Index(IUnknown* key, LONG* index) override { return m_Real->get_Index(key, index); }
  LONG Reserved6() override { return m_Real->Reserved6(); }
  LONG Reserved7() override { return m_Real->Reserved7(); }
  LONG Reserved8() override { return m_Real->Reserved8(); }
  LONG Reserved9() override { return m_Real->Reserved9(); }
  LONG Reserved10() override { return m_Real->Reserved10(); }
  LONG Reserved11() override { return m_Real->Reserved11(); }
  LONG Reserved12() override { return m_Real->Reserved12(); }
  LONG Reserved13() override { return m_Real->Reserved13(); }
  LONG Reserved14() override { return m_Real->Reserved14(); }
  LONG Reserved15() override { return m_Real->Reserved15(); }
  LONG CreateComponent(tagREFString name, const IID* iid, void** object) override {
    LONG status = m_Real->CreateComponent(name, iid, object);
    bool inputs = iid && *iid == IID_IInputParameters && name.m_Text &&
                  std::wstring(name.m_Text, static_cast<size_t>(name.m_Length)) == L"InputParameters";
    if (status < 0 || !inputs || !object || !*object) return status;
    *object = static_cast<IInputParameters*>(new RefusingInputs(static_cast<IInputParameters*>(*object)));
    return status;
  }

 private:
  IComponentCollection* m_Real;
};

// An input the inputs object refuses while the step is built: no step,
// rather than one that cannot be bound to its device.
TEST_P(FailingHostCreationTest, AnInputTheInputsObjectRefusesFailsTheStep) {
  const StepCase& c = GetParam();
  InputsRefusingCollection refusing(m_Collection);
  InitializeModule(nullptr, &refusing);
  SmartPtr<IUnknown> step;
  LONG created = c.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step));
  InitializeModule(nullptr, m_Failing);
  EXPECT_LT(created, 0) << c.name;
  EXPECT_EQ(step.Get(), nullptr) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingHostCreationTest,
                         ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Teaching a step ("Train", action 101) against a host whose calls fail: the
// controller behind a failing device (its QueryInterface or get_Position
// fails) and the variants the positions are stored in (their creation
// fails). Every failing call makes the action report a failure; a teach
// that meets none gives 0 and the controller's positions.
struct TaughtCase {
  const char* name;
  CREATEFUNCTION create;
  const wchar_t* family;  // the first member of the taught family
};

const TaughtCase kTaughtSteps[] = {
    {"MCMoveStep", &CMCMoveStep::_CreateInstance, L"PositionAxis"},
    {"MCMoveOffsetStep", &CMCMoveOffsetStep::_CreateInstance, L"Reference"},
    {"MCVerifyPos", &CMCVerifyPos::_CreateInstance, L"PositionAxis"},
};

class FailingHostTrainTest : public FailingHostFixture {};

std::vector<std::wstring> Family(IUnknown* step, const wchar_t* prefix) {
  std::vector<std::wstring> values;
  for (int member = 1; member <= 8; ++member)
    values.push_back(StepValue(step, (std::wstring(prefix) + std::to_wstring(member)).c_str()));
  return values;
}

TEST_F(FailingHostTrainTest, EveryFailingCallOfATeachFailsTheAction) {
  for (const TaughtCase& c : kTaughtSteps) {
    SmartPtrAttach<CRecordingController> controller(CRecordingController::Create());
    controller->SetPositions({1.5, 2.5, 3.5, 4.5});
    SmartPtrAttach<IUnknown> device(
        failing_host::NewFailingDevice(static_cast<IMotionControl*>(controller.Get()), nullptr, nullptr));
    std::set<std::string> failedOperations;
    std::vector<std::wstring> taught;
    long calls = 0;
    for (long k = 0;; ++k) {
      SmartPtr<IUnknown> step;
      ASSERT_EQ(c.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step)), S_OK) << c.name;
      ASSERT_EQ(BindStepInput(step, 0, device), S_OK) << c.name;
      LONG status = S_OK;
      {
        SmartPtrIID<IUIVerbCollectionSpecify, &IID_IUIVerbCollectionSpecify> verbs(step.Get());
        ASSERT_NE(verbs.Get(), nullptr) << c.name;
        failing_host::Arm(k);
        status = verbs->DoAction(VERBACTION_TRAIN, nullptr);
        failing_host::Disarm();
      }
      std::string where = std::string(c.name) + " k=" + std::to_string(k) + " (" + failing_host::FailedOperation() + ")";
      if (k == 0) {  // nothing fails: what a teach gives
        ASSERT_EQ(status, S_OK) << where;
        taught = Family(step, c.family);
        ASSERT_EQ(std::vector<std::wstring>(taught.begin(), taught.begin() + 4),
                  (std::vector<std::wstring>{L"d:1.5", L"d:2.5", L"d:3.5", L"d:4.5"}))
            << where;
        calls = failing_host::Calls();
        step = nullptr;
        EXPECT_EQ(failing_host::TakeLiveReferences(), std::vector<std::string>{}) << where;
        continue;
      }
      if (!failing_host::Fired()) {
        EXPECT_EQ(status, S_OK) << where;
        EXPECT_EQ(Family(step, c.family), taught) << where;
        step = nullptr;
        EXPECT_EQ(failing_host::TakeLiveReferences(), std::vector<std::string>{}) << where;
        break;
      }
      failedOperations.insert(failing_host::FailedOperation());
      EXPECT_LT(status, 0) << where << ": a teach that met a failing call reported success";
      step = nullptr;
      EXPECT_EQ(failing_host::TakeLiveReferences(), std::vector<std::string>{}) << where;
      ASSERT_LT(k, 1000) << c.name << ": the teach never ends";
    }
    EXPECT_GE(calls, 6) << c.name;
    // The controller's calls and the stores of the positions were both met.
    EXPECT_EQ(failedOperations.count("Device::get_Position"), 1u) << c.name;
    EXPECT_EQ(failedOperations.count("ComponentString::CreateInstance"), 1u) << c.name;
  }
}


}  // namespace
