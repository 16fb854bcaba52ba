// The Carriage map ("MCCarriageMapStep"), Scanner read ("MCScannerRead") and
// Scanner write ("MCScannerWrite") steps against recording devices: what
// they declare, the vectors and arguments they hand over, the outputs they
// write and leave alone, their results without a device, and which of the
// scanner read step's outputs a folder-stream file keeps.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "HostComponents.h"
#include "HostStreams.h"
#include "MCCarriageMapStep.h"
#include "MCScannerReadStep.h"
#include "MCScannerWriteStep.h"
#include "MotionStepHarness.h"
#include "RecordingCarriage.h"
#include "RecordingScanner.h"
#include "StepInputs.h"
#include "TextOf.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Builds a numbered parameter name: L"InputPos" and 3 give L"InputPos3".
std::wstring Member(const wchar_t* prefix, int k) { return prefix + std::to_wstring(k); }

// Asks for the interface and releases the reference it got, so the probe leaves the step's count
// as it was. A failing HRESULT or a null answer gives false.
bool Answers(IUnknown* step, const IID& iid) {
  IUnknown* answer = nullptr;
  if (step->QueryInterface(iid, reinterpret_cast<void**>(&answer)) < 0 || !answer) return false;
  answer->Release();
  return true;
}

// The object a parameter holds (null when it holds none), with one
// reference.
IUnknown* StepObject(IUnknown* step, const wchar_t* name) {
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  LONG index = StepParameterIndex(step, name);
  SmartPtrAttach<IVariant> value;
  // Any missing piece gives null: a step without IParameters, a name StepParameterIndex does not
  // find (negative index), a failing read or an empty variant.
  if (!parameters || index < 0 || parameters->get_ItemVariant(index, &value) < 0 || !value) return nullptr;
  IUnknown* object = nullptr;
  // A variant that holds no object leaves object null, so a number in the parameter also reads as
  // none.
  if (value->IsObject()) value->get_Object(&object);
  return object;
}

// Reads OutputPos1 to OutputPos8 in order as value text, where a double shows as L"d:1.5" and a
// long as L"i:-4".
std::vector<std::wstring> Outputs(IUnknown* step) {
  std::vector<std::wstring> values;
  for (int k = 1; k <= 8; ++k) values.push_back(StepValue(step, Member(L"OutputPos", k).c_str()));
  return values;
}

// values[0] goes to InputPos1, values[1] to InputPos2 and so on. Inputs past values.size() keep
// what they held.
void SetInputs(IUnknown* step, const std::vector<double>& values) {
  for (size_t k = 0; k < values.size(); ++k) {
    SetStepDouble(step, Member(L"InputPos", static_cast<int>(k + 1)).c_str(), values[k]);
  }
}

// Stores -k as a long in OutputPosk, so an output the run leaves alone reads back as L"i:-k",
// while a written one shows as a double.
void MarkOutputs(IUnknown* step) {
  for (int k = 1; k <= 8; ++k) SetStepLong(step, Member(L"OutputPos", k).c_str(), -k);
}

// A fixture with the host, and a check that every recording device made in
// a test was given back.
class DeviceStepTest : public HostFixture {
 protected:
  // Live device counts are taken after the host is up, so TearDown requires every recording device
  // made during this test to be released again.
  void SetUp() override {
    HostFixture::SetUp();
    m_CarriagesBefore = CRecordingCarriage::Live();
    m_ScannersBefore = CRecordingScanner::Live();
  }
  void TearDown() override {
    EXPECT_EQ(CRecordingCarriage::Live(), m_CarriagesBefore) << "a carriage reference was not given back";
    EXPECT_EQ(CRecordingScanner::Live(), m_ScannersBefore) << "a scanner reference was not given back";
    HostFixture::TearDown();
  }

  // Takes the reference NewStepObject returns without adding one. A failed creation is reported,
  // but the null step is still returned.
  SmartPtr<IUnknown> NewStep(CREATEFUNCTION create) {
    SmartPtr<IUnknown> step;
    step.Attach(NewStepObject(create));
    EXPECT_NE(step.Get(), nullptr);
    return step;
  }

  int m_CarriagesBefore = 0;
  int m_ScannersBefore = 0;
};

