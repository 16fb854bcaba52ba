// Every step reads and writes the parameter it means, wherever the host has
// put it: after IParameters::Sort (either order) and after a Load that
// replaces every parameter, each step sends the same commands and writes
// the same outputs as in its own order; a step whose parameter is gone
// (renamed, or not in the file it was rebuilt from) fails its run with
// 0x80004005 before it sends anything or writes any parameter, except the
// Move offset step's "mcBad", which reports the failed run.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <wchar.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "HostComponents.h"
#include "HostMotion.h"
#include "HostStreams.h"
#include "MotionStepCommon.h"
#include "MotionStepHarness.h"
#include "RecordingCarriage.h"
#include "RecordingScanner.h"
#include "StepClasses.h"
#include "TextOf.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Commands holds controller command texts in order. Values holds (name, StepValue text) pairs such
// as "d:12.5" or "i:0".
typedef std::vector<std::string> Commands;
typedef std::vector<std::pair<std::wstring, std::wstring>> Values;

const LONG kSortAscending = 0;
const LONG kSortDescending = 2;

template <class T>
T* StepClass(IUnknown* step) {
  // The IUnknown is cast down through CObject<T> to T. This is only valid when step was made by
  // T's factory, as every caller's RunCase pairs them.
  return static_cast<T*>(static_cast<CObject<T>*>(step));
}

template <class T>
LONG ExecuteStep(IUnknown* step) {
  // This calls Execute directly with a null argument, skipping TurnOn, and returns Execute's
  // status.
  return StepClass<T>(step)->Execute(nullptr);
}

LONG SortStep(IUnknown* step, LONG mode) {
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  // Returns E_NOINTERFACE when the step has no IParameters.
  return parameters ? parameters->Sort(mode) : E_NOINTERFACE;
}

LONG RenameStepParameter(IUnknown* step, const wchar_t* name, const wchar_t* newName) {
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  LONG index = StepParameterIndex(step, name);
  // Returns E_INVALIDARG when the step has no IParameters or no parameter matches name. Otherwise
  // it returns IParameters::Rename's status.
  if (!parameters || index < 0) return E_INVALIDARG;
  SmartPtrAttach<IString> text(ISCreate(newName));
  return parameters->Rename(index, text);
}

void SetStepText(IUnknown* step, const wchar_t* name, const wchar_t* text) {
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  LONG index = StepParameterIndex(step, name);
  // An ASSERT in this void helper returns only from the helper. The calling test goes on with the
  // value unset.
  ASSERT_TRUE(parameters.Get() && index >= 0);
  SmartPtrAttach<IString> value(ISCreate(text));
  EXPECT_EQ(parameters->put_Item(index, value), S_OK);
}

LONG DoAction(IUnknown* step, LONG action) {
  SmartPtrIID<IUIVerbCollectionSpecify, &IID_IUIVerbCollectionSpecify> verbs(step);
  // The tests call this with 101 and check its status. A step without IUIVerbCollectionSpecify
  // gives E_NOINTERFACE.
  return verbs ? verbs->DoAction(action, nullptr) : E_NOINTERFACE;
}

// Loads the folder file at path into step with the given mode.
LONG LoadStepFromFolderFile(IUnknown* step, const std::string& path, LONG mode) {
  // The file object is created by name, opened for reading, and viewed as an IFolderStream. A
  // negative Open status is returned as it is; a missing interface gives E_FAIL.
  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"FolderStreamFile"), &IID_IStreamFile)));
  if (!file) return E_FAIL;
  // The path is widened character by character, which is correct only for ASCII paths.
  std::wstring widePath(path.begin(), path.end());
  LONG status = file->Open(widePath.c_str(), STREAMFILE_READ);
  if (status < 0) return status;
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file.Get());
  SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(step);
  if (!folder || !persist) return E_FAIL;
  return persist->Load(folder, mode);
}

std::vector<std::wstring> ParameterNames(IUnknown* step) {
  std::vector<std::wstring> names;
  for (const StepParameter& parameter : StepParameters(step)) names.push_back(parameter.name);
  return names;
}

