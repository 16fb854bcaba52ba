// Round trips of a parameter collection through real files: the host's
// folder stream in a file ("FolderStreamFile"), XML file ("XMLStreamFile")
// and CSV file ("CSVStreamFile") of module Streams, with objects that the
// host recreates by component name ("MotionSettings" of module MotionSimulation) and
// file paths mapped against a real "Registry".
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HostMotion.h"
#include "HostStreams.h"
#include "MotionInterfaces.h"
#include "PersistenceFixture.h"
#include "ScopedEnvironment.h"
#include "ValueConversion.h"

namespace {

typedef std::vector<std::wstring> Lines;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Builds the registry text read through MOTIONSTEPS_REGISTRY; for example Settings("/opt/app")
// gives an InstallPath of /opt/app and a Data mapping to /srv/data, and the tests rewrite the file
// with another InstallPath to move the installation between a save and a load.
std::string Settings(const char* installPath) {
  return std::string("[Workspace]\nInstallPath=") + installPath + "\n[Mappings]\nData=/srv/data\n";
}

// Gives each test a fresh temporary folder for its files and a registry file that the host finds
// through an environment variable; both last until TearDown.
class PersistFilesTest : public PersistenceTest {
 protected:
  void SetUp() override {
    PersistenceTest::SetUp();
    if (HasFatalFailure()) return;
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's own writable buffer;
    // it returns null on failure and the ASSERT then ends the test with m_Folder still empty.
    std::string pattern = ::testing::TempDir() + "parameters-files-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    m_Folder = pattern;
    m_Registry.reset(new TemporaryFile(Settings("/opt/app"), "registry.ini"));
    // Set only once the registry file exists, because the variable's value is that file's path.
    m_Variable.reset(new ScopedEnvironmentVariable("MOTIONSTEPS_REGISTRY", m_Registry->Path().c_str()));
  }
  // Undoes SetUp in reverse order: the variable goes before the file it names, and the base
  // fixture's teardown runs last.
  void TearDown() override {
    m_Variable.reset();
    m_Registry.reset();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing, and the empty check skips
    // removal when SetUp stopped before a folder was made.
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, ignored);
    PersistenceTest::TearDown();
  }

  std::string PathOf(const char* name) const { return m_Folder + "/" + name; }