class CarriageMapStepTest : public DeviceStepTest {
 protected:
  void SetUp() override {
    DeviceStepTest::SetUp();
    m_Carriage.Attach(CRecordingCarriage::Create());
  }
  // The fixture's carriage is released before the base class compares live counts; in the other
  // order, the still-held carriage would make that check fail.
  void TearDown() override {
    m_Carriage.Release();
    DeviceStepTest::TearDown();
  }
  // Binds the fixture's carriage to input 0 through its ICarriage base, then sets NbAxis, and sets
  // JointToWorld to 1 or 0.
  SmartPtr<IUnknown> MapStep(LONG count, bool jointToWorld) {
    SmartPtr<IUnknown> step = NewStep(&CMCCarriageMapStep::_CreateInstance);
    EXPECT_EQ(BindStepInput(step, 0, static_cast<ICarriage*>(m_Carriage.Get())), S_OK);
    SetStepLong(step, L"NbAxis", count);
    SetStepLong(step, L"JointToWorld", jointToWorld ? 1 : 0);
    return step;
  }
  SmartPtr<CRecordingCarriage> m_Carriage;
};

class ScannerStepTest : public DeviceStepTest {
 protected:
  void SetUp() override {
    DeviceStepTest::SetUp();
    m_Scanner.Attach(CRecordingScanner::Create());
  }
  void TearDown() override {
    m_Scanner.Release();
    DeviceStepTest::TearDown();
  }
  // The recording scanner is handed over through its IMCScanner base, the interface the read
  // step's Scanner input declares.
  IUnknown* ScannerObject() { return static_cast<IMCScanner*>(m_Scanner.Get()); }
  SmartPtr<IUnknown> ReadStep() {
    SmartPtr<IUnknown> step = NewStep(&CMCSCannerReadStep::_CreateInstance);
    EXPECT_EQ(BindStepInput(step, 0, ScannerObject()), S_OK);
    return step;
  }
  SmartPtr<CRecordingScanner> m_Scanner;
};

// Carriage map -----------------------------------------------------------------------------

TEST_F(CarriageMapStepTest, DeclaresCountDirectionPositionsAndTheCarriageInput) {
  SmartPtr<IUnknown> step = NewStep(&CMCCarriageMapStep::_CreateInstance);
  // ElementsAreArray compares in order, so the expected list also fixes the declaration order: the
  // two settings, then InputPos1 to 8, then OutputPos1 to 8.
  std::vector<StepParameter> expected = {{L"NbAxis", L"i:0", 3, L""}, {L"JointToWorld", L"i:0", 0x13, L""}};
  for (int k = 1; k <= 8; ++k) expected.push_back({Member(L"InputPos", k), L"i:0", 5, L""});
  for (int k = 1; k <= 8; ++k) expected.push_back({Member(L"OutputPos", k), L"i:0", 0x40005, L""});
  EXPECT_THAT(StepParameters(step), ElementsAreArray(expected));
  EXPECT_TRUE(HasInputs(step, {L"Carriage"}, {&IID_ICarriage}));
  EXPECT_TRUE(Answers(step, IID_IReplicableObject));
  EXPECT_FALSE(Answers(step, IID_IMotionSettingsBase));
}

TEST_F(CarriageMapStepTest, JointToWorldConvertsTheInputsAndWritesTheResult) {
  // NbAxis 3 with four inputs set: the carriage should get only 10, 20 and 30. Its three results
  // fill OutputPos1 to 3, while 4 to 8 keep their marks.
  SmartPtr<IUnknown> step = MapStep(3, true);
  SetInputs(step, {10, 20, 30, 40});
  m_Carriage->SetWorldResult(true, {1.5, -2.5, 3.5});
  MarkOutputs(step);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  std::vector<CarriageCall> calls = m_Carriage->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operation, "JointToWorld");
  EXPECT_THAT(calls[0].input, ElementsAre(10, 20, 30)) << "NbAxis coordinates go in";
  EXPECT_THAT(Outputs(step),
              ElementsAre(L"d:1.5", L"d:-2.5", L"d:3.5", L"i:-4", L"i:-5", L"i:-6", L"i:-7", L"i:-8"));
}

