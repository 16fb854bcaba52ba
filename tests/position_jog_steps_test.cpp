// The Position ("MCPosition") and Jog ("MCJog") steps against a recording
// controller: what they declare, the positions published for 2, 10 and 0
// axes, the speed vectors sent for each axis selection, the stop-only path,
// and what they do without a controller or without positions.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "HostComponents.h"
#include "HostMotion.h"
#include "MCJog.h"
#include "MCPosition.h"
#include "MotionStepHarness.h"
#include "StepInputs.h"
#include "TextOf.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Checks whether the step answers QueryInterface for iid. A failing status or a null pointer both
// count as no, and any interface returned is released at once so the step's reference count is
// left as it was.
bool Answers(IUnknown* step, const IID& iid) {
  IUnknown* answer = nullptr;
  if (step->QueryInterface(iid, reinterpret_cast<void**>(&answer)) < 0 || !answer) return false;
  answer->Release();
  return true;
}

// Builds a numbered parameter name, e.g. L"PositionAxis" and 3 give L"PositionAxis3".
std::wstring Member(const wchar_t* prefix, int k) { return prefix + std::to_wstring(k); }

// The values of "PositionAxis1".."8" as the harness describes them.
std::vector<std::wstring> PositionValues(IUnknown* step) {
  std::vector<std::wstring> values;
  // Entry k-1 holds PositionAxisk, so an expected list reads in axis order.
  for (int k = 1; k <= 8; ++k) values.push_back(StepValue(step, Member(L"PositionAxis", k).c_str()));
  return values;
}

// Every position parameter set to a marker value, so that an unwritten one
// shows.
void MarkPositions(IUnknown* step) {
  // Axis k gets -k, so an untouched parameter still reads "i:-k" (an integer) while one the step
  // wrote reads "d:..."; that difference is how the cases tell which axes were published.
  for (int k = 1; k <= 8; ++k) SetStepLong(step, Member(L"PositionAxis", k).c_str(), -k);
}

class PositionStepTest : public MotionStepTest {};
class JogStepTest : public MotionStepTest {
 protected:
  SmartPtr<IUnknown> JogStep(SHORT axes, SHORT mask) {
    SmartPtr<IUnknown> step = NewBoundStep(&CMCJog::_CreateInstance);
    Controller()->SetAxisCount(axes);
    EXPECT_EQ(SetStepAxisMask(step, mask), S_OK);
    // Cleared after the axis count and mask are set, so CommandTexts in each test shows only what
    // TurnOnStep sends.
    Controller()->ClearCalls();
    return step;
  }
};

// Position ----------------------------------------------------------------------------

TEST_F(PositionStepTest, DeclaresEightUnsavedOutputsAndNoSettings) {
  SmartPtr<IUnknown> step = NewStep(&CMCPosition::_CreateInstance);
  std::vector<StepParameter> expected;
  for (int k = 1; k <= 8; ++k) expected.push_back({Member(L"PositionAxis", k), L"i:0", 0x04040000, L""});
  EXPECT_THAT(StepParameters(step), ElementsAreArray(expected));
  EXPECT_TRUE(HasInputs(step, {L"MotionControl"}, {&IID_IMotionControl}));
  // No settings interface and not replicable, unlike the Jog step below.
  EXPECT_FALSE(Answers(step, IID_IMotionSettingsBase));
  EXPECT_FALSE(Answers(step, IID_IReplicableObject));
}

TEST_F(PositionStepTest, PublishesAxisKMinusOneInPositionAxisK) {
  struct Case {
    const char* label;
    std::vector<double> positions;
    std::vector<std::wstring> expected;
  };
  // With 2 axes, PositionAxis1 and 2 take 12.5 and -3 and 3..8 keep their markers. With 10 axes
  // only the first eight positions fit, so 8.5 and 9.5 are dropped. With 0 axes nothing is
  // written, yet the run still returns S_OK.
  const Case cases[] = {
      {"2 axes", {12.5, -3.0}, {L"d:12.5", L"d:-3", L"i:-3", L"i:-4", L"i:-5", L"i:-6", L"i:-7", L"i:-8"}},
      {"10 axes", {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5},
       {L"d:0.5", L"d:1.5", L"d:2.5", L"d:3.5", L"d:4.5", L"d:5.5", L"d:6.5", L"d:7.5"}},
      {"0 axes", {}, {L"i:-1", L"i:-2", L"i:-3", L"i:-4", L"i:-5", L"i:-6", L"i:-7", L"i:-8"}},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewBoundStep(&CMCPosition::_CreateInstance);
    // Here the axis count always equals the vector length; a controller that gives no count is
    // tried in a later test.
    Controller()->SetAxisCount(static_cast<SHORT>(c.positions.size()));
    Controller()->SetPositions(c.positions);
    // Markers are set after binding and just before the run, so any parameter the run does not
    // write still shows its marker.
    MarkPositions(step);
    EXPECT_EQ(TurnOnStep(step), S_OK) << c.label;
    EXPECT_EQ(PositionValues(step), c.expected) << c.label;
  }
}

