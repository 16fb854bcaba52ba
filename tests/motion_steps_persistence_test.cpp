// Saving and loading the motion steps with their motion settings: through
// IDataPersist into a real folder-stream file (parameters, inputs, then the
// "MotionSettings" object entry), through the parameters' XML form plus the
// settings' own persistence into a real XML file, and the streams that
// IDataPersist leaves alone.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <float.h>
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HostComponents.h"
#include "HostStreams.h"
#include "MCHomeStep.h"
#include "MCInitialize.h"
#include "MCMoveOffsetStep.h"
#include "MCMoveStep.h"
#include "MCRunProgram.h"
#include "MCStop.h"
#include "MotionStepHarness.h"
#include "TextOf.h"

namespace {

struct Setting {
  const wchar_t* name;
  bool real;
  double value;
};

struct StepCase {
  const char* component;
  CREATEFUNCTION create;
  SHORT mask;
  std::vector<Setting> settings;
};

std::vector<StepCase> Cases() {
  return {
      {"MCHomeStep", &CMCHomeStep::_CreateInstance, 0x0003, {{L"WaitToComplete", false, 0}}},
      {"MCStop", &CMCStop::_CreateInstance, 0x0006, {{L"DisableAxis", false, 1}}},
      {"MCMoveStep",
       &CMCMoveStep::_CreateInstance,
       0x0005,
       {{L"PositionTolerance", true, 0.25},
        {L"WaitToComplete", false, 0},
        {L"PositionAxis1", true, 12.5},
        {L"PositionAxis2", true, -3.75},
        {L"PositionAxis8", true, 1e6}}},
      {"MCMoveOffsetStep",
       &CMCMoveOffsetStep::_CreateInstance,
       static_cast<SHORT>(0x8001),
       {{L"PositionTolerance", true, 0.5},
        {L"Wait", false, 2},
        {L"OffsetAxis1", true, -5},
        {L"OffsetAxis3", false, 4},
        {L"UseReference", false, 1},
        {L"Reference1", true, 100.125}}},
      {"MCInitialize", &CMCInitialize::_CreateInstance, 0x000F, {{L"RunMethod", false, 5}, {L"Wait", false, 1}}},
  };
}

void Configure(IUnknown* step, const StepCase& c) {
  EXPECT_EQ(SetStepAxisMask(step, c.mask), S_OK);
  for (const Setting& s : c.settings) {
    if (s.real) {
      SetStepDouble(step, s.name, s.value);
    } else {
      SetStepLong(step, s.name, static_cast<LONG>(s.value));
    }
  }
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The parameters as names, flags and numeric values: the XML form writes
// numbers as text, and a real with a whole value reads back as an integer.
struct NumericParameter {
  std::wstring name;
  LONG flags;
  double value;
  bool operator==(const NumericParameter& other) const {
    return name == other.name && flags == other.flags && value == other.value;
  }
};

void PrintTo(const NumericParameter& parameter, std::ostream* out) {
  *out << std::string(parameter.name.begin(), parameter.name.end()) << "=" << parameter.value << " (flags 0x"
       << std::hex << parameter.flags << std::dec << ")";
}

std::vector<NumericParameter> NumericParameters(IUnknown* step) {
  std::vector<NumericParameter> result;
  for (const StepParameter& parameter : StepParameters(step)) {
    result.push_back({parameter.name, parameter.flags, StepDouble(step, parameter.name.c_str())});
  }
  return result;
}

class MotionStepPersistenceTest : public MotionStepTest {};

TEST_F(MotionStepPersistenceTest, FolderStreamFileRoundTrip) {
  for (const StepCase& c : Cases()) {
    SCOPED_TRACE(c.component);
    const std::string path = TestFilePath(std::string(c.component) + ".fsf");
    std::vector<StepParameter> saved;
    {
      SmartPtr<IUnknown> step = NewBoundStep(c.create);
      Configure(step, c);
      saved = StepParameters(step);
      ASSERT_EQ(SaveStepToFolderFile(step, path), S_OK);
    }
    SmartPtr<IUnknown> fresh = NewStep(c.create);
    ASSERT_NE(StepParameters(fresh), saved) << "the test must change something";
    ASSERT_NE(StepAxisMask(fresh), c.mask);
    EXPECT_EQ(LoadStepFromFolderFile(fresh, path), S_OK);
    EXPECT_EQ(StepParameters(fresh), saved);
    EXPECT_EQ(StepAxisMask(fresh), c.mask) << "the settings object was loaded with the step";
  }
}

TEST_F(MotionStepPersistenceTest, TheFolderHoldsTheSettingsEntryAfterTheParameters) {
  const std::string path = TestFilePath("home-entries.fsf");
  SmartPtr<IUnknown> step = NewStep(&CMCHomeStep::_CreateInstance);
  ASSERT_EQ(SetStepAxisMask(step, 0x0009), S_OK);
  ASSERT_EQ(SaveStepToFolderFile(step, path), S_OK);

  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"FolderStreamFile"), &IID_IStreamFile)));
  ASSERT_EQ(file->Open(std::wstring(path.begin(), path.end()).c_str(), STREAMFILE_READ), S_OK);
  SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(file.Get());
  ASSERT_NE(entries.Get(), nullptr);
  LONG count = 0;
  entries->get_Count(&count);
  std::vector<std::wstring> names;
  for (LONG i = 0; i < count; ++i) {
    SmartPtrAttach<IString> name;
    entries->get_ItemName(i, &name);
    names.push_back(TextOf(name));
  }
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), L"MotionSettings");
  EXPECT_NE(std::find(names.begin(), names.end(), L"WaitToComplete"), names.end());
}

