// Saving and loading the motion steps with their motion settings: through
// IDataPersist into a real folder-stream file (parameters, inputs, then the
// "MotionSettings" object entry), through the parameters' XML form plus the
// settings' own persistence into a real XML file, through IDataPersist into
// a real XML file (parameters, then the "MotionSettings" element), the
// streams IDataPersist refuses, and loading while a run is in progress.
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
#include "BindingTestObjects.h"
#include "MotionStepHarness.h"
#include "TextOf.h"

namespace {

// One parameter value to write before saving: real picks SetStepDouble, otherwise the value goes
// through SetStepLong after a static_cast to LONG, so only whole values survive that path
// unchanged.
struct Setting {
  const wchar_t* name;
  bool real;
  double value;
};

// A step component with its factory, the axis mask for its settings object and the parameter
// values written before each save; the mask 0x8001 needs a cast because it lies past the positive
// range of SHORT.
struct StepCase {
  const char* component;
  CREATEFUNCTION create;
  SHORT mask;
  std::vector<Setting> settings;
};

// Each case's mask and values differ from those of a freshly made step, and the round-trip tests
// assert that before they load, so a load that reads nothing cannot pass.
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

// Sets the mask first, then every setting in order. A mask failure is an EXPECT, not an ASSERT, so
// the parameters are still written and the test goes on to report what else differs.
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

// Reads the whole file in binary mode for substring checks and failure messages; if the file
// cannot be opened, nothing is inserted and the result is an empty string.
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
  // Exact comparison of name, flags and value: -0.0 equals 0.0 here, and a NaN value would never
  // compare equal.
  bool operator==(const NumericParameter& other) const {
    return name == other.name && flags == other.flags && value == other.value;
  }
};

// gtest finds this printer by argument-dependent lookup for failing NumericParameter values. The
// wide name is narrowed one wchar_t per char, which prints ASCII names faithfully, and std::dec
// restores the stream after the hex flags.
void PrintTo(const NumericParameter& parameter, std::ostream* out) {
  *out << std::string(parameter.name.begin(), parameter.name.end()) << "=" << parameter.value << " (flags 0x"
       << std::hex << parameter.flags << std::dec << ")";
}

// Every parameter is read back through StepDouble in StepParameters order, so an integer and a
// real with the same number compare equal and only names, flags and numbers are checked.
std::vector<NumericParameter> NumericParameters(IUnknown* step) {
  std::vector<NumericParameter> result;
  for (const StepParameter& parameter : StepParameters(step)) {
    result.push_back({parameter.name, parameter.flags, StepDouble(step, parameter.name.c_str())});
  }
  return result;
}

class MotionStepPersistenceTest : public MotionStepTest {};

// For each case the step is configured and saved through IDataPersist into a folder-stream file,
// then loaded into a new step of the same kind.
TEST_F(MotionStepPersistenceTest, FolderStreamFileRoundTrip) {
  for (const StepCase& c : Cases()) {
    SCOPED_TRACE(c.component);
    const std::string path = TestFilePath(std::string(c.component) + ".fsf");
    std::vector<StepParameter> saved;
    {
      SmartPtr<IUnknown> step = NewBoundStep(c.create);
      Configure(step, c);
      // The snapshot is taken before saving, and the loaded step must match it exactly, texts and
      // flags included.
      saved = StepParameters(step);
      ASSERT_EQ(SaveStepToFolderFile(step, path), S_OK);
    }
    // The step that loads is made with NewStep, not NewBoundStep, so the load is checked without a
    // controller binding.
    SmartPtr<IUnknown> fresh = NewStep(c.create);
    ASSERT_NE(StepParameters(fresh), saved) << "the test must change something";
    ASSERT_NE(StepAxisMask(fresh), c.mask);
    EXPECT_EQ(LoadStepFromFolderFile(fresh, path), S_OK);
    EXPECT_EQ(StepParameters(fresh), saved);
    // The mask is not one of the parameters, so it only comes back if the "MotionSettings" entry
    // was read as well.
    EXPECT_EQ(StepAxisMask(fresh), c.mask) << "the settings object was loaded with the step";
  }
}