TEST_F(CarriageMapStepTest, WorldToJointWritesAsManyOutputsAsTheCarriageHasJoints) {
  // World to joint: the step first asks for the joint count (4), then converts. Of the six
  // results, only four outputs are written.
  SmartPtr<IUnknown> step = MapStep(2, false);
  SetInputs(step, {100, 50});
  m_Carriage->SetJointCount(4);
  m_Carriage->SetJointResult({1, 2, 3, 4, 5, 6});
  MarkOutputs(step);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  EXPECT_EQ(m_Carriage->Operations(), (std::vector<std::string>{"get_JointCount", "WorldToJoint"}));
  // Calls()[1] is the conversion that follows get_JointCount; outputCount is the size of the
  // joints vector handed to the carriage.
  CarriageCall conversion = m_Carriage->Calls()[1];
  EXPECT_THAT(conversion.input, ElementsAre(100, 50));
  EXPECT_EQ(conversion.outputCount, 4) << "the joints vector is sized to the joint count";
  EXPECT_THAT(Outputs(step), ElementsAre(L"d:1", L"d:2", L"d:3", L"d:4", L"i:-5", L"i:-6", L"i:-7", L"i:-8"));
}

TEST_F(CarriageMapStepTest, OutputCountRules) {
  struct Case {
    const char* label;
    LONG count;
    bool supply;
    std::vector<double> result;
    std::vector<std::wstring> expected;
  };
  // Traced: twelve results stop at eight outputs, and an empty vector or none writes nothing.
  // NbAxis 0 sends an empty input yet writes both results, leaving OutputPos3 to 8 marked.
  const Case cases[] = {
      {"twelve results write eight outputs", 3, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       {L"d:1", L"d:2", L"d:3", L"d:4", L"d:5", L"d:6", L"d:7", L"d:8"}},
      {"an empty result leaves every output", 3, true, {},
       {L"i:-1", L"i:-2", L"i:-3", L"i:-4", L"i:-5", L"i:-6", L"i:-7", L"i:-8"}},
      {"no result vector leaves every output", 3, false, {},
       {L"i:-1", L"i:-2", L"i:-3", L"i:-4", L"i:-5", L"i:-6", L"i:-7", L"i:-8"}},
      {"NbAxis 0 still converts", 0, true, {7, 8},
       {L"d:7", L"d:8", L"i:-3", L"i:-4", L"i:-5", L"i:-6", L"i:-7", L"i:-8"}},
  };
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = MapStep(c.count, true);
    m_Carriage->SetWorldResult(c.supply, c.result);
    MarkOutputs(step);
    EXPECT_EQ(TurnOnStep(step), S_OK) << c.label;
    EXPECT_EQ(Outputs(step), c.expected) << c.label;
  }
  // One carriage serves all four cases, so its calls accumulate. calls[3] is the NbAxis 0 run, and
  // hasInput tells an empty vector apart from no vector.
  std::vector<CarriageCall> calls = m_Carriage->Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_TRUE(calls[3].hasInput);
  EXPECT_THAT(calls[3].input, IsEmpty()) << "NbAxis 0 converts an empty vector";
}

TEST_F(CarriageMapStepTest, OutputsPastTheConvertedCountKeepAnEarlierRun) {
  SmartPtr<IUnknown> step = MapStep(3, true);
  // The first run writes five outputs and the second only two. OutputPos3 to 5 keep 3, 4 and 5
  // from the first run, and 6 to 8, never marked here, read as L"i:0".
  m_Carriage->SetWorldResult(true, {1, 2, 3, 4, 5});
  ASSERT_EQ(TurnOnStep(step), S_OK);
  m_Carriage->SetWorldResult(true, {9, 8});
  ASSERT_EQ(TurnOnStep(step), S_OK);
  EXPECT_THAT(Outputs(step), ElementsAre(L"d:9", L"d:8", L"d:3", L"d:4", L"d:5", L"i:0", L"i:0", L"i:0"));
}

TEST_F(CarriageMapStepTest, CoordinatesPastTheEighthAreZeroNotOutputs) {
  // NbAxis 10 exceeds the eight InputPos parameters, so the two extra coordinates are expected to
  // be sent as 0.
  SmartPtr<IUnknown> step = MapStep(10, true);
  SetInputs(step, {1, 2, 3, 4, 5, 6, 7, 8});
  SetStepDouble(step, L"OutputPos1", 111);
  SetStepDouble(step, L"OutputPos2", 222);
  m_Carriage->SetWorldResult(true, {});
  EXPECT_EQ(TurnOnStep(step), S_OK);
  ASSERT_EQ(m_Carriage->Calls().size(), 1u);
  EXPECT_THAT(m_Carriage->Calls()[0].input, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 0, 0));
}