TEST_F(MotionStepPersistenceTest, XMLFileRoundTripThroughParametersAndSettings) {
  for (const StepCase& c : Cases()) {
    SCOPED_TRACE(c.component);
    const std::string path = TestFilePath(std::string(c.component) + ".xml");
    std::vector<NumericParameter> saved;
    {
      SmartPtr<IUnknown> step = NewBoundStep(c.create);
      Configure(step, c);
      saved = NumericParameters(step);
      ASSERT_EQ(SaveStepToXMLFile(step, path), S_OK);
    }
    EXPECT_NE(FileText(path).find("MotionSettings"), std::string::npos) << FileText(path);
    SmartPtr<IUnknown> fresh = NewStep(c.create);
    ASSERT_NE(NumericParameters(fresh), saved) << "the test must change something";
    EXPECT_EQ(LoadStepFromXMLFile(fresh, path), S_OK);
    EXPECT_EQ(NumericParameters(fresh), saved);
    EXPECT_EQ(StepAxisMask(fresh), c.mask);
  }
}

TEST_F(MotionStepPersistenceTest, IDataPersistLeavesOtherStreamsAlone) {
  const std::string path = TestFilePath("move-through-persist.xml");
  SmartPtr<IUnknown> step = NewStep(&CMCMoveStep::_CreateInstance);
  ASSERT_EQ(SetStepAxisMask(step, 0x0003), S_OK);
  SetStepDouble(step, L"PositionAxis1", 42.0);
  SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(step.Get());
  EXPECT_EQ(persist->Save(nullptr, 0), S_OK);
  EXPECT_EQ(persist->Load(nullptr, 0), S_OK);
  {
    SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"XMLStreamFile"), &IID_IStreamFile)));
    ASSERT_EQ(file->Open(std::wstring(path.begin(), path.end()).c_str(), STREAMFILE_WRITE), S_OK);
    SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file.Get());
    EXPECT_EQ(persist->Save(xml, 0), S_OK);
    ASSERT_EQ(file->Commit(), S_OK);
  }
  const std::string text = FileText(path);
  EXPECT_EQ(text.find("PositionAxis1"), std::string::npos) << "nothing is written to an XML stream: " << text;

  // Loading from an XML stream through IDataPersist reads nothing either.
  const std::string full = TestFilePath("move-full.xml");
  ASSERT_EQ(SaveStepToXMLFile(step, full), S_OK);
  SmartPtr<IUnknown> fresh = NewStep(&CMCMoveStep::_CreateInstance);
  {
    SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"XMLStreamFile"), &IID_IStreamFile)));
    ASSERT_EQ(file->Open(std::wstring(full.begin(), full.end()).c_str(), STREAMFILE_READ), S_OK);
    SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file.Get());
    SmartPtrIID<IDataPersist, &IID_IDataPersist> freshPersist(fresh.Get());
    EXPECT_EQ(freshPersist->Load(xml, 0), S_OK);
  }
  EXPECT_EQ(StepDouble(fresh, L"PositionAxis1"), 0.0);
  EXPECT_EQ(StepAxisMask(fresh), -1);
}

TEST_F(MotionStepPersistenceTest, AFolderWithoutSettingsStillLoadsTheParameters) {
  const std::string path = TestFilePath("stop-parameters-only.fsf");
  {
    SmartPtr<IUnknown> step = NewStep(&CMCStop::_CreateInstance);
    SetStepLong(step, L"DisableAxis", 1);
    SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"FolderStreamFile"), &IID_IStreamFile)));
    ASSERT_EQ(file->Open(std::wstring(path.begin(), path.end()).c_str(), STREAMFILE_WRITE), S_OK);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file.Get());
    SmartPtrIID<IParameters, &IID_IParameters> parameters(step.Get());
    ASSERT_EQ(parameters->Params_SaveFolderStream(folder, PERSIST_COMPACT), S_OK);
    ASSERT_EQ(file->Commit(), S_OK);
  }
  SmartPtr<IUnknown> fresh = NewStep(&CMCStop::_CreateInstance);
  ASSERT_EQ(SetStepAxisMask(fresh, 0x0002), S_OK);
  EXPECT_EQ(LoadStepFromFolderFile(fresh, path), S_OK);
  EXPECT_EQ(StepLong(fresh, L"DisableAxis"), 1);
  EXPECT_EQ(StepAxisMask(fresh), 0x0002) << "the settings object keeps its mask";
}