  // A stream component of the host opened on a file, as IStreamFile.
  SmartPtrAttach<IStreamFile> OpenFile(const wchar_t* component, const std::string& path, LONG mode) {
    // Looks the component up by name, asking for IStreamFile; both the lookup and Open are only
    // EXPECTed, so a failure still returns a wrapper, possibly empty, and callers ASSERT on the
    // interface they derive from it.
    IUnknown* object = CreateObject(RefOf(component), &IID_IStreamFile);
    SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(object));
    EXPECT_NE(file.Get(), nullptr) << "no component " << TextOf(SmartPtrAttach<IString>(ISCreate(component)));
    if (file.Get()) {
      EXPECT_EQ(file->Open(Wide(path).c_str(), mode), S_OK) << path;
    }
    // Detach moves the single reference into the returned wrapper, so the object is released once.
    return SmartPtrAttach<IStreamFile>(file.Detach());
  }
  template <class I>
  static SmartPtrAttach<I> As(IUnknown* object, const IID& iid) {
    void* answer = nullptr;
    if (object) object->QueryInterface(iid, &answer);
    return SmartPtrAttach<I>(static_cast<I*>(answer));
  }

  static std::string ReadFile(const std::string& path) {
    // Binary mode returns line ends exactly as written, which the CSV checks compare byte for
    // byte; a file that cannot be opened yields empty text.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // A new "MotionSettings" object with the axis mask.
  static SmartPtrAttach<IUnknown> NewSettings(SHORT mask) {
    IUnknown* object = CreateObject(RefOf(L"MotionSettings"), &IID_IUnknown);
    SmartPtrAttach<IUnknown> settings(object);
    // The mask is set only when the object has the edit interface; otherwise the object is
    // returned with whatever mask it was created with.
    SmartPtrAttach<IMotionSettingsEdit> edit(As<IMotionSettingsEdit>(object, IID_IMotionSettingsEdit));
    if (edit.Get()) edit->put_AxisMask(mask);
    return SmartPtrAttach<IUnknown>(settings.Detach());
  }
  // The axis mask of a settings object; -999 when it is none.
  static LONG MaskOf(IUnknown* object) {
    // -999 covers a null object and any object without IMotionSettingsBase, so it can never be
    // mistaken for a mask the tests set (5, 3 or -1).
    SmartPtrAttach<IMotionSettingsBase> base(As<IMotionSettingsBase>(object, IID_IMotionSettingsBase));
    if (!base.Get()) return -999;
    SHORT mask = 0;
    // The return of get_AxisMask is not checked; if it fails, mask stays 0.
    base->get_AxisMask(&mask);
    return mask;
  }
  LONG MaskOfValue(LONG index) {
    IUnknown* value = nullptr;
    // -998 marks a failed get_Item (negative result), kept apart from MaskOf's -999 so a failing
    // message shows which step failed.
    if (Params()->get_Item(index, &value) < 0) return -998;
    // Takes over the reference that get_Item handed out, releasing it after MaskOf has read the
    // mask.
    SmartPtrAttach<IUnknown> held(value);
    return MaskOf(value);
  }
  LONG MaskOfDescriptor(LONG index) {
    IUnknown* descriptor = nullptr;
    if (Params()->get_ItemDescriptor(index, &descriptor) < 0) return -998;
    SmartPtrAttach<IUnknown> held(descriptor);
    return MaskOf(descriptor);
  }

  // The parameters of a step-like collection; values differ from the ones
  // a step starts with (AddDefaults).
  void AddConfigured() {
    // Label holds <, > and & for the XML escaping, Settings holds an object with mask 5 as its
    // value, and Axis carries an object with mask 3 as its descriptor, so both object slots go
    // through the streams.
    SmartPtrAttach<IString> choices(ISCreate(L"Fast|Slow|Off"));
    SmartPtrAttach<IUnknown> settings(NewSettings(5));
    SmartPtrAttach<IUnknown> axisSettings(NewSettings(3));
    AddNumber(L"Speed", 5000);
    AddReal(L"Gain", 2.5, nullptr, 0x15);
    AddText(L"Label", L"a <b> & c", nullptr, 0x10);
    AddNumber(L"RunMethod", 2, choices, 0x43);
    AddText(L"File", L"/opt/app/cfg/a.txt", nullptr, 0x16);
    AddObject(L"Settings", settings);
    AddNumber(L"Axis", 1, axisSettings, 0x10);
    AddNumber(L"Result", 7, nullptr, 0x40000);
    AddNumber(L"ReadTimeout(ms)", 250, nullptr, 0x13);
  }
  void AddDefaults() {
    // Keeps the same names, order and flags as AddConfigured but with zero or empty values, so an
    // update-mode load can only get the configured values back from the file, matched by name.
    SmartPtrAttach<IString> choices(ISCreate(L"Fast|Slow|Off"));
    // m_Choices keeps this list alive, so the tests can check by identity that an update load
    // leaves the step's own choice list in place.
    m_Choices = choices.Get();
    AddNumber(L"Speed", 0);
    AddReal(L"Gain", 0.0, nullptr, 0x15);
    AddText(L"Label", L"", nullptr, 0x10);
    AddNumber(L"RunMethod", 0, choices, 0x43);
    AddText(L"File", L"", nullptr, 0x16);
    // Settings starts as a plain number here, so an object in it after loading can only come from
    // the file.
    AddNumber(L"Settings", 0);
    AddNumber(L"Axis", 0, nullptr, 0x10);
    AddNumber(L"Result", 0, nullptr, 0x40000);
    AddNumber(L"ReadTimeout(ms)", 0, nullptr, 0x13);
  }

  // Empty when mkdtemp failed, which TearDown checks before removing anything.
  std::string m_Folder;
  std::unique_ptr<TemporaryFile> m_Registry;
  std::unique_ptr<ScopedEnvironmentVariable> m_Variable;
  SmartPtr<IString> m_Choices;
};

