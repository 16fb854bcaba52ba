// The verbs of the four steps that offer them, the actions behind them, and
// the property pages that every step names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostFixture.h"
#include "PropertyPages.h"
#include "SmartPtr.h"
#include "StepClasses.h"
#include "StepVerbs.h"
#include "TextOf.h"

namespace {

using Listing = std::vector<std::wstring>;

// Calls the factory with no outer object and expects S_OK. The returned pointer carries whatever
// reference the factory handed out, or is null if it wrote none.
template <class I>
I* Create(CREATEFUNCTION create, const IID& iid) {
  void* object = nullptr;
  EXPECT_EQ(create(nullptr, &iid, &object), S_OK);
  return static_cast<I*>(object);
}

// "name:action" of every verb, in order; "<null>" names a separator.
Listing VerbsOf(IUIVerbCollection* verbs) {
  // A null verb is skipped, so the listing can be shorter than the reported count.
  Listing listing;
  LONG count = 0;
  EXPECT_EQ(verbs->get_VerbCount(&count), S_OK);
  for (LONG i = 0; i < count; ++i) {
    IUIVerb* verb = nullptr;
    EXPECT_EQ(verbs->get_Verb(i, &verb), S_OK);
    if (!verb) continue;
    IString* name = nullptr;
    // EXPECT_GE allows success codes other than S_OK, such as a verb with no name.
    EXPECT_GE(verb->get_Name(&name), 0);
    // Starts at -1, so a failed property read shows up as ":-1" in the listing.
    LONG action = -1;
    EXPECT_EQ(verb->get_Property(VERBPROPERTY_ACTION, &action), S_OK);
    listing.push_back(TakeText(name) + L":" + std::to_wstring(action));
    verb->Release();
  }
  return listing;
}

// "name=value" of every page entry, in order; "<null>" for a missing name.
Listing PagesOf(INamedCollection* pages) {
  Listing listing;
  LONG count = 0;
  EXPECT_EQ(pages->get_Count(&count), S_OK);
  for (LONG i = 0; i < count; ++i) {
    IString* name = nullptr;
    EXPECT_GE(pages->get_ItemName(i, &name), 0);
    IUnknown* item = nullptr;
    EXPECT_EQ(pages->get_Item(i, &item), S_OK);
    IString* value = nullptr;
    if (item) {
      // If the item does not answer IString, value stays null and is printed the same way as a
      // missing name.
      item->QueryInterface(IID_IString, reinterpret_cast<void**>(&value));
      item->Release();
    }
    listing.push_back(TakeText(name) + L"=" + TakeText(value));
  }
  return listing;
}

// The host fixture makes the step classes creatable for these tests.
class StepVerbs : public HostFixture {};

// One verb step with its expected listing.
struct VerbStep {
  const char* name;
  CREATEFUNCTION create;
  Listing verbs;
};

// Run (action 8), Edit (3) and a separator (2) come first in every verb step, before its own
// verbs.
const Listing kCommon = {L"Run:8", L"Edit:3", L"<null>:2"};

Listing CommonAnd(const Listing& own) {
  Listing all = kCommon;
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

// MCInitialize adds seven verbs with actions 100 to 106, so its collection has ten entries at
// indices 0 to 9.
const VerbStep kVerbSteps[] = {
    {"MCMoveStep", &CMCMoveStep::_CreateInstance, CommonAnd({L"Train:101"})},
    {"MCMoveOffsetStep", &CMCMoveOffsetStep::_CreateInstance, CommonAnd({L"TrainReference:101"})},
    {"MCVerifyPos", &CMCVerifyPos::_CreateInstance, CommonAnd({L"Train:101"})},
    {"MCInitialize", &CMCInitialize::_CreateInstance,
     CommonAnd({L"Init:100", L"Init_Hme:101", L"Enable:102", L"Disable:103", L"Shutdown:104", L"Reset:105",
                L"Status:106"})},
};

TEST_F(StepVerbs, EachStepListsItsVerbsInOrder) {
  for (const VerbStep& step : kVerbSteps) {
    SmartPtrAttach<IUIVerbCollectionSpecify> specify(
        Create<IUIVerbCollectionSpecify>(step.create, IID_IUIVerbCollectionSpecify));
    ASSERT_NE(specify.Get(), nullptr) << step.name;
    IUIVerbCollection* verbs = nullptr;
    ASSERT_EQ(specify->GetVerbs(0, nullptr, &verbs), S_OK) << step.name;
    ASSERT_NE(verbs, nullptr) << step.name;
    EXPECT_EQ(VerbsOf(verbs), step.verbs) << step.name;
    // A count of 0 after Release shows that no other reference exists.
    EXPECT_EQ(verbs->Release(), 0) << step.name << ": the caller holds the only reference";
    EXPECT_EQ(specify.Detach()->Release(), 0) << step.name << ": the step kept no reference of its own";
  }
}

TEST_F(StepVerbs, ActionsAndNamesAreFoundInTheReturnedCollection) {
  SmartPtrAttach<IUIVerbCollectionSpecify> initialize(
      Create<IUIVerbCollectionSpecify>(&CMCInitialize::_CreateInstance, IID_IUIVerbCollectionSpecify));
  ASSERT_NE(initialize.Get(), nullptr);
  SmartPtrAttach<IUIVerbCollection> verbs;
  ASSERT_EQ(initialize->GetVerbs(0, nullptr, &verbs), S_OK);

  struct ActionCase {
    LONG action;
    LONG index;
  };
  // Action 106 (Status) is the tenth entry, at index 9. Action 107 is absent, so the lookup
  // returns E_FAIL.
  for (const ActionCase& c : {ActionCase{8, 0}, ActionCase{3, 1}, ActionCase{2, 2}, ActionCase{100, 3},
                              ActionCase{101, 4}, ActionCase{106, 9}, ActionCase{107, E_FAIL}}) {
    EXPECT_EQ(verbs->GetActionIndex(c.action), c.index) << c.action;
  }
  struct NameCase {
    const wchar_t* name;
    LONG index;
  };
  // Name lookup ignores case: "INIT_HME" finds Init_Hme at index 4, and "shutdown" finds Shutdown
  // at index 7, after Run, Edit, the separator, Init, Init_Hme, Enable and Disable. "Train"
  // belongs to other steps only.
  for (const NameCase& c : {NameCase{L"edit", 1}, NameCase{L"INIT_HME", 4}, NameCase{L"shutdown", 7},
                            NameCase{L"Train", E_FAIL}}) {
    SmartPtrAttach<IString> key(ISCreate(c.name));
    EXPECT_EQ(verbs->GetIndex(key), c.index) << c.name;
  }

  SmartPtrAttach<IUIVerbCollectionSpecify> move(
      Create<IUIVerbCollectionSpecify>(&CMCMoveOffsetStep::_CreateInstance, IID_IUIVerbCollectionSpecify));
  SmartPtrAttach<IUIVerbCollection> moveVerbs;
  ASSERT_EQ(move->GetVerbs(0, nullptr, &moveVerbs), S_OK);
  // TrainReference follows the three common verbs, at index 3, and carries the train action.
  EXPECT_EQ(moveVerbs->GetActionIndex(VERBACTION_TRAIN), 3);
  EXPECT_EQ(moveVerbs->GetActionIndex(VERBACTION_EDIT), 1);
  SmartPtrAttach<IString> key(ISCreate(L"trainreference"));
  EXPECT_EQ(moveVerbs->GetIndex(key), 3);
}

TEST_F(StepVerbs, NullOutputIsRefusedAndEveryCallGivesANewCollection) {
  for (const VerbStep& step : kVerbSteps) {
    SmartPtrAttach<IUIVerbCollectionSpecify> specify(
        Create<IUIVerbCollectionSpecify>(step.create, IID_IUIVerbCollectionSpecify));
    ASSERT_NE(specify.Get(), nullptr) << step.name;
    // A null output pointer gets E_INVALIDARG here, while GetPages answers E_POINTER for the same
    // case.
    EXPECT_EQ(specify->GetVerbs(0, nullptr, nullptr), E_INVALIDARG) << step.name;

    SmartPtrAttach<IUIVerbCollection> first;
    SmartPtrAttach<IUIVerbCollection> second;
    ASSERT_EQ(specify->GetVerbs(0, nullptr, &first), S_OK);
    ASSERT_EQ(specify->GetVerbs(0, nullptr, &second), S_OK);
    EXPECT_NE(first.Get(), second.Get()) << step.name;
    // Removing from the first collection must leave the second one full.
    ASSERT_EQ(first->RemoveVerb(0), S_OK);
    EXPECT_EQ(VerbsOf(second), step.verbs) << step.name << ": the two collections are independent";
  }
}

// The steps here have no controller bound: Train fails with E_INVALIDARG,
// which action 101 reports.
TEST_F(StepVerbs, TaughtStepsTrainOn101AndReturnOtherActionsUnchanged) {
  const CREATEFUNCTION taught[] = {&CMCMoveStep::_CreateInstance, &CMCMoveOffsetStep::_CreateInstance,
                                   &CMCVerifyPos::_CreateInstance};
  for (CREATEFUNCTION create : taught) {
    SmartPtrAttach<IUIVerbCollectionSpecify> step(Create<IUIVerbCollectionSpecify>(create, IID_IUIVerbCollectionSpecify));
    ASSERT_NE(step.Get(), nullptr);
    struct Case {
      LONG action;
      LONG result;
    };
    // Every action other than train is returned as is, including unknown, negative and zero
    // values.
    for (const Case& c : {Case{VERBACTION_TRAIN, E_INVALIDARG}, Case{VERBACTION_EDIT, 3}, Case{VERBACTION_RUN, 8},
                          Case{VERBACTION_SEPARATOR, 2}, Case{100, 100}, Case{-5, -5}, Case{0, 0}}) {
      EXPECT_EQ(step->DoAction(c.action, nullptr), c.result) << c.action;
    }
  }
}

// DoTaughtStepAction on a step double that records its teaching.
struct RecordingStep {
  // Counts Train calls and returns the preset status, which is E_FAIL unless a case changes it.
  int trained = 0;
  LONG trainStatus = E_FAIL;
  LONG Train() {
    ++trained;
    return trainStatus;
  }
};

// A failed teach is reported with Train's own status; any success of Train
// is 0.
TEST(TaughtStepAction, OnlyActionTrainTeachesAndReportsItsFailure) {
  struct Case {
    LONG trainStatus;
    LONG result;
  };
  // Negative statuses pass through unchanged, while S_FALSE and 7 both come back as S_OK.
  for (const Case& c : {Case{E_FAIL, E_FAIL}, Case{E_INVALIDARG, E_INVALIDARG}, Case{E_UNEXPECTED, E_UNEXPECTED},
                        Case{S_OK, S_OK}, Case{S_FALSE, S_OK}, Case{7, S_OK}}) {
    RecordingStep step;
    step.trainStatus = c.trainStatus;
    EXPECT_EQ(DoTaughtStepAction(step, VERBACTION_TRAIN), c.result) << c.trainStatus;
    EXPECT_EQ(step.trained, 1);
    // These actions, including the init action and 102, give back their own value and must not
    // call Train.
    for (LONG other : {VERBACTION_RUN, VERBACTION_EDIT, VERBACTION_SEPARATOR, VERBACTION_INIT, 102}) {
      EXPECT_EQ(DoTaughtStepAction(step, other), other);
    }
    EXPECT_EQ(step.trained, 1) << "no other action teaches";
  }
}

// Property pages.
class StepPages : public HostFixture {};

// One page step with its expected "name=value" entries, in display order.
struct PageStep {
  const char* name;
  CREATEFUNCTION create;
  Listing pages;
};

// The named entries have empty names, so each line starts with "="; the bare entry has a null
// name.
const wchar_t kInput[] = L"=Pellomar.UIInputParametersPropPage";
const wchar_t kParameters[] = L"=Pellomar.UIParametersPropPage";
const wchar_t kSettings[] = L"=Tavisk.MotionSettingsPropPage";
const wchar_t kMotionParameters[] = L"=Tavisk.UIParametersPropPage";
const wchar_t kBareInput[] = L"<null>=UIInputParametersPropPage";

// The page order varies between steps. MCStop lists parameters before settings, MCJog has a
// different parameters page, and several steps have only two pages.
const PageStep kPageSteps[] = {
    {"MCHomeStep", &CMCHomeStep::_CreateInstance, {kInput, kSettings, kParameters}},
    {"MCInitialize", &CMCInitialize::_CreateInstance, {kInput, kSettings, kParameters}},
    {"MCMoveStep", &CMCMoveStep::_CreateInstance, {kInput, kSettings, kParameters}},
    {"MCMoveOffsetStep", &CMCMoveOffsetStep::_CreateInstance, {kInput, kSettings, kParameters}},
    {"MCVerifyPos", &CMCVerifyPos::_CreateInstance, {kInput, kSettings, kParameters}},
    {"MCStop", &CMCStop::_CreateInstance, {kInput, kParameters, kSettings}},
    {"MCJog", &CMCJog::_CreateInstance, {kInput, kParameters, kMotionParameters}},
    {"MCRunProgram", &CMCRunProgram::_CreateInstance, {kInput, kParameters}},
    {"MCPosition", &CMCPosition::_CreateInstance, {kInput, kParameters}},
    {"MCCarriageMapStep", &CMCCarriageMapStep::_CreateInstance, {kInput, kParameters}},
    {"MCScannerRead", &CMCSCannerReadStep::_CreateInstance, {kBareInput, kParameters}},
    {"MCScannerWrite", &CMCSCannerWriteStep::_CreateInstance, {kBareInput, kParameters}},
};

TEST_F(StepPages, EachStepNamesItsPagesInDisplayOrder) {
  for (const PageStep& step : kPageSteps) {
    SmartPtrAttach<IUIPropertyPageSpecify> specify(
        Create<IUIPropertyPageSpecify>(step.create, IID_IUIPropertyPageSpecify));
    ASSERT_NE(specify.Get(), nullptr) << step.name;
    INamedCollection* pages = nullptr;
    // Preset to 0x1 so that any write to the third argument is detectable.
    IUnknown* extra = reinterpret_cast<IUnknown*>(0x1);
    ASSERT_EQ(specify->GetPages(0, &pages, &extra), S_OK) << step.name;
    ASSERT_NE(pages, nullptr) << step.name;
    EXPECT_EQ(PagesOf(pages), step.pages) << step.name;
    EXPECT_EQ(extra, reinterpret_cast<IUnknown*>(0x1)) << step.name << ": the third argument is not written";
    EXPECT_EQ(pages->Release(), 0) << step.name;
    EXPECT_EQ(specify.Detach()->Release(), 0) << step.name;
  }
}

TEST_F(StepPages, EntryNamesAreEmptyStringsExceptTheScannersBarePage) {
  for (const PageStep& step : kPageSteps) {
    SmartPtrAttach<IUIPropertyPageSpecify> specify(
        Create<IUIPropertyPageSpecify>(step.create, IID_IUIPropertyPageSpecify));
    SmartPtrAttach<INamedCollection> pages;
    ASSERT_EQ(specify->GetPages(0, &pages, nullptr), S_OK) << step.name;
    for (LONG i = 0; i < static_cast<LONG>(step.pages.size()); ++i) {
      // Preset to 0x1 so the check sees whether get_ItemName wrote null or wrote nothing.
      IString* name = reinterpret_cast<IString*>(0x1);
      // The return value is not checked; only the written name is compared.
      pages->get_ItemName(i, &name);
      // Compares the text of the expected entry, not its address.
      bool bare = step.pages[i] == kBareInput;
      if (bare) {
        EXPECT_EQ(name, nullptr) << step.name << " page " << i;
      } else {
        ASSERT_NE(name, nullptr) << step.name << " page " << i;
        EXPECT_EQ(TakeText(name), L"") << step.name << " page " << i;
      }
    }
  }
}

TEST_F(StepPages, TwoCallsGiveTwoCollections) {
  for (const PageStep& step : kPageSteps) {
    SmartPtrAttach<IUIPropertyPageSpecify> specify(
        Create<IUIPropertyPageSpecify>(step.create, IID_IUIPropertyPageSpecify));
    SmartPtrAttach<INamedCollection> first;
    SmartPtrAttach<INamedCollection> second;
    ASSERT_EQ(specify->GetPages(0, &first, nullptr), S_OK);
    ASSERT_EQ(specify->GetPages(0, &second, nullptr), S_OK);
    EXPECT_NE(first.Get(), second.Get()) << step.name;
    LONG count = 0;
    ASSERT_EQ(second->get_Count(&count), S_OK);
    // The second collection has exactly the step's entries, so nothing was kept over from the
    // first call.
    EXPECT_EQ(count, static_cast<LONG>(step.pages.size())) << step.name << ": no entries carried over";
    EXPECT_EQ(specify->GetPages(0, nullptr, nullptr), E_POINTER) << step.name;
  }
}

// Stands in for a collection provider that has no collection to give.
ISuperCollection* NoCollection() { return nullptr; }

TEST_F(StepPages, WithoutACollectionThereIsNoPageList) {
  // Preset to 0x1 so the test sees that CreatePropertyPages clears the output on failure.
  INamedCollection* pages = reinterpret_cast<INamedCollection*>(0x1);
  EXPECT_LT(CreatePropertyPages(&NoCollection, kMotionStepPages, &pages), 0);
  EXPECT_EQ(pages, nullptr);
}

}  // namespace