TEST_F(MotionStepPersistenceTest, AStepWithoutSettingsSavesAndLoads) {
  const std::string path = TestFilePath("home-without-settings.fsf");
  ScopedRefusedComponents refused(m_Collection, MotionSettingsComponents());
  SmartPtr<IUnknown> step = NewStep(&CMCHomeStep::_CreateInstance);
  SetStepLong(step, L"WaitToComplete", 0);
  ASSERT_EQ(SaveStepToFolderFile(step, path), S_OK);
  SmartPtr<IUnknown> fresh = NewStep(&CMCHomeStep::_CreateInstance);
  EXPECT_EQ(LoadStepFromFolderFile(fresh, path), S_OK);
  EXPECT_EQ(StepLong(fresh, L"WaitToComplete"), 0);
}

void SetStepText(IUnknown* step, const wchar_t* name, const wchar_t* text) {
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  LONG index = StepParameterIndex(step, name);
  ASSERT_TRUE(parameters.Get() && index >= 0);
  SmartPtrAttach<IString> string(ISCreate(text));
  SmartPtrAttach<IVariant> variant(IVCreate(string.Get()));
  EXPECT_EQ(parameters->put_Item(index, variant), S_OK);
}

// The step's parameters alone, in their compact XML form, to a file and back.
LONG SaveParametersToXMLFile(IUnknown* step, const std::string& path) {
  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"XMLStreamFile"), &IID_IStreamFile)));
  if (!file.Get()) return E_FAIL;
  LONG status = file->Open(std::wstring(path.begin(), path.end()).c_str(), STREAMFILE_WRITE);
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file.Get());
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  if (status < 0 || !xml.Get() || !parameters.Get()) return E_FAIL;
  status = parameters->Params_SaveXML(xml, PERSIST_COMPACT);
  return status < 0 ? status : file->Commit();
}

LONG LoadParametersFromXMLFile(IUnknown* step, const std::string& path) {
  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"XMLStreamFile"), &IID_IStreamFile)));
  if (!file.Get()) return E_FAIL;
  LONG status = file->Open(std::wstring(path.begin(), path.end()).c_str(), STREAMFILE_READ);
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file.Get());
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  if (status < 0 || !xml.Get() || !parameters.Get()) return E_FAIL;
  return parameters->Params_LoadXML(xml, 0, 0);
}

TEST_F(MotionStepPersistenceTest, XMLFileGivesBackTextsIntegersAndRealsExactly) {
  const std::string programPath = TestFilePath("run-program-values.xml");
  {
    SmartPtr<IUnknown> step = NewStep(&CMCRunProgram::_CreateInstance);
    SetStepText(step, L"ProgramName", L"007");
    SetStepText(step, L"RoutineName", L"12.50");
    SetStepLong(step, L"WaitTime", INT32_MAX);
    ASSERT_EQ(SaveParametersToXMLFile(step, programPath), S_OK);
  }
  SmartPtr<IUnknown> program = NewStep(&CMCRunProgram::_CreateInstance);
  EXPECT_EQ(LoadParametersFromXMLFile(program, programPath), S_OK);
  EXPECT_EQ(StepValue(program, L"ProgramName"), L"s:007") << FileText(programPath);
  EXPECT_EQ(StepValue(program, L"RoutineName"), L"s:12.50");
  EXPECT_EQ(StepValue(program, L"WaitTime"), L"i:2147483647");

  const std::string movePath = TestFilePath("move-values.xml");
  const Setting reals[] = {{L"PositionTolerance", true, DBL_MIN},
                           {L"PositionAxis1", true, 1e300},
                           {L"PositionAxis2", true, -DBL_MAX},
                           {L"PositionAxis3", true, 0.1 + 0.2},
                           {L"PositionAxis4", true, 1e9},
                           {L"PositionAxis5", true, -0.0}};
  {
    SmartPtr<IUnknown> step = NewStep(&CMCMoveStep::_CreateInstance);
    for (const Setting& s : reals) SetStepDouble(step, s.name, s.value);
    ASSERT_EQ(SaveStepToXMLFile(step, movePath), S_OK);
  }
  SmartPtr<IUnknown> move = NewStep(&CMCMoveStep::_CreateInstance);
  EXPECT_EQ(LoadStepFromXMLFile(move, movePath), S_OK);
  for (const Setting& s : reals) {
    EXPECT_EQ(StepValue(move, s.name).substr(0, 2), L"d:") << "a real stays a real: " << StepValue(move, s.name);
    EXPECT_EQ(StepDouble(move, s.name), s.value) << FileText(movePath);
    EXPECT_EQ(signbit(StepDouble(move, s.name)), signbit(s.value));
  }
}

}  // namespace