TEST_F(CarriageMapStepTest, ANegativeCountConvertsNothing) {
  // A negative NbAxis still makes one conversion call, with an empty input vector, and the run
  // succeeds.
  SmartPtr<IUnknown> step = MapStep(-5, true);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  ASSERT_EQ(m_Carriage->Calls().size(), 1u);
  EXPECT_THAT(m_Carriage->Calls()[0].input, IsEmpty());
}

TEST_F(CarriageMapStepTest, WithoutACarriageNothingIsTouched) {
  // A plain variant answers no ICarriage, so binding it must behave like binding nothing: E_FAIL,
  // with all eight marks kept.
  SmartPtrAttach<IVariant> notACarriage(IVCreate(1));
  struct Case {
    const char* label;
    IUnknown* bound;
  };
  const Case cases[] = {{"nothing bound", nullptr}, {"an object without ICarriage", notACarriage.Get()}};
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewStep(&CMCCarriageMapStep::_CreateInstance);
    if (c.bound) {
      ASSERT_EQ(BindStepInput(step, 0, c.bound), S_OK);
    }
    SetStepLong(step, L"NbAxis", 2);
    MarkOutputs(step);
    EXPECT_EQ(TurnOnStep(step), E_FAIL) << c.label;
    EXPECT_THAT(Outputs(step), ElementsAre(L"i:-1", L"i:-2", L"i:-3", L"i:-4", L"i:-5", L"i:-6", L"i:-7", L"i:-8"))
        << c.label;
  }
}

// A conversion the carriage fails is the run's failure, whatever the
// carriage left in the output vector: the outputs stay as they were.
TEST_F(CarriageMapStepTest, AFailingConversionFailsTheRunAndLeavesTheOutputs) {
  // Each pass makes one operation fail. get_JointCount and WorldToJoint are reached only in the
  // world-to-joint direction, so the direction is chosen from the failing name.
  for (const char* failing : {"get_JointCount", "WorldToJoint", "JointToWorld"}) {
    SmartPtr<IUnknown> step = MapStep(1, std::string(failing) == "JointToWorld");
    MarkOutputs(step);
    m_Carriage->SetStatus(failing, E_UNEXPECTED);
    m_Carriage->SetJointCount(2);
    m_Carriage->SetJointResult({6, 7});
    m_Carriage->SetWorldResult(true, {6, 7});
    EXPECT_EQ(TurnOnStep(step), E_UNEXPECTED) << failing;
    EXPECT_THAT(Outputs(step), ElementsAre(L"i:-1", L"i:-2", L"i:-3", L"i:-4", L"i:-5", L"i:-6", L"i:-7", L"i:-8"))
        << failing;
    // The carriage is shared by the passes, so its status is reset before the next operation is
    // made to fail.
    m_Carriage->SetStatus(failing, S_OK);
  }
}

// Scanner read -------------------------------------------------------------------------------

TEST_F(ScannerStepTest, TheReadStepDeclaresInputsAndOutputs) {
  SmartPtr<IUnknown> step = NewStep(&CMCSCannerReadStep::_CreateInstance);
  // Compared in order: three settings, then the five outputs Points, PointCount, Raw, Time and
  // Counter. PointFill carries the choice text L"xy|xz|yz".
  EXPECT_THAT(StepParameters(step),
              ElementsAre(StepParameter{L"ReadTimeout(ms)", L"i:5000", 3, L""},
                          StepParameter{L"PointFill", L"i:0", 0x43, L"xy|xz|yz"},
                          StepParameter{L"AddZeros", L"i:0", 0x13, L""},
                          StepParameter{L"Points", L"i:0", 0x4040027, L""},
                          StepParameter{L"PointCount", L"i:0", 0x4040003, L""},
                          StepParameter{L"Raw", L"i:0", 0x4040027, L""},
                          StepParameter{L"Time", L"i:0", 0x4040005, L""},
                          StepParameter{L"Counter", L"i:0", 0x4040003, L""}));
  EXPECT_TRUE(HasInputs(step, {L"Scanner"}, {&IID_IMCScanner}));
  EXPECT_FALSE(Answers(step, IID_IReplicableObject));
}