TEST_F(PersistFilesTest, FolderStreamFileRoundTripInUpdateAndAddModes) {
  const std::string path = PathOf("step.fsf");
  AddConfigured();
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"FolderStreamFile", path, STREAMFILE_WRITE));
    SmartPtrAttach<IFolderStream> folder(As<IFolderStream>(file, IID_IFolderStream));
    ASSERT_NE(folder.Get(), nullptr);
    // Mode 0 is a full save; the compact test below shows what PERSIST_COMPACT leaves out.
    EXPECT_EQ(Params()->Params_SaveFolderStream(folder, 0), S_OK);
    // The file is opened again and read only after Commit has succeeded.
    ASSERT_EQ(file->Commit(), S_OK);
  }
  // The installation moved before the step is loaded again.
  m_Registry->Write(Settings("/srv/new"));
  // Starting again from the default set makes mode 0 load into existing parameters instead of
  // creating them.
  m_Parameters->RemoveAll();
  AddDefaults();
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"FolderStreamFile", path, STREAMFILE_READ));
    SmartPtrAttach<IFolderStream> folder(As<IFolderStream>(file, IID_IFolderStream));
    EXPECT_EQ(Params()->Params_LoadFolderStream(folder, 0), S_OK);
  }
  EXPECT_EQ(ValueAt(0), L"i:5000");
  EXPECT_EQ(ValueAt(1), L"d:2.5");
  EXPECT_EQ(ValueAt(2), L"s:a <b> & c");
  EXPECT_EQ(ValueAt(3), L"i:2");
  EXPECT_EQ(DescriptorAt(3), IdentityOf(m_Choices.Get())) << "the step's choice list stays";
  // The path was stored relative to the install folder, so /opt/app/cfg/a.txt now resolves under
  // the moved folder as /srv/new/cfg/a.txt.
  EXPECT_EQ(ValueAt(4), L"s:/srv/new/cfg/a.txt");
  EXPECT_EQ(FlagsAt(4), 0x16) << "loaded flags are not applied in update mode";
  EXPECT_EQ(MaskOfValue(5), 5) << "the host recreated the settings object from its Unknown entry";
  EXPECT_EQ(MaskOfDescriptor(6), 3);
  EXPECT_EQ(ValueAt(7), L"i:7");
  EXPECT_EQ(ValueAt(8), L"i:250");

  m_Parameters->RemoveAll();
  // With PERSIST_REPLACEALL this parameter must disappear and the file's nine come back in their
  // saved order.
  AddNumber(L"Stale", 1);
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"FolderStreamFile", path, STREAMFILE_READ));
    SmartPtrAttach<IFolderStream> folder(As<IFolderStream>(file, IID_IFolderStream));
    EXPECT_EQ(Params()->Params_LoadFolderStream(folder, PERSIST_REPLACEALL), S_OK);
  }
  EXPECT_EQ(Names(), (Lines{L"Speed", L"Gain", L"Label", L"RunMethod", L"File", L"Settings", L"Axis", L"Result",
                            L"ReadTimeout(ms)"}));
  // A replace-all load takes each flag from the file; File comes back as 0x116 where 0x16 was set,
  // and Speed and Settings carry none.
  const LONG flags[] = {0, 0x15, 0x10, 0x43, 0x116, 0, 0x10, 0x40000, 0x13};
  for (LONG i = 0; i < 9; ++i) EXPECT_EQ(FlagsAt(i), flags[i]) << "parameter " << i;
  EXPECT_EQ(ValueAt(4), L"s:/srv/new/cfg/a.txt");
  EXPECT_EQ(MaskOfValue(5), 5);
  EXPECT_EQ(MaskOfDescriptor(6), 3);
}

TEST_F(PersistFilesTest, CompactFolderStreamFileKeepsOnlyTheStepsSettings) {
  const std::string path = PathOf("compact.fsf");
  AddConfigured();
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"FolderStreamFile", path, STREAMFILE_WRITE));
    SmartPtrAttach<IFolderStream> folder(As<IFolderStream>(file, IID_IFolderStream));
    EXPECT_EQ(Params()->Params_SaveFolderStream(folder, PERSIST_COMPACT), S_OK);
    ASSERT_EQ(file->Commit(), S_OK);
  }
  // No defaults this time: with PERSIST_REPLACEALL the collection is rebuilt from the compact file
  // alone.
  m_Parameters->RemoveAll();
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"FolderStreamFile", path, STREAMFILE_READ));
    SmartPtrAttach<IFolderStream> folder(As<IFolderStream>(file, IID_IFolderStream));
    EXPECT_EQ(Params()->Params_LoadFolderStream(folder, PERSIST_REPLACEALL), S_OK);
  }
  // The transient result is gone, integer and real flags and the choice
  // list were not stored.
  EXPECT_EQ(Names(), (Lines{L"Speed", L"Gain", L"Label", L"RunMethod", L"File", L"Settings", L"Axis",
                            L"ReadTimeout(ms)"}));
  EXPECT_EQ(FlagsAt(1), 0);
  EXPECT_EQ(FlagsAt(3), 0);
  // With no list stored the descriptor is null, yet the index value 2 still comes back.
  EXPECT_EQ(DescriptorAt(3), nullptr);
  EXPECT_EQ(ValueAt(3), L"i:2");
  // File's flags are kept even in compact form, and come back as 0x116 as in the full save.
  EXPECT_EQ(FlagsAt(4), 0x116);
  // Index 7 is now ReadTimeout(ms), because Result was dropped, and its 0x13 did not survive.
  EXPECT_EQ(FlagsAt(7), 0);
}