TEST_F(PositionStepTest, FailsWithoutControllerOrPositionVectorAndChangesNothing) {
  std::vector<std::wstring> marked = {L"i:-1", L"i:-2", L"i:-3", L"i:-4", L"i:-5", L"i:-6", L"i:-7", L"i:-8"};

  SmartPtr<IUnknown> unbound = NewStep(&CMCPosition::_CreateInstance);
  MarkPositions(unbound);
  // With no controller bound, the step returns E_INVALIDARG and writes no parameter.
  EXPECT_EQ(TurnOnStep(unbound), E_INVALIDARG);
  EXPECT_EQ(PositionValues(unbound), marked);

  SmartPtr<IUnknown> step = NewBoundStep(&CMCPosition::_CreateInstance);
  // With this answer the controller's status is S_OK, yet the step returns E_FAIL and still writes
  // nothing.
  Controller()->SetPositionAnswer(false, S_OK);
  MarkPositions(step);
  EXPECT_EQ(TurnOnStep(step), E_FAIL);
  EXPECT_EQ(PositionValues(step), marked);
}

TEST_F(PositionStepTest, AControllerThatGivesNoAxisCountPublishesWhatItsVectorHolds) {
  SmartPtr<IUnknown> step = NewBoundStep(&CMCPosition::_CreateInstance);
  Controller()->SetAxisCount(3);
  Controller()->SetPositions({4.0, 5.0, 6.0});
  // With no axis count, all three vector entries are published, so the vector's own length decides
  // how many axes are written.
  Controller()->SetAnswersAxisCount(false);
  MarkPositions(step);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  EXPECT_THAT(PositionValues(step),
              ElementsAre(L"d:4", L"d:5", L"d:6", L"i:-4", L"i:-5", L"i:-6", L"i:-7", L"i:-8"));
}

TEST_F(PositionStepTest, ThePositionsAreNotSaved) {
  SmartPtr<IUnknown> step = NewBoundStep(&CMCPosition::_CreateInstance);
  Controller()->SetPositions({12.5, -3.0, 1.0, 2.0});
  ASSERT_EQ(TurnOnStep(step), S_OK);
  std::string path = TestFilePath("position.fold");
  ASSERT_EQ(SaveStepToFolderFile(step, path), S_OK);
  SmartPtr<IUnknown> loaded = NewStep(&CMCPosition::_CreateInstance);
  ASSERT_EQ(LoadStepFromFolderFile(loaded, path), S_OK);
  // The run wrote "d:12.5" into PositionAxis1, yet the freshly loaded step has the default "i:0",
  // so the value did not travel through the file.
  EXPECT_EQ(StepValue(loaded, L"PositionAxis1"), L"i:0");
}

// Jog ------------------------------------------------------------------------------------

TEST_F(JogStepTest, DeclaresTurnOnSpeedsInputAndSettings) {
  SmartPtr<IUnknown> step = NewStep(&CMCJog::_CreateInstance);
  // "Turn On" defaults to 1, so a new step jogs rather than stops; every speed defaults to 0.0.
  std::vector<StepParameter> expected = {{L"Turn On", L"i:1", 0, L""}};
  for (int k = 1; k <= 8; ++k) expected.push_back({Member(L"SpeedAxis", k), L"d:0", 0, L""});
  EXPECT_THAT(StepParameters(step), ElementsAreArray(expected));
  EXPECT_TRUE(HasInputs(step, {L"MotionControl"}, {&IID_IMotionControl}));
  // Unlike the Position step, Jog answers for settings and is replicable.
  EXPECT_TRUE(Answers(step, IID_IMotionSettings));
  EXPECT_TRUE(Answers(step, IID_IReplicableObject));
}