// The saved folder is opened directly and its entry names are listed in the order the collection
// gives them.
TEST_F(MotionStepPersistenceTest, TheFolderHoldsTheSettingsEntryAfterTheParameters) {
  const std::string path = TestFilePath("home-entries.fsf");
  SmartPtr<IUnknown> step = NewStep(&CMCHomeStep::_CreateInstance);
  // 0x0009 differs from a new step's mask of -1, so the settings entry holds a value set by the
  // test.
  ASSERT_EQ(SetStepAxisMask(step, 0x0009), S_OK);
  ASSERT_EQ(SaveStepToFolderFile(step, path), S_OK);

  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"FolderStreamFile"), &IID_IStreamFile)));
  ASSERT_EQ(file->Open(std::wstring(path.begin(), path.end()).c_str(), STREAMFILE_READ), S_OK);
  // The folder-stream file is asked for its named collection; the ASSERT stops the test if it has
  // none.
  SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(file.Get());
  ASSERT_NE(entries.Get(), nullptr);
  LONG count = 0;
  // The status of get_Count is not checked: on failure count stays 0, names stays empty and the
  // ASSERT_FALSE below fails.
  entries->get_Count(&count);
  std::vector<std::wstring> names;
  for (LONG i = 0; i < count; ++i) {
    SmartPtrAttach<IString> name;
    entries->get_ItemName(i, &name);
    names.push_back(TextOf(name));
  }
  ASSERT_FALSE(names.empty());
  // The settings entry must come last, after every parameter entry such as "WaitToComplete".
  EXPECT_EQ(names.back(), L"MotionSettings");
  EXPECT_NE(std::find(names.begin(), names.end(), L"WaitToComplete"), names.end());
}

// Same round trip through an XML file. Parameters are compared as numbers because the XML form
// writes them as text.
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
    // A substring check only: the settings appear somewhere in the file, and the whole text is
    // printed on failure.
    EXPECT_NE(FileText(path).find("MotionSettings"), std::string::npos) << FileText(path);
    SmartPtr<IUnknown> fresh = NewStep(c.create);
    ASSERT_NE(NumericParameters(fresh), saved) << "the test must change something";
    EXPECT_EQ(LoadStepFromXMLFile(fresh, path), S_OK);
    EXPECT_EQ(NumericParameters(fresh), saved);
    EXPECT_EQ(StepAxisMask(fresh), c.mask);
  }
}

// IDataPersist with an XML stream: the parameters and a "MotionSettings"
// element go into the stream, and Load reads both back.
TEST_F(MotionStepPersistenceTest, XMLFileRoundTripThroughIDataPersist) {
  // Save and Load are called on IDataPersist with the XML stream queried from the stream file, not
  // through the harness helpers.
  for (const StepCase& c : Cases()) {
    SCOPED_TRACE(c.component);
    const std::string path = TestFilePath(std::string(c.component) + "-persist.xml");
    std::vector<NumericParameter> saved;
    {
      SmartPtr<IUnknown> step = NewBoundStep(c.create);
      Configure(step, c);
      saved = NumericParameters(step);
      SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"XMLStreamFile"), &IID_IStreamFile)));
      ASSERT_EQ(file->Open(std::wstring(path.begin(), path.end()).c_str(), STREAMFILE_WRITE), S_OK);
      SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file.Get());
      SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(step.Get());
      ASSERT_EQ(persist->Save(xml, 0), S_OK);
      // Commit is asserted before the stream file is released; the text checks below read the file
      // that this produced.
      ASSERT_EQ(file->Commit(), S_OK);
    }
    const std::string text = FileText(path);
    // Stricter than the substring check of the previous test: an element named "MotionSettings"
    // must be present.
    EXPECT_NE(text.find("<MotionSettings>"), std::string::npos) << text;
    // The first setting's name is narrowed to char to find it in the file; the case names are
    // ASCII.
    const std::wstring parameter = c.settings.front().name;
    EXPECT_NE(text.find(std::string(parameter.begin(), parameter.end())), std::string::npos) << text;

    SmartPtr<IUnknown> fresh = NewStep(c.create);
    ASSERT_NE(NumericParameters(fresh), saved) << "the test must change something";
    {
      // A second stream file opened for reading in its own scope, so it is released before the
      // final checks.
      SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"XMLStreamFile"), &IID_IStreamFile)));
      ASSERT_EQ(file->Open(std::wstring(path.begin(), path.end()).c_str(), STREAMFILE_READ), S_OK);
      SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file.Get());
      SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(fresh.Get());
      EXPECT_EQ(persist->Load(xml, 0), S_OK);
    }
    EXPECT_EQ(NumericParameters(fresh), saved);
    EXPECT_EQ(StepAxisMask(fresh), c.mask) << "the settings came back with the parameters";
  }
}