class StepParameterPlacesTest : public MotionStepTest {
 protected:
  void SetUp() override {
    MotionStepTest::SetUp();
    // Live counts are taken before this test's devices exist. TearDown compares them after
    // release, so any reference a step kept fails the test.
    m_CarriagesBefore = CRecordingCarriage::Live();
    m_ScannersBefore = CRecordingScanner::Live();
    // Attach takes over the reference Create returned without adding another.
    m_Carriage.Attach(CRecordingCarriage::Create());
    m_Scanner.Attach(CRecordingScanner::Create());
  }
  void TearDown() override {
    m_Carriage.Release();
    m_Scanner.Release();
    EXPECT_EQ(CRecordingCarriage::Live(), m_CarriagesBefore) << "a carriage reference was not given back";
    EXPECT_EQ(CRecordingScanner::Live(), m_ScannersBefore) << "a scanner reference was not given back";
    MotionStepTest::TearDown();
  }

  // One step set up to run: how it is made, bound and configured (by
  // parameter name), how it runs, and what the run must give.
  struct RunCase {
    const char* label;
    std::function<SmartPtr<IUnknown>()> make;
    std::function<LONG(IUnknown*)> run;
    LONG result;
    Commands commands;  // controller commands
    Values values;      // parameters after the run, as StepValue
    std::vector<std::string> deviceCalls;  // the scanner's or the carriage's calls
  };