TEST_F(ScannerStepTest, ArmsOnlyWithAPositiveTimeoutAndPassesFillAndZeros) {
  struct Case {
    LONG timeout, pointFill, addZeros;
    std::vector<std::string> calls;
  };
  // Arm() comes only with a positive timeout: 5000 and 1 arm, while 0 and -20 go straight to Read.
  // In the last case only the low 16 bits reach Read: 0x10001 gives 1 and 0x20002 gives 2.
  const Case cases[] = {
      {5000, 0, 0, {"Arm()", "Read(0,0)"}},
      {1, 2, 1, {"Arm()", "Read(2,1)"}},
      {0, 1, 0, {"Read(1,0)"}},
      {-20, 2, 0, {"Read(2,0)"}},
      {10, 0x10001, 0x20002, {"Arm()", "Read(1,2)"}},  // cut to 16 bits
  };
  for (const Case& c : cases) {
    // A fresh scanner per case keeps CallTexts to this run's calls; the fixture's scanner is not
    // used here.
    SmartPtr<CRecordingScanner> scanner;
    scanner.Attach(CRecordingScanner::Create());
    SmartPtr<IUnknown> step = NewStep(&CMCSCannerReadStep::_CreateInstance);
    ASSERT_EQ(BindStepInput(step, 0, static_cast<IMCScanner*>(scanner.Get())), S_OK);
    SetStepLong(step, L"ReadTimeout(ms)", c.timeout);
    SetStepLong(step, L"PointFill", c.pointFill);
    SetStepLong(step, L"AddZeros", c.addZeros);
    EXPECT_EQ(TurnOnStep(step), S_OK) << "timeout " << c.timeout;
    EXPECT_EQ(scanner->CallTexts(), c.calls) << "timeout " << c.timeout;
  }
}

TEST_F(ScannerStepTest, PublishesTheReading) {
  struct Case {
    const char* label;
    IUnknown* points;
    LONG expectedCount;
  };
  SmartPtrAttach<ISuperCollection> collection(BASEObject::CreateNamedCollection());
  for (int i = 0; i < 3; ++i) {
    SmartPtrAttach<IString> name(ISCreate(L"p"));
    SmartPtrAttach<IVariant> value(IVCreate(i));
    collection->Add(name, value, nullptr, 0);
  }
  SmartPtrAttach<IDblVector> vector(BASEObject::CreateDBLVector());
  vector->put_Count(6);
  SmartPtrAttach<IVariant> neither(IVCreate(9));
  // PointCount follows the kind of points object: a collection of three entries gives 3, a vector
  // put to 6 gives 6, and a variant with no count gives 0.
  const Case cases[] = {
      {"a collection of points", collection.Get(), 3},
      {"a vector", vector.Get(), 6},
      {"an object that has no count", neither.Get(), 0},
  };
  SmartPtrAttach<IDblVector> raw(BASEObject::CreateDBLVector());
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = ReadStep();
    m_Scanner->SetReading(c.points, raw, 1234.5, 17);
    EXPECT_EQ(TurnOnStep(step), S_OK) << c.label;
    SmartPtrAttach<IUnknown> points(StepObject(step, L"Points"));
    // Identity is checked only where the points object has a count; for the plain variant only
    // PointCount is checked.
    if (c.points != neither.Get()) {
      EXPECT_TRUE(IsSameObject(points, c.points)) << c.label;
    }
    EXPECT_EQ(StepValue(step, L"PointCount"), L"i:" + std::to_wstring(c.expectedCount)) << c.label;
    SmartPtrAttach<IUnknown> rawHeld(StepObject(step, L"Raw"));
    EXPECT_TRUE(IsSameObject(rawHeld, raw)) << c.label;
    EXPECT_EQ(StepValue(step, L"Time"), L"d:1234.5") << c.label;
    EXPECT_EQ(StepValue(step, L"Counter"), L"i:17") << c.label;
  }
}

