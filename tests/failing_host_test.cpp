// Creating a step against a host whose calls fail: the component collection
// and its descriptors (the names, default values and inputs object of the
// step) fail on the k-th call, for k = 1, 2, ... until a creation completes
// without a failure. A step the host could not fully build is not created:
// creation either fails, or gives a step with the same parameters and inputs
// as a creation without failure (the host may lack the settings object or
// the inputs object altogether, and the step then lives without them). The
// test host gets back every reference it handed out, and none twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FailingHost.h"
#include "HostFixture.h"
#include "ModuleEntry.h"
#include "MotionStepHarness.h"
#include "SmartPtr.h"
#include "StepClasses.h"
#include "StepInputs.h"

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

std::vector<std::wstring> InputNames(IUnknown* step) {
  std::vector<std::wstring> names;
  for (const DeclaredStepInput& input : DeclaredStepInputs(step)) names.push_back(input.name);
  return names;
}

class FailingHostCreationTest : public HostFixture, public ::testing::WithParamInterface<StepCase> {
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

TEST_P(FailingHostCreationTest, AStepTheHostCouldNotFullyBuildIsNotCreated) {
  const StepCase& c = GetParam();
  std::vector<StepParameter> parameters;
  std::vector<std::wstring> inputs;
  {
    SmartPtr<IUnknown> step;
    ASSERT_EQ(c.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step)), S_OK);
    parameters = StepParameters(step);
    inputs = InputNames(step);
  }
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
      SmartPtrIID<IInputParameters, &IID_IInputParameters> stepInputs(step.Get());
      if (stepInputs) {
        EXPECT_EQ(InputNames(step), inputs) << c.name << " k=" << k << " (" << failed << ")";
      }
    }
    step = nullptr;
    std::vector<std::string> live = failing_host::TakeLiveReferences();
    EXPECT_TRUE(live.empty()) << c.name << " k=" << k << " (" << failed << "): " << live.size()
                              << " objects held or over-released, first: " << live.front();
    if (!fired || HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingHostCreationTest, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

}  // namespace