  // The make lambdas capture the controller and the scanner and carriage pointers as they are now.
  // ClearDevices replaces those devices, so the cases must be built again after each ClearDevices.
  std::vector<RunCase> RunCases() {
    CRecordingController* controller = Controller();
    CRecordingScanner* scanner = m_Scanner.Get();
    CRecordingCarriage* carriage = m_Carriage.Get();
    // NewBoundStep makes the step. A mask of 0 leaves its axis mask as made.
    auto bound = [this](CREATEFUNCTION create, SHORT mask) {
      SmartPtr<IUnknown> step = NewBoundStep(create);
      if (mask != 0) {
        EXPECT_EQ(SetStepAxisMask(step, mask), S_OK);
      }
      return step;
    };
    return {
        {"Move",
         [=] {
           SmartPtr<IUnknown> step = bound(&CMCMoveStep::_CreateInstance, 0x0003);
           SetStepDouble(step, L"PositionAxis1", 100);
           SetStepDouble(step, L"PositionAxis2", 200);
           SetStepDouble(step, L"PositionTolerance", 0.5);
           SetStepLong(step, L"WaitToComplete", 1);
           // An arrival error of 0.4 lies within the 0.5 tolerance, so the run succeeds. The next
           // case's 0.6 exceeds it and fails with E_FAIL.
           controller->SetArrivalError(1, 0.4);
           return step;
         },
         &ExecuteStep<CMCMoveStep>, S_OK, {"Move(0x0003,[100,200],1)"}, {}, {}},
        {"Move out of its tolerance",
         [=] {
           SmartPtr<IUnknown> step = bound(&CMCMoveStep::_CreateInstance, 0x0003);
           SetStepDouble(step, L"PositionAxis1", 100);
           SetStepDouble(step, L"PositionAxis2", 200);
           SetStepDouble(step, L"PositionTolerance", 0.5);
           SetStepLong(step, L"WaitToComplete", 0);
           controller->SetArrivalError(1, 0.6);
           return step;
         },
         &ExecuteStep<CMCMoveStep>, E_FAIL, {"Move(0x0003,[100,200],0)"}, {}, {}},
        {"Move offset from the current position",
         [=] {
           SmartPtr<IUnknown> step = bound(&CMCMoveOffsetStep::_CreateInstance, 0x0005);
           SetStepDouble(step, L"OffsetAxis1", 1);
           SetStepDouble(step, L"OffsetAxis2", 2);
           SetStepDouble(step, L"PositionTolerance", 0.5);
           SetStepLong(step, L"Wait", 2);
           // Mask 0x0005 selects axes 0 and 2, whose positions are 10 and 30. Adding the offsets 1
           // and 2 gives the command's targets, 11 and 32.
           controller->SetPositions({10, 20, 30, 40});
           return step;
         },
         &ExecuteStep<CMCMoveOffsetStep>, S_OK, {"Move(0x0005,[11,32],2)"}, {{L"mcBad", L"i:0"}}, {}},
        {"Move offset from the reference",
         [=] {
           SmartPtr<IUnknown> step = bound(&CMCMoveOffsetStep::_CreateInstance, 0x0001);
           // With UseReference set, the base is Reference1 rather than the current position: 100 +
           // (−5) = 95.
           SetStepLong(step, L"UseReference", 1);
           SetStepDouble(step, L"Reference1", 100);
           SetStepDouble(step, L"OffsetAxis1", -5);
           return step;
         },
         &ExecuteStep<CMCMoveOffsetStep>, S_OK, {"Move(0x0001,[95],1)"}, {{L"mcBad", L"i:0"}}, {}},
        {"Verify position",
         [=] {
           SmartPtr<IUnknown> step = bound(&CMCVerifyPos::_CreateInstance, 0x0003);
           SetStepDouble(step, L"PositionAxis1", 1.0);
           SetStepDouble(step, L"PositionAxis2", 2.0);
           // The position errors are |1.5 − 1.0| = 0.5 and |1.0 − 2.0| = 1.0. MaxPositionError
           // reports the larger, 1.
           controller->SetPositions({1.5, 1.0, 0, 0});
           controller->SetAxisStatus(1, 1);
           return step;
         },
         &ExecuteStep<CMCVerifyPos>, S_OK, {}, {{L"MaxPositionError", L"d:1"}, {L"mcNotReady", L"i:2"}}, {}},
        {"Jog",
         [=] {
           SmartPtr<IUnknown> step = bound(&CMCJog::_CreateInstance, 0x0005);
           SetStepDouble(step, L"SpeedAxis1", 10);
           SetStepDouble(step, L"SpeedAxis3", 30);
           return step;
         },
         &ExecuteStep<CMCJog>, S_OK, {"Jog(0x0005,[10,30,0,0])"}, {}, {}},
        {"Jog turned off",
         [=] {
           SmartPtr<IUnknown> step = bound(&CMCJog::_CreateInstance, 0x0005);
           // With Turn On at 0, the step sends Stop for its mask instead of a Jog.
           SetStepLong(step, L"Turn On", 0);
           SetStepDouble(step, L"SpeedAxis1", 10);
           return step;
         },
         &ExecuteStep<CMCJog>, S_OK, {"Stop(0x0005)"}, {}, {}},
        {"Position",
         [=] {
           SmartPtr<IUnknown> step = bound(&CMCPosition::_CreateInstance, 0);
           // With two axes, only PositionAxis1 and PositionAxis2 are written. PositionAxis8 keeps
           // i:0.
           controller->SetAxisCount(2);
           controller->SetPositions({12.5, -3.0});
           return step;
         },
         &ExecuteStep<CMCPosition>, S_OK, {},
         {{L"PositionAxis1", L"d:12.5"}, {L"PositionAxis2", L"d:-3"}, {L"PositionAxis8", L"i:0"}}, {}},
        {"Initialize, initialise and home",
         [=] {
           SmartPtr<IUnknown> step = bound(&CMCInitialize::_CreateInstance, 0x0001);
           SetStepLong(step, L"RunMethod", 1);
           SetStepLong(step, L"Wait", 1);
           controller->SetAxisStatus(0, 1);
           return step;
         },
         &ExecuteStep<CMCInitialize>, S_OK, {"Initialize()", "EnableAxis(0,1)", "Home(0x0001,1)"},
         {{L"MachineError", L"i:2"}, {L"RunMethod", L"i:1"}, {L"Wait", L"i:1"}}, {}},
        {"Run program",
         [=] {
           SmartPtr<IUnknown> step = bound(&CMCRunProgram::_CreateInstance, 0);
           SetStepText(step, L"ProgramName", L"Weld");
           SetStepText(step, L"RoutineName", L"Seam");
           SetStepLong(step, L"WaitTime", 250);
           SetStepLong(step, L"Auxilary Flags", 3);
           return step;
         },
         &ExecuteStep<CMCRunProgram>, S_OK, {"LoadProgram(\"Weld\")", "RunRoutine(\"Seam\",250,3)"}, {}, {}},
        {"Carriage map",
         [=] {
           SmartPtr<IUnknown> step;
           // This step is not bound to the controller. Its input 0 is the recording carriage,
           // whose JointToWorld result becomes OutputPos1 and OutputPos2.
           step.Attach(NewStepObject(&CMCCarriageMapStep::_CreateInstance));
           EXPECT_EQ(BindStepInput(step, 0, static_cast<ICarriage*>(carriage)), S_OK);
           SetStepLong(step, L"NbAxis", 2);
           SetStepLong(step, L"JointToWorld", 1);
           SetStepDouble(step, L"InputPos1", 10);
           SetStepDouble(step, L"InputPos2", 20);
           carriage->SetWorldResult(true, {1.5, -2.5});
           return step;
         },
         &ExecuteStep<CMCCarriageMapStep>, S_OK, {},
         {{L"OutputPos1", L"d:1.5"}, {L"OutputPos2", L"d:-2.5"}, {L"InputPos1", L"d:10"}, {L"NbAxis", L"i:2"}},
         {"JointToWorld[10,20]"}},
        {"Scanner read",
         [=] {
           SmartPtr<IUnknown> step;
           step.Attach(NewStepObject(&CMCSCannerReadStep::_CreateInstance));
           EXPECT_EQ(BindStepInput(step, 0, static_cast<IMCScanner*>(scanner)), S_OK);
           SetStepLong(step, L"ReadTimeout(ms)", 0);
           SetStepLong(step, L"PointFill", 2);
           SetStepLong(step, L"AddZeros", 1);
           // The scanner returns four points, so PointCount reads 4. Time and Counter take the 1.5
           // and 7 given with the reading.
           SmartPtrAttach<IDblVector> points(BASEObject::CreateDBLVector());
           points->put_Count(4);
           scanner->SetReading(points, nullptr, 1.5, 7);
           return step;
         },
         &ExecuteStep<CMCSCannerReadStep>, S_OK, {},
         {{L"PointCount", L"i:4"}, {L"Time", L"d:1.5"}, {L"Counter", L"i:7"}, {L"PointFill", L"i:2"},
          {L"ReadTimeout(ms)", L"i:0"}},
         {"Read(2,1)"}},
    };
  }