TEST_F(ScannerStepTest, AReadingWithoutPointsStillPublishesTheRest) {
  SmartPtr<IUnknown> step = ReadStep();
  SmartPtrAttach<IDblVector> points(BASEObject::CreateDBLVector());
  points->put_Count(4);
  // The first reading sets PointCount to 4, so the second reading, with no points, must clear both
  // the Points object and the count rather than keep them.
  m_Scanner->SetReading(points, nullptr, 2.0, 1);
  ASSERT_EQ(TurnOnStep(step), S_OK);
  ASSERT_EQ(StepValue(step, L"PointCount"), L"i:4");

  m_Scanner->SetReading(nullptr, nullptr, 3.5, 2);
  EXPECT_EQ(TurnOnStep(step), S_OK);
  SmartPtrAttach<IUnknown> held(StepObject(step, L"Points"));
  EXPECT_EQ(held.Get(), nullptr) << "the points of the earlier reading are gone";
  EXPECT_EQ(StepValue(step, L"PointCount"), L"i:0");
  EXPECT_EQ(StepValue(step, L"Time"), L"d:3.5");
  EXPECT_EQ(StepValue(step, L"Counter"), L"i:2");
}

TEST_F(ScannerStepTest, WithoutAReadableScannerNoOutputIsTouched) {
  SmartPtr<CRecordingScanner> writeOnly;
  writeOnly.Attach(CRecordingScanner::Create(SCANNER_WRITES));
  struct Case {
    const char* label;
    IUnknown* bound;
  };
  // The write-only device is bound through its IMCScannerWrite base, and the run must fail with
  // E_FAIL just as it does with nothing bound.
  const Case cases[] = {{"nothing bound", nullptr},
                        {"a scanner that only writes", static_cast<IMCScannerWrite*>(writeOnly.Get())}};
  for (const Case& c : cases) {
    SmartPtr<IUnknown> step = NewStep(&CMCSCannerReadStep::_CreateInstance);
    if (c.bound) {
      ASSERT_EQ(BindStepInput(step, 0, c.bound), S_OK);
    }
    // Counter and Time are preset so that a run that touched them would show; both must read back
    // unchanged.
    SetStepLong(step, L"Counter", 5);
    SetStepDouble(step, L"Time", 6.5);
    EXPECT_EQ(TurnOnStep(step), E_FAIL) << c.label;
    EXPECT_EQ(StepValue(step, L"Counter"), L"i:5") << c.label;
    EXPECT_EQ(StepValue(step, L"Time"), L"d:6.5") << c.label;
  }
  // The run must not call the write-only scanner at all.
  EXPECT_THAT(writeOnly->CallTexts(), IsEmpty());
}

TEST_F(ScannerStepTest, AFolderFileKeepsCountTimeAndCounterButNotTheObjects) {
  SmartPtr<IUnknown> step = ReadStep();
  SmartPtrAttach<IDblVector> points(BASEObject::CreateDBLVector());
  points->put_Count(5);
  SmartPtrAttach<IDblVector> raw(BASEObject::CreateDBLVector());
  m_Scanner->SetReading(points, raw, 87.25, 12);
  SetStepLong(step, L"PointFill", 2);
  ASSERT_EQ(TurnOnStep(step), S_OK);
  // The step is saved only after a run, so its outputs hold real values. The file is then opened
  // directly to see which names it keeps.
  std::string path = TestFilePath("scanner_read.fold");
  ASSERT_EQ(SaveStepToFolderFile(step, path), S_OK);

  // What the file holds.
  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"FolderStreamFile"), &IID_IStreamFile)));
  ASSERT_NE(file.Get(), nullptr);
  std::wstring widePath(path.begin(), path.end());
  ASSERT_EQ(file->Open(widePath.c_str(), STREAMFILE_READ), S_OK);
  SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(file.Get());
  ASSERT_NE(entries.Get(), nullptr);
  // A name counts as held when get_Index succeeds; the index itself is not used.
  auto holds = [&](const wchar_t* name) {
    SmartPtrAttach<IString> key(ISCreate(name));
    LONG index = -1;
    return entries->get_Index(key, &index) >= 0;
  };
  // The three settings and the three number outputs are kept, while the object outputs Points and
  // Raw are not written.
  for (const wchar_t* kept : {L"ReadTimeout(ms)", L"PointFill", L"AddZeros", L"PointCount", L"Time", L"Counter"}) {
    EXPECT_TRUE(holds(kept)) << TextOf(SmartPtrAttach<IString>(ISCreate(kept)));
  }
  EXPECT_FALSE(holds(L"Points"));
  EXPECT_FALSE(holds(L"Raw"));

  // What a new step takes from it.
  SmartPtr<IUnknown> loaded = NewStep(&CMCSCannerReadStep::_CreateInstance);
  ASSERT_EQ(LoadStepFromFolderFile(loaded, path), S_OK);
  EXPECT_EQ(StepValue(loaded, L"PointFill"), L"i:2");
  EXPECT_EQ(StepValue(loaded, L"PointCount"), L"i:5");
  EXPECT_EQ(StepValue(loaded, L"Time"), L"d:87.25");
  EXPECT_EQ(StepValue(loaded, L"Counter"), L"i:12");
  // The loaded step has not run, so its object outputs still show the default L"i:0".
  EXPECT_EQ(StepValue(loaded, L"Points"), L"i:0") << "until the step runs";
  EXPECT_EQ(StepValue(loaded, L"Raw"), L"i:0");
}