TEST_F(JogStepTest, SendsOneEntryPerControllerAxisWithTheSelectedSpeedsFirst) {
  struct Case {
    const char* label;
    SHORT axes;
    SHORT mask;
    std::vector<double> speeds;  // "SpeedAxis1".."8"
    std::string expected;
  };
  // Mask 0x0005 sets bits 0 and 2, i.e. axes 1 and 3, so 10 and 30 go first and zeros pad the
  // vector to 4 axes. Mask -1 prints as 0xFFFF; there are eight speeds, then two zeros for a
  // 10-axis controller. 0x0006 selects axes 2 and 3. 0x000C selects axes 3 and 4, which a 2-axis
  // controller lacks, leaving only zeros. Even an empty mask is still sent.
  const Case cases[] = {
      {"mask 0x0005", 4, 0x0005, {10, 20, 30, 40}, "Jog(0x0005,[10,30,0,0])"},
      {"every axis of ten", 10, -1, {1, 2, 3, 4, 5, 6, 7, 8}, "Jog(0xFFFF,[1,2,3,4,5,6,7,8,0,0])"},
      {"negative speeds pass unchanged", 3, 0x0006, {5, -2.5, -7.25}, "Jog(0x0006,[-2.5,-7.25,0])"},
      {"a mask past the controller's axes", 2, 0x000C, {1, 2, 3, 4}, "Jog(0x000C,[0,0])"},
      {"no axis selected", 3, 0x0000, {1, 2, 3}, "Jog(0x0000,[0,0,0])"},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = JogStep(c.axes, c.mask);
    // Only the first speeds.size() parameters are set; the rest keep 0.
    for (size_t k = 0; k < c.speeds.size(); ++k) {
      SetStepDouble(step, Member(L"SpeedAxis", static_cast<int>(k + 1)).c_str(), c.speeds[k]);
    }
    EXPECT_EQ(TurnOnStep(step), S_OK) << c.label;
    EXPECT_THAT(Controller()->CommandTexts(), ElementsAre(c.expected)) << c.label;
  }
}

TEST_F(JogStepTest, WithoutAnAxisCountTheVectorHasOneEntryPerSelectedAxis) {
  SmartPtr<IUnknown> step = JogStep(4, 0x0005);
  // Same mask as the first case but with no axis count, so the vector holds only the speeds of
  // axes 1 and 3, with no zero padding.
  Controller()->SetAnswersAxisCount(false);
  SetStepDouble(step, L"SpeedAxis1", 10);
  SetStepDouble(step, L"SpeedAxis3", 30);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Jog(0x0005,[10,30])"));
}

TEST_F(JogStepTest, TurnOnZeroOnlyStopsTheSameAxes) {
  SmartPtr<IUnknown> step = JogStep(4, 0x0005);
  SetStepLong(step, L"Turn On", 0);
  SetStepDouble(step, L"SpeedAxis1", 10);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  // The stop path ignores the speeds and sends only the mask.
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Stop(0x0005)"));
  EXPECT_THAT(Controller()->CallsOf("get_AxisCount"), IsEmpty()) << "no vector is built to stop";
}

TEST_F(JogStepTest, ReturnsTheControllersStatus) {
  SmartPtr<IUnknown> step = JogStep(2, -1);
  // Each call's status is passed back unchanged, including Stop's custom failure code.
  Controller()->SetStatus("Jog", E_FAIL);
  Controller()->SetStatus("Stop", static_cast<LONG>(0x80040001u));
  // A negative result word with a successful Jog status still yields S_OK below.
  Controller()->SetResultWord(-3);
  EXPECT_EQ(TurnOnStep(step), E_FAIL);
  SetStepLong(step, L"Turn On", 0);
  EXPECT_EQ(TurnOnStep(step), static_cast<LONG>(0x80040001u));
  Controller()->SetStatus("Jog", S_OK);
  SetStepLong(step, L"Turn On", 2);
  EXPECT_EQ(TurnOnStep(step), S_OK) << "any non-zero Turn On jogs; the result word is not the status";
}

TEST_F(JogStepTest, WithoutAControllerNothingIsSent) {
  SmartPtr<IUnknown> step = NewStep(&CMCJog::_CreateInstance);
  // Both the jog path and the stop path refuse with E_INVALIDARG, and the recording controller
  // sees no call of any kind.
  EXPECT_EQ(TurnOnStep(step), E_INVALIDARG);
  SetStepLong(step, L"Turn On", 0);
  EXPECT_EQ(TurnOnStep(step), E_INVALIDARG);
  EXPECT_THAT(Controller()->CallTexts(), IsEmpty());
}

TEST_F(JogStepTest, WithoutSettingsEveryAxisJogs) {
  SmartPtr<IUnknown> step;
  {
    // Settings components are refused only while the step is created; the scope restores them
    // afterwards, so the step has no settings and jogs with mask 0xFFFF.
    ScopedRefusedComponents refused(m_Collection, MotionSettingsComponents());
    step = NewBoundStep(&CMCJog::_CreateInstance);
  }
  Controller()->SetAxisCount(3);
  SetStepDouble(step, L"SpeedAxis2", 4.5);
  // Cleared after SetAxisCount, so only the Jog call is checked.
  Controller()->ClearCalls();
  EXPECT_EQ(TurnOnStep(step), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Jog(0xFFFF,[0,4.5,0])"));
}

}  // namespace