TEST_F(PersistFilesTest, XMLFileRoundTrip) {
  const std::string path = PathOf("step.xml");
  AddConfigured();
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_WRITE));
    SmartPtrAttach<IXMLStream> xml(As<IXMLStream>(file, IID_IXMLStream));
    ASSERT_NE(xml.Get(), nullptr);
    EXPECT_EQ(Params()->Params_SaveXML(xml, 0), S_OK);
    ASSERT_EQ(file->Commit(), S_OK);
  }
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("<Speed>5000</Speed>"), std::string::npos) << text;
  // Flags are written as # and six hex digits: 0x15 becomes #000015 and 0x40000 becomes #040000.
  EXPECT_NE(text.find("<Flags>#000015</Flags>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Flags>#040000</Flags>"), std::string::npos) << text;
  // An object value is written as the component name of its object.
  EXPECT_NE(text.find("<Settings>MotionSettings</Settings>"), std::string::npos) << text;

  m_Parameters->RemoveAll();
  AddDefaults();
  // Clearing Gain's flags before the load means a 0x15 afterwards can only come from the file,
  // unlike the folder stream's update mode, which keeps the step's flags.
  ASSERT_EQ(Params()->put_ItemFlags(1, 0), S_OK);
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_READ));
    SmartPtrAttach<IXMLStream> xml(As<IXMLStream>(file, IID_IXMLStream));
    EXPECT_EQ(Params()->Params_LoadXML(xml, 0, 0), S_OK);
  }
  EXPECT_EQ(ValueAt(0), L"i:5000");
  EXPECT_EQ(ValueAt(1), L"d:2.5");
  EXPECT_EQ(FlagsAt(1), 0x15) << "the Flags child is applied";
  EXPECT_EQ(ValueAt(2), L"s:a <b> & c");
  EXPECT_EQ(ValueAt(3), L"i:2");
  // The registry still names /opt/app here, and the XML text holds the full path rather than a
  // relative form.
  EXPECT_EQ(ValueAt(4), L"s:/opt/app/cfg/a.txt") << "XML stores paths as they are";
  // Settings starts as the number 0 from AddDefaults, and the load replaces it with the name text
  // rather than a recreated object.
  EXPECT_EQ(ValueAt(5), L"s:MotionSettings") << "an object value comes back as its component name";
  EXPECT_EQ(MaskOfDescriptor(6), 3) << "the stream recreated the descriptor from its element";
  EXPECT_EQ(ValueAt(8), L"i:250");
}

TEST_F(PersistFilesTest, CompactXMLFileUsesTheSimpleFormsAndColourText) {
  const std::string path = PathOf("compact.xml");
  // Wait holds 0, which checks that a zero value is still written out as its own element.
  AddNumber(L"Wait", 0, nullptr, 0x13);
  // The 0x23 flags make the value come out as colour text: 0x0000FF is written as #FF0000, and a
  // replace-all load brings it back as that text, not as a number.
  AddNumber(L"Colour", 0x0000FF, nullptr, 0x23);
  // Even with these wider flags the count is written in its plain form, and no Flags element
  // appears anywhere in the compact file.
  AddNumber(L"PointCount", 12, nullptr, 0x4040003);
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_WRITE));
    SmartPtrAttach<IXMLStream> xml(As<IXMLStream>(file, IID_IXMLStream));
    EXPECT_EQ(Params()->Params_SaveXML(xml, PERSIST_COMPACT), S_OK);
    ASSERT_EQ(file->Commit(), S_OK);
  }
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("<Wait>0</Wait>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Colour>#FF0000</Colour>"), std::string::npos) << text;
  EXPECT_NE(text.find("<PointCount>12</PointCount>"), std::string::npos) << text;
  EXPECT_EQ(text.find("Flags"), std::string::npos) << text;

  m_Parameters->RemoveAll();
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_READ));
    SmartPtrAttach<IXMLStream> xml(As<IXMLStream>(file, IID_IXMLStream));
    EXPECT_EQ(Params()->Params_LoadXML(xml, PERSIST_REPLACEALL, 0), S_OK);
  }
  EXPECT_EQ(Names(), (Lines{L"Wait", L"Colour", L"PointCount"}));
  EXPECT_EQ(ValueAt(0), L"i:0");
  EXPECT_EQ(ValueAt(1), L"s:#FF0000");
  EXPECT_EQ(ValueAt(2), L"i:12");
}