  // The calls the scanner and the carriage were given, as text.
  std::vector<std::string> DeviceCalls() {
    // Scanner calls come first, then carriage calls. A JointToWorld call is shown with its inputs,
    // for example "JointToWorld[10,20]"; any other carriage call is shown by name only.
    std::vector<std::string> calls = m_Scanner->CallTexts();
    for (const CarriageCall& call : m_Carriage->Calls()) {
      if (call.operation != "JointToWorld") {
        calls.push_back(call.operation);
        continue;
      }
      std::string text = call.operation + "[";
      for (size_t i = 0; i < call.input.size(); ++i) {
        std::ostringstream entry;
        entry << call.input[i];
        text += (i ? "," : "") + entry.str();
      }
      calls.push_back(text + "]");
    }
    return calls;
  }

  void ClearDevices() {
    Controller()->ClearCalls();
    // Fresh recorders start with no calls. The old ones must still have been released for
    // TearDown's live check to pass.
    m_Scanner.Attach(CRecordingScanner::Create());
    m_Carriage.Attach(CRecordingCarriage::Create());
  }

  SmartPtr<CRecordingCarriage> m_Carriage;
  SmartPtr<CRecordingScanner> m_Scanner;
  int m_CarriagesBefore = 0;
  int m_ScannersBefore = 0;
};

// Reordered by Sort -----------------------------------------------------------------------