// A stream that is neither a folder nor an XML stream, or none at all, is
// refused with a failure, not answered with a success for nothing written.
TEST_F(MotionStepPersistenceTest, StreamsTheStepCannotUseAreRefused) {
  // The refusals need no controller binding, so each step is made with NewStep.
  for (const StepCase& c : Cases()) {
    SCOPED_TRACE(c.component);
    SmartPtr<IUnknown> step = NewStep(c.create);
    // A mask that differs from the default, so the last check shows a refused Load changed
    // nothing.
    ASSERT_EQ(SetStepAxisMask(step, 0x0003), S_OK);
    SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(step.Get());
    // A stream that is neither a folder nor an XML stream; Writes() counts what was written into
    // it.
    SmartPtrAttach<CPlainDataStream> plain(new CPlainDataStream);
    // A null stream gives E_POINTER and a plain stream gives E_NOTIMPL, for Save and Load alike.
    EXPECT_EQ(persist->Save(nullptr, 0), E_POINTER);
    EXPECT_EQ(persist->Load(nullptr, 0), E_POINTER);
    EXPECT_EQ(persist->Save(plain.Get(), 0), E_NOTIMPL);
    EXPECT_EQ(persist->Load(plain.Get(), 0), E_NOTIMPL);
    EXPECT_EQ(plain->Writes(), 0);
    EXPECT_EQ(StepAxisMask(step), 0x0003);
  }
}

// While a worker runs, Load reads nothing and fails: the worker reads the
// settings object that a load would change or replace. Once the run is
// over, the same load succeeds.
TEST_F(MotionStepPersistenceTest, LoadIsRefusedWhileTheStepRuns) {
  // The parameter named here is saved as 7.5 and is checked on the running step before and after
  // the load.
  struct RunningCase {
    const char* component;
    CREATEFUNCTION create;
    const wchar_t* parameter;
  };
  const RunningCase steps[] = {
      {"MCMoveStep", &CMCMoveStep::_CreateInstance, L"PositionAxis1"},
      {"MCMoveOffsetStep", &CMCMoveOffsetStep::_CreateInstance, L"OffsetAxis1"},
  };
  for (const RunningCase& c : steps) {
    // Each step is tried with a folder-stream file and with an XML stream file.
    for (bool xmlFile : {false, true}) {
      SCOPED_TRACE(std::string(c.component) + (xmlFile ? " from XML" : " from a folder"));
      const std::string path = TestFilePath(std::string(c.component) + "-running" + (xmlFile ? ".xml" : ".fsf"));
      {
        // The file is written by a separate, unbound step with mask 0x0002 and the parameter at
        // 7.5.
        SmartPtr<IUnknown> saved = NewStep(c.create);
        ASSERT_EQ(SetStepAxisMask(saved, 0x0002), S_OK);
        SetStepDouble(saved, c.parameter, 7.5);
        const wchar_t* component = xmlFile ? L"XMLStreamFile" : L"FolderStreamFile";
        SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(component), &IID_IStreamFile)));
        ASSERT_EQ(file->Open(std::wstring(path.begin(), path.end()).c_str(), STREAMFILE_WRITE), S_OK);
        SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(saved.Get());
        // The same IDataStream query serves both file kinds, so Save picks the folder or XML form
        // from the stream itself.
        SmartPtrIID<IDataStream, &IID_IDataStream> stream(file.Get());
        ASSERT_EQ(persist->Save(stream, 0), S_OK);
        ASSERT_EQ(file->Commit(), S_OK);
      }

      // The running step gets mask 0x0001, unlike the file's 0x0002, so the checks below can tell
      // whether the file was read.
      SmartPtr<IUnknown> step = NewBoundStep(c.create);
      ASSERT_EQ(SetStepAxisMask(step, 0x0001), S_OK);
      // With moves held, TurnOn starts the worker, and WaitUntilMoveHeld returns once the worker
      // is inside the controller's move, so the load below happens mid-run.
      Controller()->HoldMoves(true);
      ASSERT_EQ(TurnOnStep(step), S_OK);
      ASSERT_TRUE(Controller()->WaitUntilMoveHeld());
      {
        const wchar_t* component = xmlFile ? L"XMLStreamFile" : L"FolderStreamFile";
        SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(component), &IID_IStreamFile)));
        ASSERT_EQ(file->Open(std::wstring(path.begin(), path.end()).c_str(), STREAMFILE_READ), S_OK);
        SmartPtrIID<IDataStream, &IID_IDataStream> stream(file.Get());
        SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(step.Get());
        // Load is expected to fail with E_FAIL while the worker runs.
        EXPECT_EQ(persist->Load(stream, 0), E_FAIL);
        EXPECT_EQ(StepAxisMask(step), 0x0001) << "the running step's settings are untouched";
        // The parameter is still at its default of 0.0, so the refused load read no parameters
        // either, not only no settings.
        EXPECT_EQ(StepDouble(step, c.parameter), 0.0) << "nothing was read";
        // Releasing the held move lets the worker end; once the step is idle, the same opened
        // stream is loaded again and must succeed.
        Controller()->ReleaseMoves();
        ASSERT_TRUE(WaitUntilStepIdle(step));
        EXPECT_EQ(persist->Load(stream, 0), S_OK);
      }
      EXPECT_EQ(StepAxisMask(step), 0x0002);
      EXPECT_EQ(StepDouble(step, c.parameter), 7.5);
      // Recorded controller calls are cleared so each iteration starts without the previous run's
      // calls.
      Controller()->ClearCalls();
    }
  }
}