TEST_F(PersistFilesTest, XMLUnkFileRecreatesAndReusesObjects) {
  const std::string path = PathOf("objects.xml");
  SmartPtrAttach<IUnknown> settings(NewSettings(5));
  SmartPtrAttach<IUnknown> descriptor(NewSettings(3));
  AddNumber(L"Speed", 1);
  // This parameter has an object value, an object descriptor and flags, while Speed holds only a
  // number.
  AddObject(L"Settings", settings, descriptor, 0x10);
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_WRITE));
    SmartPtrAttach<IXMLStream> xml(As<IXMLStream>(file, IID_IXMLStream));
    // Only the object-bearing parameter is written: Speed is absent from the text, and the
    // descriptor has its own ItemDescriptor element.
    EXPECT_EQ(Params()->Params_SaveXMLUnk(xml, 0), S_OK);
    ASSERT_EQ(file->Commit(), S_OK);
  }
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.find("Speed"), std::string::npos) << text;
  EXPECT_NE(text.find("<ItemDescriptor>"), std::string::npos) << text;

  m_Parameters->RemoveAll();
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_READ));
    SmartPtrAttach<IXMLStream> xml(As<IXMLStream>(file, IID_IXMLStream));
    EXPECT_EQ(Params()->Params_LoadXMLUnk(xml, PERSIST_REPLACEALL), S_OK);
  }
  // Speed was never in the file, so the replace-all load leaves Settings alone, with both objects
  // recreated and its flags restored.
  EXPECT_EQ(Names(), (Lines{L"Settings"}));
  EXPECT_EQ(MaskOfValue(0), 5);
  EXPECT_EQ(MaskOfDescriptor(0), 3);
  EXPECT_EQ(FlagsAt(0), 0x10);

  // Loading into the object the parameter holds keeps that object.
  SmartPtrAttach<IUnknown> held(NewSettings(-1));
  // The held object starts with mask -1, so a mask of 5 after the load shows that the stored state
  // went into it.
  m_Parameters->RemoveAll();
  AddObject(L"Settings", held);
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_READ));
    SmartPtrAttach<IXMLStream> xml(As<IXMLStream>(file, IID_IXMLStream));
    // PERSIST_REUSEOBJECTS loads into the object already in the parameter instead of creating a
    // new one, which the identity check below confirms.
    EXPECT_EQ(Params()->Params_LoadXMLUnk(xml, PERSIST_REUSEOBJECTS), S_OK);
  }
  IUnknown* value = nullptr;
  ASSERT_EQ(Params()->get_Item(0, &value), S_OK);
  SmartPtrAttach<IUnknown> valueHeld(value);
  EXPECT_EQ(IdentityOf(value), IdentityOf(held.Get()));
  EXPECT_EQ(MaskOf(held), 5);
}

TEST_F(PersistFilesTest, CSVFileHoldsOneRecordPerSave) {
  const std::string path = PathOf("export.csv");
  // A transient parameter, used to show that the full record writes it and the compact record
  // leaves it out.
  AddNumber(L"a", 1, nullptr, PARAMFLAG_TRANSIENT);
  AddReal(L"b", 2.5);
  AddText(L"c", L"abc");
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"CSVStreamFile", path, STREAMFILE_WRITE));
    SmartPtrAttach<ICSVStream> csv(As<ICSVStream>(file, IID_ICSVStream));
    ASSERT_NE(csv.Get(), nullptr);
    // Mode 0 writes the bare values in order, transient a included: 1,2.5,abc.
    EXPECT_EQ(Params()->Params_SaveCSV(csv, 0), S_OK);
    // EndRecord closes the record with a line end; any non-negative result counts as success.
    EXPECT_GE(file->EndRecord(), 0);
    // Compact drops a, and WITHNAMES writes name=value, which gives b=2.5,c=abc on the second
    // line.
    EXPECT_EQ(Params()->Params_SaveCSV(csv, PERSIST_COMPACT | PERSIST_WITHNAMES), S_OK);
    EXPECT_GE(file->EndRecord(), 0);
    ASSERT_EQ(file->Commit(), S_OK);
  }
  EXPECT_EQ(ReadFile(path), "1,2.5,abc\nb=2.5,c=abc\n");
}

// --- Values and paths that must survive a save and a load -------------------

enum class Kind { Integer, Real, Text };

// A value tagged by kind; only the member of that kind is read, and the others stay zeroed.
struct StoredValue {
  Kind kind;
  LONG integer;
  double real;
  const wchar_t* text;
};

StoredValue Int(LONG value) { return {Kind::Integer, value, 0.0, nullptr}; }
StoredValue Real(double value) { return {Kind::Real, 0, value, nullptr}; }
StoredValue Text(const wchar_t* value) { return {Kind::Text, 0, 0.0, value}; }