// Scanner write -------------------------------------------------------------------------------

TEST_F(ScannerStepTest, TheWriteStepDeclaresTwoInputsAndItsTimeout) {
  SmartPtr<IUnknown> step = NewStep(&CMCSCannerWriteStep::_CreateInstance);
  // The write step declares only its timeout. Its two inputs are the scanner, through
  // IMCScannerWrite, and any object, through IUnknown.
  EXPECT_THAT(StepParameters(step), ElementsAre(StepParameter{L"ReadTimeout(ms)", L"i:5000", 3, L""}));
  EXPECT_TRUE(HasInputs(step, {L"Scanner", L"Object"}, {&IID_IMCScannerWrite, &IID_IUnknown}));
  EXPECT_TRUE(Answers(step, IID_IReplicableObject));
}

TEST_F(ScannerStepTest, WritesTheBoundObjectOrNull) {
  // The first run, with nothing on input 1, writes null. The second writes the bound vector even
  // with timeout 0 and a scanner whose Write returns E_FAIL, and both runs give S_OK.
  SmartPtr<IUnknown> step = NewStep(&CMCSCannerWriteStep::_CreateInstance);
  ASSERT_EQ(BindStepInput(step, 0, static_cast<IMCScannerWrite*>(m_Scanner.Get())), S_OK);
  EXPECT_EQ(TurnOnStep(step), S_OK);

  SmartPtrAttach<IDblVector> object(BASEObject::CreateDBLVector());
  ASSERT_EQ(BindStepInput(step, 1, object), S_OK);
  SetStepLong(step, L"ReadTimeout(ms)", 0);  // not read by a run
  m_Scanner->SetStatus("Write", E_FAIL);     // nor is the scanner's answer
  EXPECT_EQ(TurnOnStep(step), S_OK);

  std::vector<ScannerCall> calls = m_Scanner->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "Write(null)");
  EXPECT_EQ(calls[1].text, "Write(object)");
  EXPECT_TRUE(IsSameObject(calls[1].object, object));
}

TEST_F(ScannerStepTest, AScannerThatOnlyReadsCannotBeWritten) {
  SmartPtr<CRecordingScanner> readOnly;
  // A read-only device bound through IMCScanner does not serve the write step: the run fails with
  // E_FAIL, and the device records no call.
  readOnly.Attach(CRecordingScanner::Create(SCANNER_READS));
  SmartPtr<IUnknown> step = NewStep(&CMCSCannerWriteStep::_CreateInstance);
  EXPECT_EQ(TurnOnStep(step), E_FAIL) << "nothing bound";
  ASSERT_EQ(BindStepInput(step, 0, static_cast<IMCScanner*>(readOnly.Get())), S_OK);
  SmartPtrAttach<IVariant> object(IVCreate(1));
  ASSERT_EQ(BindStepInput(step, 1, object), S_OK);
  EXPECT_EQ(TurnOnStep(step), E_FAIL);
  EXPECT_THAT(readOnly->CallTexts(), IsEmpty());
}

}  // namespace