// The folder is written with the parameters alone, through Params_SaveFolderStream in compact
// form, so it has no "MotionSettings" entry.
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
  // The mask is set before loading; with no settings entry in the file, it must survive the load
  // unchanged.
  ASSERT_EQ(SetStepAxisMask(fresh, 0x0002), S_OK);
  EXPECT_EQ(LoadStepFromFolderFile(fresh, path), S_OK);
  EXPECT_EQ(StepLong(fresh, L"DisableAxis"), 1);
  EXPECT_EQ(StepAxisMask(fresh), 0x0002) << "the settings object keeps its mask";
}

// While refused is in scope, m_Collection refuses the settings components, so the steps made here
// have no settings object; saving and loading must still succeed.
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

// Puts a text value into a named parameter by wrapping it in a string and then a variant. The
// ASSERT returns only from this helper when the step lacks IParameters or the name.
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
  // Without the XML stream file component, E_FAIL is returned before anything is opened.
  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"XMLStreamFile"), &IID_IStreamFile)));
  if (!file.Get()) return E_FAIL;
  LONG status = file->Open(std::wstring(path.begin(), path.end()).c_str(), STREAMFILE_WRITE);
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file.Get());
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  // A failed open, a missing XML stream or a missing IParameters all give E_FAIL, so the caller
  // cannot tell them apart.
  if (status < 0 || !xml.Get() || !parameters.Get()) return E_FAIL;
  status = parameters->Params_SaveXML(xml, PERSIST_COMPACT);
  // Commit happens only when saving did not fail; a failing save status is returned as it came.
  return status < 0 ? status : file->Commit();
}

LONG LoadParametersFromXMLFile(IUnknown* step, const std::string& path) {
  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(L"XMLStreamFile"), &IID_IStreamFile)));
  if (!file.Get()) return E_FAIL;
  LONG status = file->Open(std::wstring(path.begin(), path.end()).c_str(), STREAMFILE_READ);
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file.Get());
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  // Same checks as when saving; the status of Params_LoadXML is returned as it came.
  if (status < 0 || !xml.Get() || !parameters.Get()) return E_FAIL;
  return parameters->Params_LoadXML(xml, 0, 0);
}

// The XML form of the parameters alone must keep texts as texts and the largest LONG exactly, and
// the full step save must keep reals exact.
TEST_F(MotionStepPersistenceTest, XMLFileGivesBackTextsIntegersAndRealsExactly) {
  const std::string programPath = TestFilePath("run-program-values.xml");
  {
    SmartPtr<IUnknown> step = NewStep(&CMCRunProgram::_CreateInstance);
    // "007" and "12.50" would lose their zeros if read back as numbers; they must come back with
    // the "s:" text prefix.
    SetStepText(step, L"ProgramName", L"007");
    SetStepText(step, L"RoutineName", L"12.50");
    // INT32_MAX is the largest LONG value and must come back as "i:2147483647", neither rounded
    // nor turned into a real.
    SetStepLong(step, L"WaitTime", INT32_MAX);
    ASSERT_EQ(SaveParametersToXMLFile(step, programPath), S_OK);
  }
  SmartPtr<IUnknown> program = NewStep(&CMCRunProgram::_CreateInstance);
  EXPECT_EQ(LoadParametersFromXMLFile(program, programPath), S_OK);
  EXPECT_EQ(StepValue(program, L"ProgramName"), L"s:007") << FileText(programPath);
  EXPECT_EQ(StepValue(program, L"RoutineName"), L"s:12.50");
  EXPECT_EQ(StepValue(program, L"WaitTime"), L"i:2147483647");

  const std::string movePath = TestFilePath("move-values.xml");
  // Extreme and awkward reals: the smallest normal double, very large magnitudes, 0.1 + 0.2, which
  // has no short exact form, and 1e9 and -0.0, whose values are whole yet must still come back as
  // reals.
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
    // The first two characters of StepValue are the type prefix; "d:" means the value came back as
    // a real.
    EXPECT_EQ(StepValue(move, s.name).substr(0, 2), L"d:") << "a real stays a real: " << StepValue(move, s.name);
    EXPECT_EQ(StepDouble(move, s.name), s.value) << FileText(movePath);
    // EXPECT_EQ counts -0.0 equal to 0.0, so signbit checks that the sign of zero survived the
    // file.
    EXPECT_EQ(signbit(StepDouble(move, s.name)), signbit(s.value));
  }
}

}  // namespace