// The values a step may hold, of every kind; none of the texts holds a ","
// (a CSV record does not quote) or a line end.
std::vector<StoredValue> RoundTripValues() {
  // Reals cover -0.0, NaN of both signs, both infinities, DBL_MAX, the smallest subnormal and
  // whole numbers past double's exact integers; texts include ones that look like numbers ("007",
  // "1e5", "2147483648", "nan") and must stay texts, as well as outer spaces, XML specials and
  // non-ASCII letters.
  return {
      Int(0), Int(7), Int(-1), Int(INT32_MAX), Int(INT32_MIN), Int(1000000000), Int(-999999999),
      Real(0.0), Real(-0.0), Real(0.1), Real(2.5), Real(12.5), Real(5.0), Real(1.0 / 3.0), Real(1e-9),
      Real(1e9), Real(123456789012.25), Real(1e300), Real(-1e300), Real(DBL_MAX), Real(-DBL_MAX),
      Real(DBL_MIN), Real(4.9406564584124654e-324), Real(1e-310), Real(NAN), Real(-NAN), Real(INFINITY),
      Real(-INFINITY), Real(123456789012345678901234.5),
      Text(L"007"), Text(L"12.50"), Text(L"1e5"), Text(L""), Text(L"-0"), Text(L"2147483648"), Text(L"nan"),
      Text(L" leading"), Text(L"trailing "), Text(L"#FF0000"), Text(L"a <b> & c"),
      Text(L"Gr\u00FC\u00DFe \u2211 \u65E5\u672C"),
  };
}

SmartPtrAttach<IVariant> VariantOf(const StoredValue& value) {
  switch (value.kind) {
    case Kind::Integer:
      return NewNumber(value.integer);
    case Kind::Real:
      return NewReal(value.real);
    case Kind::Text:
      break;
  }
  // Text leaves the switch through break, so every kind reaches a return.
  return NewTextVariant(value.text);
}

// A fresh value of the same kind, as a newly created step holds.
SmartPtrAttach<IVariant> DefaultOf(Kind kind) {
  if (kind == Kind::Integer) return NewNumber(0);
  if (kind == Kind::Real) return NewReal(0.0);
  return NewTextVariant(L"");
}

// The value exactly: its kind, and for a real its bits (any NaN of one sign
// is the same NaN), for a text its characters.
std::wstring Exactly(IVariant* value) {
  // The string test comes first; a variant that is neither string nor number reads as "other", so
  // a change of kind shows as a mismatch.
  if (!value) return L"<null>";
  if (value->IsString()) {
    IString* text = nullptr;
    value->get_String(&text);
    return L"s:\"" + TakeText(text) + L"\"";
  }
  LONG kind = value->IsNumber();
  if (kind == VARIANT_INTEGER) return L"i:" + std::to_wstring(value->get_Long());
  if (kind == VARIANT_NOT_NUMBER) return L"other";
  double real = value->get_Double();
  // A NaN's payload bits are dropped here and only its sign is kept.
  if (isnan(real)) return signbit(real) ? L"d:-nan" : L"d:nan";
  // Reals are compared by bit pattern through memcpy, so 0.0 (d:0000000000000000) and -0.0
  // (d:8000000000000000) differ; 2.5 reads d:4004000000000000.
  uint64_t bits = 0;
  memcpy(&bits, &real, sizeof bits);
  wchar_t hex[32];
  swprintf(hex, 32, L"d:%016llx", static_cast<unsigned long long>(bits));
  return hex;
}

// Expected values go through the same variant building and formatting as the loaded ones, so only
// a real difference can fail a comparison.
std::wstring Exactly(const StoredValue& value) { return Exactly(VariantOf(value).Get()); }

// V0, V1, ... in list order, so index i and name Vi always refer to the same value.
std::wstring NameOf(size_t index) { return L"V" + std::to_wstring(index); }

class RoundTripTest : public PersistFilesTest {
 protected:
  void AddValues() {
    const std::vector<StoredValue> values = RoundTripValues();
    for (size_t i = 0; i < values.size(); ++i) AddParameter(NameOf(i).c_str(), VariantOf(values[i]));
  }
  // The same parameters holding fresh values of the same kinds.
  void AddDefaults() {
    // This hides PersistFilesTest::AddDefaults, so in this fixture the call adds V0..Vn rather
    // than the step-like set.
    const std::vector<StoredValue> values = RoundTripValues();
    for (size_t i = 0; i < values.size(); ++i) AddParameter(NameOf(i).c_str(), DefaultOf(values[i].kind));
  }
  std::wstring ExactlyAt(LONG index) {
    IVariant* value = nullptr;
    // A failed read gives "<error>", which never equals any Exactly() text.
    if (Params()->get_ItemVariant(index, &value) < 0) return L"<error>";
    SmartPtrAttach<IVariant> held(value);
    return Exactly(value);
  }
};