TEST_F(StepParameterPlacesTest, EveryStepRunsTheSameAfterSortingItsParameters) {
  // An order of -1 stands for no sort: the step's parameters stay as made.
  const std::pair<const char*, LONG> orders[] = {
      {"as made", -1}, {"sorted ascending", kSortAscending}, {"sorted descending", kSortDescending}};
  for (const auto& order : orders) {
    // There is no bound in the loop header because the cases are rebuilt after ClearDevices on
    // every pass. The loop ends once k runs past their count.
    for (size_t k = 0;; ++k) {
      ClearDevices();
      std::vector<RunCase> cases = RunCases();
      if (k >= cases.size()) break;
      const RunCase& c = cases[k];
      std::string label = std::string(c.label) + ", " + order.first;
      // Axis count and positions are reset before make, because some cases change them; Position
      // sets two axes.
      Controller()->SetAxisCount(4);
      Controller()->SetPositions({0, 0, 0, 0});
      SmartPtr<IUnknown> step = c.make();
      if (order.second >= 0) {
        std::vector<std::wstring> before = ParameterNames(step);
        ASSERT_EQ(SortStep(step, order.second), S_OK) << label;
        // Only the descending sort must change the order. An ascending sort may leave the order as
        // it was made.
        if (order.second == kSortDescending) {
          ASSERT_NE(ParameterNames(step), before) << label << ": the sort is to move parameters";
        }
      }
      Controller()->ClearCalls();
      EXPECT_EQ(c.run(step), c.result) << label;
      EXPECT_EQ(Controller()->CommandTexts(), c.commands) << label;
      for (const auto& value : c.values) {
        EXPECT_EQ(StepValue(step, value.first.c_str()), value.second) << label << ": " << value.first;
      }
      EXPECT_EQ(DeviceCalls(), c.deviceCalls) << label;
      // The controller persists across cases, so the arrival errors and axis statuses set by one
      // case are put back before the next.
      for (SHORT axis = 0; axis < 4; ++axis) Controller()->SetArrivalError(axis, 0.0);
      Controller()->SetAllAxisStatus(3);
    }
  }
}

TEST_F(StepParameterPlacesTest, TrainWritesTheFamilyItMeansAfterASort) {
  struct Case {
    const char* label;
    CREATEFUNCTION create;
    const wchar_t* family;
  };
  const Case cases[] = {
      {"Move", &CMCMoveStep::_CreateInstance, L"PositionAxis"},
      {"Move offset", &CMCMoveOffsetStep::_CreateInstance, L"Reference"},
      {"Verify position", &CMCVerifyPos::_CreateInstance, L"PositionAxis"},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewBoundStep(c.create);
    ASSERT_EQ(SetStepAxisMask(step, 0x0005), S_OK);
    Controller()->SetPositions({1.5, 2.5, 3.5, 4.5});
    ASSERT_EQ(SortStep(step, kSortDescending), S_OK);
    std::vector<StepParameter> before = StepParameters(step);
    EXPECT_EQ(DoAction(step, 101), S_OK) << c.label;
    std::vector<StepParameter> after = StepParameters(step);
    // Parameters are compared by index, which holds only because the action does not reorder them.
    ASSERT_EQ(after.size(), before.size());
    // Only the first two members change: axis 0 into member 1, axis 2 into 2.
    for (size_t i = 0; i < after.size(); ++i) {
      const std::wstring first = std::wstring(c.family) + L"1";
      const std::wstring second = std::wstring(c.family) + L"2";
      if (after[i].name == first) {
        EXPECT_EQ(after[i].value, L"d:1.5") << c.label;
      } else if (after[i].name == second) {
        EXPECT_EQ(after[i].value, L"d:3.5") << c.label;
      } else {
        EXPECT_EQ(after[i], before[i]) << c.label;
      }
    }
  }
}

// Rebuilt by a Load that replaces every parameter --------------------------------------------