TEST_F(RoundTripTest, EveryValueComesBackExactlyFromAnXMLFile) {
  const std::string path = PathOf("values.xml");
  AddValues();
  const LONG modes[] = {0, PERSIST_COMPACT};
  // The same file is written in each round, and the second round saves what the first one loaded,
  // so a loss in mode 0 shows up in both rounds.
  for (LONG mode : modes) {
    SCOPED_TRACE(mode);
    {
      SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_WRITE));
      SmartPtrAttach<IXMLStream> xml(As<IXMLStream>(file, IID_IXMLStream));
      ASSERT_NE(xml.Get(), nullptr);
      EXPECT_EQ(Params()->Params_SaveXML(xml, mode), S_OK);
      ASSERT_EQ(file->Commit(), S_OK);
    }
    m_Parameters->RemoveAll();
    // Fresh values of the same kinds let the mode 0 load fill each Vi by name and convert the text
    // to that kind.
    AddDefaults();
    {
      SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_READ));
      SmartPtrAttach<IXMLStream> xml(As<IXMLStream>(file, IID_IXMLStream));
      EXPECT_EQ(Params()->Params_LoadXML(xml, 0, 0), S_OK);
    }
    const std::vector<StoredValue> values = RoundTripValues();
    // Update mode adds no parameters, so the count stays the list's length.
    ASSERT_EQ(Count(), static_cast<LONG>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(ExactlyAt(static_cast<LONG>(i)), Exactly(values[i])) << "value " << i << "\n" << ReadFile(path);
    }
  }
}

TEST_F(RoundTripTest, TheXMLFileKeepsTheTextOfValuesThatAlreadyReadBack) {
  const std::string path = PathOf("texts.xml");
  AddReal(L"Gain", 2.5);
  AddReal(L"Whole", 5.0);
  AddReal(L"Giga", 1e9);
  AddReal(L"Tenth", 0.1);
  AddNumber(L"Most", INT32_MAX);
  AddText(L"Program", L"007");
  AddReal(L"Huge", 1e300);
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_WRITE));
    SmartPtrAttach<IXMLStream> xml(As<IXMLStream>(file, IID_IXMLStream));
    EXPECT_EQ(Params()->Params_SaveXML(xml, 0), S_OK);
    ASSERT_EQ(file->Commit(), S_OK);
  }
  const std::string text = ReadFile(path);
  for (const char* element : {"<Gain>2.5</Gain>", "<Whole>5</Whole>", "<Giga>1000000000</Giga>", "<Tenth>0.1</Tenth>",
                              "<Most>2147483647</Most>", "<Program>007</Program>", "<Huge>1e+300</Huge>"}) {
    EXPECT_NE(text.find(element), std::string::npos) << element << "\n" << text;
  }
}

TEST_F(RoundTripTest, EveryValueReadsBackExactlyFromItsCSVText) {
  const std::string path = PathOf("values.csv");
  AddValues();
  // No Commit and no EndRecord: the record is read from the file object's own text, not from disk.
  SmartPtrAttach<IStreamFile> file(OpenFile(L"CSVStreamFile", path, STREAMFILE_WRITE));
  SmartPtrAttach<ICSVStream> csv(As<ICSVStream>(file, IID_ICSVStream));
  ASSERT_NE(csv.Get(), nullptr);
  EXPECT_EQ(Params()->Params_SaveCSV(csv, 0), S_OK);
  // The file object's IString face, which holds the text written so far.
  SmartPtrAttach<IString> content(As<IString>(file, IID_IString));
  ASSERT_NE(content.Get(), nullptr);
  const std::wstring record = TextOf(content.Get());

  std::vector<std::wstring> fields;
  size_t start = 0;
  // Splits on every comma, which is exact only because no text in the list holds one; for example
  // 1,,abc gives "1", "" and "abc", so an empty text keeps its field.
  for (size_t comma = record.find(L','); comma != std::wstring::npos; comma = record.find(L',', start)) {
    fields.push_back(record.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(record.substr(start));
  const std::vector<StoredValue> values = RoundTripValues();
  // One field per parameter; a mismatch here means a field was split or merged.
  ASSERT_EQ(fields.size(), values.size()) << record;
  for (size_t i = 0; i < values.size(); ++i) {
    // Each field read as the kind the parameter holds, as a load into a step
    // of the same component reads it.
    CREFString view(static_cast<LONG>(fields[i].size()), fields[i].c_str());
    // Converts the text to the same kind as the template value, the way a load into a step of the
    // same component reads it.
    SmartPtrAttach<IVariant> read(IVCreateConvertLike(view, DefaultOf(values[i].kind).Get()));
    EXPECT_EQ(Exactly(read.Get()), Exactly(values[i])) << "field " << i << " \"" << fields[i] << "\"";
  }
}

TEST_F(RoundTripTest, LargeRealsAreWrittenWholeToCSV) {
  const std::string path = PathOf("large.csv");
  AddReal(L"a", 1e300);
  AddReal(L"b", -DBL_MAX);
  AddReal(L"c", 2.5);
  SmartPtrAttach<IStreamFile> file(OpenFile(L"CSVStreamFile", path, STREAMFILE_WRITE));
  SmartPtrAttach<ICSVStream> csv(As<ICSVStream>(file, IID_ICSVStream));
  EXPECT_EQ(Params()->Params_SaveCSV(csv, PERSIST_WITHNAMES), S_OK);
  ASSERT_EQ(file->Commit(), S_OK);
  // Large reals are written in full precision: -DBL_MAX keeps all 17 significant digits, and 1e300
  // keeps its short exponent form.
  EXPECT_EQ(ReadFile(path), "a=1e+300,b=-1.7976931348623157e+308,c=2.5\n");
}

// File paths through a folder-stream file, stored in their portable forms
// and loaded back after the installation moved from /opt/app to /srv/new.
struct PathCase {
  const wchar_t* path;
  // Each path is tried with flags 0x6 and 0x16, and the last case only with 0x6.
  LONG flags;
  const wchar_t* moved;  // what the path is once the installation moved
};

TEST_F(PersistFilesTest, FilePathsComeBackAsTheyWereUnlessUnderTheMovedInstallFolder) {
  // Only a path at or under /opt/app, matched exactly by letter case and at a folder boundary,
  // follows the move; the Data mapping to /srv/data stays unchanged, so its path comes back as
  // saved.
  const PathCase cases[] = {
      {L"/opt/app/cfg/a.txt", 0x6, L"/srv/new/cfg/a.txt"},
      {L"/opt/app/cfg/a.txt", 0x16, L"/srv/new/cfg/a.txt"},
      // Another folder whose name only begins like the install folder's.
      {L"/opt/application/weld.prg", 0x6, L"/opt/application/weld.prg"},
      {L"/opt/application/weld.prg", 0x16, L"/opt/application/weld.prg"},
      // Letter case counts: /opt/App is not the install folder.
      {L"/opt/App/cfg/weld.prg", 0x6, L"/opt/App/cfg/weld.prg"},
      {L"/opt/App/cfg/weld.prg", 0x16, L"/opt/App/cfg/weld.prg"},
      // The install folder itself.
      {L"/opt/app/", 0x6, L"/srv/new/"},
      {L"/opt/app/", 0x16, L"/srv/new/"},
      {L"/opt/app", 0x6, L"/srv/new"},
      {L"/srv/data/img.png", 0x6, L"/srv/data/img.png"},
  };
  // The first round expects every path back as saved; the second moves the installation between
  // the save and the load.
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "installation moved" : "installation in place");
    // Reset in each round, because the previous round left the registry pointing to /srv/new.
    m_Registry->Write(Settings("/opt/app"));
    m_Parameters->RemoveAll();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
      AddText((L"File" + std::to_wstring(i)).c_str(), cases[i].path, nullptr, cases[i].flags);
    const std::string path = PathOf("paths.fsf");
    {
      SmartPtrAttach<IStreamFile> file(OpenFile(L"FolderStreamFile", path, STREAMFILE_WRITE));
      SmartPtrAttach<IFolderStream> folder(As<IFolderStream>(file, IID_IFolderStream));
      EXPECT_EQ(Params()->Params_SaveFolderStream(folder, 0), S_OK);
      ASSERT_EQ(file->Commit(), S_OK);
    }
    if (move) m_Registry->Write(Settings("/srv/new"));
    m_Parameters->RemoveAll();
    {
      SmartPtrAttach<IStreamFile> file(OpenFile(L"FolderStreamFile", path, STREAMFILE_READ));
      SmartPtrAttach<IFolderStream> folder(As<IFolderStream>(file, IID_IFolderStream));
      EXPECT_EQ(Params()->Params_LoadFolderStream(folder, PERSIST_REPLACEALL), S_OK);
    }
    // The check on the count guards the indexing into cases below.
    ASSERT_EQ(Count(), static_cast<LONG>(sizeof cases / sizeof cases[0]));
    for (LONG i = 0; i < Count(); ++i) {
      const PathCase& c = cases[i];
      EXPECT_EQ(ValueAt(i), std::wstring(L"s:") + (move ? c.moved : c.path)) << c.path << " flags " << c.flags;
    }
  }
}

}  // namespace