TEST_F(StepParameterPlacesTest, AMoveRebuiltInAnotherOrderMovesToItsOwnPositions) {
  // PositionAxis3's 300 lies outside mask 0x0003. The saved step is sorted before saving, so the
  // file holds the parameters in sorted order.
  SmartPtr<IUnknown> saved = NewBoundStep(&CMCMoveStep::_CreateInstance);
  ASSERT_EQ(SetStepAxisMask(saved, 0x0003), S_OK);
  SetStepDouble(saved, L"PositionAxis1", 100);
  SetStepDouble(saved, L"PositionAxis2", 200);
  SetStepDouble(saved, L"PositionAxis3", 300);
  ASSERT_EQ(SortStep(saved, kSortAscending), S_OK);
  std::string path = TestFilePath("sorted_move.fold");
  ASSERT_EQ(SaveStepToFolderFile(saved, path), S_OK);

  SmartPtr<IUnknown> loaded = NewBoundStep(&CMCMoveStep::_CreateInstance);
  ASSERT_EQ(LoadStepFromFolderFile(loaded, path, PERSIST_REPLACEALL), S_OK);
  std::vector<std::wstring> order = ParameterNames(saved);
  std::vector<std::wstring> rebuilt = ParameterNames(loaded);
  // The loaded step may hold more parameters than the file. Only its leading names are compared
  // with the saved order.
  ASSERT_GE(rebuilt.size(), order.size());
  rebuilt.resize(order.size());
  ASSERT_EQ(rebuilt, order) << "rebuilt in the file's order";
  Controller()->ClearCalls();
  EXPECT_EQ(ExecuteStep<CMCMoveStep>(loaded), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Move(0x0003,[100,200],1)"));
}

TEST_F(StepParameterPlacesTest, AScannerReadRebuiltWithoutItsObjectOutputsWritesNothing) {
  SmartPtr<IUnknown> step;
  step.Attach(NewStepObject(&CMCSCannerReadStep::_CreateInstance));
  ASSERT_EQ(BindStepInput(step, 0, static_cast<IMCScanner*>(m_Scanner.Get())), S_OK);
  SetStepLong(step, L"PointCount", 3);
  SetStepDouble(step, L"Time", 2.5);
  SetStepLong(step, L"Counter", 4);
  std::string path = TestFilePath("scanner_read_replaced.fold");
  ASSERT_EQ(SaveStepToFolderFile(step, path), S_OK);
  // The file holds no "Points" and no "Raw": rebuilt from it, the step has
  // nowhere to put them.
  ASSERT_EQ(LoadStepFromFolderFile(step, path, PERSIST_REPLACEALL), S_OK);
  std::vector<std::wstring> names = ParameterNames(step);
  ASSERT_EQ(std::count(names.begin(), names.end(), L"Points"), 0);
  std::vector<StepParameter> before = StepParameters(step);

  SmartPtrAttach<IDblVector> points(BASEObject::CreateDBLVector());
  points->put_Count(6);
  m_Scanner->SetReading(points, points, 9.5, 11);
  // The run fails before it reads the scanner, so neither the parameters nor the scanner's calls
  // change.
  EXPECT_EQ(TurnOnStep(step), E_FAIL);
  EXPECT_EQ(StepParameters(step), before) << "no output is written anywhere";
  EXPECT_THAT(m_Scanner->CallTexts(), IsEmpty()) << "no reading is taken that cannot be published";
}

// Missing parameters ------------------------------------------------------------------------------

TEST_F(StepParameterPlacesTest, AStepWhoseParameterIsGoneFailsWithoutTouchingAnything) {
  const size_t caseCount = RunCases().size();
  // Each step loses one of its parameters, in turn its first and its last.
  const std::vector<std::pair<const char*, std::vector<const wchar_t*>>> lost = {
      {"Move", {L"PositionTolerance", L"PositionAxis8"}},
      {"Move out of its tolerance", {L"WaitToComplete"}},
      {"Move offset from the current position", {L"PositionTolerance", L"Reference8"}},
      {"Move offset from the reference", {L"UseReference"}},
      {"Verify position", {L"MaxPositionError", L"PositionAxis8"}},
      {"Jog", {L"Turn On", L"SpeedAxis8"}},
      {"Jog turned off", {L"SpeedAxis1"}},
      {"Position", {L"PositionAxis1", L"PositionAxis8"}},
      {"Initialize, initialise and home", {L"RunMethod", L"Wait", L"MachineError"}},
      {"Run program", {L"ProgramName", L"Auxilary Flags"}},
      {"Carriage map", {L"NbAxis", L"OutputPos8"}},
      {"Scanner read", {L"ReadTimeout(ms)", L"Counter"}},
  };
  // The lost list must follow RunCases in order. The count check here and the label check below
  // stop the test if the two drift apart.
  ASSERT_EQ(lost.size(), caseCount);
  for (size_t k = 0; k < caseCount; ++k) {
    for (const wchar_t* name : lost[k].second) {
      ClearDevices();
      std::vector<RunCase> cases = RunCases();
      const RunCase& c = cases[k];
      ASSERT_STREQ(lost[k].first, c.label);
      // Each wide character is narrowed as it is, which is correct for these ASCII names.
      std::string label = std::string(c.label) + " without " + std::string(name, name + wcslen(name));
      SmartPtr<IUnknown> step = c.make();
      // Once renamed to "Renamed", the step can no longer find the parameter by its own name.
      ASSERT_EQ(RenameStepParameter(step, name, L"Renamed"), S_OK) << label;
      std::vector<StepParameter> before = StepParameters(step);
      Controller()->ClearCalls();
      EXPECT_EQ(c.run(step), E_FAIL) << label;
      // Controller calls of any kind are checked, not only commands: the run must fail before it
      // touches the controller.
      EXPECT_THAT(Controller()->Calls(), IsEmpty()) << label;
      EXPECT_THAT(DeviceCalls(), IsEmpty()) << label;
      std::vector<StepParameter> after = StepParameters(step);
      ASSERT_EQ(after.size(), before.size()) << label;
      for (size_t i = 0; i < after.size(); ++i) {
        if (after[i].name == L"mcBad") {
          // Only the Move offset step's mcBad may change, to i:1, reporting the failed run.
          EXPECT_EQ(after[i].value, L"i:1") << label << ": the failed run is reported";
        } else {
          EXPECT_EQ(after[i], before[i]) << label;
        }
      }
      for (SHORT axis = 0; axis < 4; ++axis) Controller()->SetArrivalError(axis, 0.0);
      Controller()->SetAllAxisStatus(3);
    }
  }
}

TEST_F(StepParameterPlacesTest, TrainWithAMemberGoneStoresNothing) {
  struct Case {
    const char* label;
    CREATEFUNCTION create;
    const wchar_t* lost;
  };
  const Case cases[] = {
      {"Move", &CMCMoveStep::_CreateInstance, L"PositionAxis8"},
      {"Move offset", &CMCMoveOffsetStep::_CreateInstance, L"Reference3"},
      {"Verify position", &CMCVerifyPos::_CreateInstance, L"PositionAxis1"},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewBoundStep(c.create);
    Controller()->SetPositions({1.5, 2.5, 3.5, 4.5});
    ASSERT_EQ(RenameStepParameter(step, c.lost, L"Renamed"), S_OK) << c.label;
    std::vector<StepParameter> before = StepParameters(step);
    Controller()->ClearCalls();
    // The teach did not happen, and the action says so.
    EXPECT_EQ(DoAction(step, 101), STEPPARAMETER_MISSING) << c.label;
    EXPECT_EQ(StepParameters(step), before) << c.label;
    EXPECT_THAT(Controller()->Calls(), IsEmpty()) << c.label;
  }
}

TEST_F(StepParameterPlacesTest, HomeAndStopWithTheirParameterGoneSendNothing) {
  const std::pair<CREATEFUNCTION, const wchar_t*> cases[] = {
      {&CMCHomeStep::_CreateInstance, L"WaitToComplete"},
      {&CMCStop::_CreateInstance, L"DisableAxis"},
  };
  for (const auto& c : cases) {
    SmartPtr<IUnknown> step = NewBoundStep(c.first);
    Controller()->ClearCalls();
    // A first run with every parameter present must send commands, so the later empty call list is
    // caused by the rename.
    EXPECT_EQ(TurnOnStep(step), S_OK) << std::wstring(c.second);
    EXPECT_FALSE(Controller()->CommandTexts().empty());
    ASSERT_EQ(RenameStepParameter(step, c.second, L"Renamed"), S_OK);
    Controller()->ClearCalls();
    EXPECT_EQ(TurnOnStep(step), E_FAIL) << std::wstring(c.second);
    EXPECT_THAT(Controller()->Calls(), IsEmpty()) << std::wstring(c.second);
  }
}

TEST_F(StepParameterPlacesTest, NamesCompareAsTheCollectionsLookupDoes) {
  // ASCII letters without regard to case: a name written in other capitals
  // is the same parameter, wherever it stands.
  SmartPtr<IUnknown> step = NewBoundStep(&CMCMoveStep::_CreateInstance);
  ASSERT_EQ(SetStepAxisMask(step, 0x0003), S_OK);
  SetStepDouble(step, L"PositionAxis1", 100);
  SetStepDouble(step, L"PositionAxis2", 200);
  // The renamed parameter is then moved by the sort, and WaitToComplete's lower-case name must
  // still give the wait of 1.
  ASSERT_EQ(RenameStepParameter(step, L"PositionAxis2", L"POSITIONAXIS2"), S_OK);
  ASSERT_EQ(SortStep(step, kSortAscending), S_OK);
  ASSERT_EQ(RenameStepParameter(step, L"WaitToComplete", L"waittocomplete"), S_OK);
  Controller()->ClearCalls();
  EXPECT_EQ(ExecuteStep<CMCMoveStep>(step), S_OK);
  EXPECT_THAT(Controller()->CommandTexts(), ElementsAre("Move(0x0003,[100,200],1)"));
}

TEST_F(StepParameterPlacesTest, ANameThatOnlyBeginsOrContinuesLikeTheParametersIsNotIt) {
  // Each text replaces the name of Position's last parameter, where it
  // stands; only a name that folds to it character for character, to its
  // end, is still that parameter.
  const struct {
    const char* label;
    std::wstring name;
    LONG result;
  } cases[] = {
      {"the same name in other capitals", L"positionAXIS8", S_OK},
      {"its beginning", L"PositionAxis", E_FAIL},
      {"one character more", L"PositionAxis81", E_FAIL},
      {"a terminator and more inside", std::wstring(L"PositionAxis8\0x", 15), E_FAIL},
      {"a terminator in place of its last character", std::wstring(L"PositionAxis\0", 13), E_FAIL},
      {"empty", L"", E_FAIL},
  };
  for (const auto& c : cases) {
    ClearDevices();
    std::vector<RunCase> runs = RunCases();
    // Position is found by its label, so the case is reached wherever it stands in the list.
    auto position = std::find_if(runs.begin(), runs.end(), [](const RunCase& r) {
      return std::string(r.label) == "Position";
    });
    ASSERT_NE(position, runs.end());
    SmartPtr<IUnknown> step = position->make();
    SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
    LONG index = StepParameterIndex(step, L"PositionAxis8");
    ASSERT_TRUE(parameters.Get() && index >= 0) << c.label;
    SmartPtrAttach<IString> text(ISCreate(L""));
    // The text is set with an explicit length so embedded terminators stay part of the name.
    ASSERT_EQ(text->SetText({static_cast<LONG>(c.name.size()), c.name.c_str()}), S_OK) << c.label;
    ASSERT_EQ(parameters->Rename(index, text), S_OK) << c.label;
    Controller()->ClearCalls();
    EXPECT_EQ(position->run(step), c.result) << c.label;
    // Only the failing cases check the calls. Position sends no controller commands even when it
    // succeeds.
    if (c.result < 0) {
      EXPECT_THAT(Controller()->Calls(), IsEmpty()) << c.label;
    }
  }
}

}  // namespace
