// Round trips of a parameter collection through real files: the host's
// folder stream in a file ("FolderStreamFile"), XML file ("XMLStreamFile")
// and CSV file ("CSVStreamFile") of module Sorvane, with objects that the
// host recreates by component name ("MotionSettings" of module Kestrun) and
// file paths mapped against a real "Registry".
#include <gtest/gtest.h>
#include <stdlib.h>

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

namespace {

typedef std::vector<std::wstring> Lines;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Settings(const char* installPath) {
  return std::string("[Workspace]\nInstallPath=") + installPath + "\n[Mappings]\nData=/srv/data\n";
}

class PersistFilesTest : public PersistenceTest {
 protected:
  void SetUp() override {
    PersistenceTest::SetUp();
    if (HasFatalFailure()) return;
    std::string pattern = ::testing::TempDir() + "parameters-files-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    m_Folder = pattern;
    m_Registry.reset(new TemporaryFile(Settings("/opt/app"), "registry.ini"));
    m_Variable.reset(new ScopedEnvironmentVariable("MOTIONSTEPS_REGISTRY", m_Registry->Path().c_str()));
  }
  void TearDown() override {
    m_Variable.reset();
    m_Registry.reset();
    std::error_code ignored;
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, ignored);
    PersistenceTest::TearDown();
  }

  std::string PathOf(const char* name) const { return m_Folder + "/" + name; }

  // A stream component of the host opened on a file, as IStreamFile.
  SmartPtrAttach<IStreamFile> OpenFile(const wchar_t* component, const std::string& path, LONG mode) {
    IUnknown* object = CreateObject(RefOf(component), &IID_IStreamFile);
    SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(object));
    EXPECT_NE(file.Get(), nullptr) << "no component " << TextOf(SmartPtrAttach<IString>(ISCreate(component)));
    if (file.Get()) {
      EXPECT_EQ(file->Open(Wide(path).c_str(), mode), S_OK) << path;
    }
    return SmartPtrAttach<IStreamFile>(file.Detach());
  }
  template <class I>
  static SmartPtrAttach<I> As(IUnknown* object, const IID& iid) {
    void* answer = nullptr;
    if (object) object->QueryInterface(iid, &answer);
    return SmartPtrAttach<I>(static_cast<I*>(answer));
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // A new "MotionSettings" object with the axis mask.
  static SmartPtrAttach<IUnknown> NewSettings(SHORT mask) {
    IUnknown* object = CreateObject(RefOf(L"MotionSettings"), &IID_IUnknown);
    SmartPtrAttach<IUnknown> settings(object);
    SmartPtrAttach<IMotionSettingsEdit> edit(As<IMotionSettingsEdit>(object, IID_IMotionSettingsEdit));
    if (edit.Get()) edit->put_AxisMask(mask);
    return SmartPtrAttach<IUnknown>(settings.Detach());
  }
  // The axis mask of a settings object; -999 when it is none.
  static LONG MaskOf(IUnknown* object) {
    SmartPtrAttach<IMotionSettingsBase> base(As<IMotionSettingsBase>(object, IID_IMotionSettingsBase));
    if (!base.Get()) return -999;
    SHORT mask = 0;
    base->get_AxisMask(&mask);
    return mask;
  }
  LONG MaskOfValue(LONG index) {
    IUnknown* value = nullptr;
    if (Params()->get_Item(index, &value) < 0) return -998;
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
    SmartPtrAttach<IString> choices(ISCreate(L"Fast|Slow|Off"));
    m_Choices = choices.Get();
    AddNumber(L"Speed", 0);
    AddReal(L"Gain", 0.0, nullptr, 0x15);
    AddText(L"Label", L"", nullptr, 0x10);
    AddNumber(L"RunMethod", 0, choices, 0x43);
    AddText(L"File", L"", nullptr, 0x16);
    AddNumber(L"Settings", 0);
    AddNumber(L"Axis", 0, nullptr, 0x10);
    AddNumber(L"Result", 0, nullptr, 0x40000);
    AddNumber(L"ReadTimeout(ms)", 0, nullptr, 0x13);
  }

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
    EXPECT_EQ(Params()->Params_SaveFolderStream(folder, 0), S_OK);
    ASSERT_EQ(file->Commit(), S_OK);
  }
  // The installation moved before the step is loaded again.
  m_Registry->Write(Settings("/srv/new"));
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
  EXPECT_EQ(ValueAt(4), L"s:/srv/new/cfg/a.txt");
  EXPECT_EQ(FlagsAt(4), 0x16) << "loaded flags are not applied in update mode";
  EXPECT_EQ(MaskOfValue(5), 5) << "the host recreated the settings object from its Unknown entry";
  EXPECT_EQ(MaskOfDescriptor(6), 3);
  EXPECT_EQ(ValueAt(7), L"i:7");
  EXPECT_EQ(ValueAt(8), L"i:250");

  m_Parameters->RemoveAll();
  AddNumber(L"Stale", 1);
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"FolderStreamFile", path, STREAMFILE_READ));
    SmartPtrAttach<IFolderStream> folder(As<IFolderStream>(file, IID_IFolderStream));
    EXPECT_EQ(Params()->Params_LoadFolderStream(folder, PERSIST_REPLACEALL), S_OK);
  }
  EXPECT_EQ(Names(), (Lines{L"Speed", L"Gain", L"Label", L"RunMethod", L"File", L"Settings", L"Axis", L"Result",
                            L"ReadTimeout(ms)"}));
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
  EXPECT_EQ(DescriptorAt(3), nullptr);
  EXPECT_EQ(ValueAt(3), L"i:2");
  EXPECT_EQ(FlagsAt(4), 0x116);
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
  EXPECT_NE(text.find("<Flags>#000015</Flags>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Flags>#040000</Flags>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Settings>MotionSettings</Settings>"), std::string::npos) << text;

  m_Parameters->RemoveAll();
  AddDefaults();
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
  EXPECT_EQ(ValueAt(4), L"s:/opt/app/cfg/a.txt") << "XML stores paths as they are";
  EXPECT_EQ(ValueAt(5), L"s:MotionSettings") << "an object value comes back as its component name";
  EXPECT_EQ(MaskOfDescriptor(6), 3) << "the stream recreated the descriptor from its element";
  EXPECT_EQ(ValueAt(8), L"i:250");
}

TEST_F(PersistFilesTest, CompactXMLFileUsesTheSimpleFormsAndColourText) {
  const std::string path = PathOf("compact.xml");
  AddNumber(L"Wait", 0, nullptr, 0x13);
  AddNumber(L"Colour", 0x0000FF, nullptr, 0x23);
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
  AddObject(L"Settings", settings, descriptor, 0x10);
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_WRITE));
    SmartPtrAttach<IXMLStream> xml(As<IXMLStream>(file, IID_IXMLStream));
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
  EXPECT_EQ(Names(), (Lines{L"Settings"}));
  EXPECT_EQ(MaskOfValue(0), 5);
  EXPECT_EQ(MaskOfDescriptor(0), 3);
  EXPECT_EQ(FlagsAt(0), 0x10);

  // Loading into the object the parameter holds keeps that object.
  SmartPtrAttach<IUnknown> held(NewSettings(-1));
  m_Parameters->RemoveAll();
  AddObject(L"Settings", held);
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_READ));
    SmartPtrAttach<IXMLStream> xml(As<IXMLStream>(file, IID_IXMLStream));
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
  AddNumber(L"a", 1, nullptr, PARAMFLAG_TRANSIENT);
  AddReal(L"b", 2.5);
  AddText(L"c", L"abc");
  {
    SmartPtrAttach<IStreamFile> file(OpenFile(L"CSVStreamFile", path, STREAMFILE_WRITE));
    SmartPtrAttach<ICSVStream> csv(As<ICSVStream>(file, IID_ICSVStream));
    ASSERT_NE(csv.Get(), nullptr);
    EXPECT_EQ(Params()->Params_SaveCSV(csv, 0), S_OK);
    EXPECT_GE(file->EndRecord(), 0);
    EXPECT_EQ(Params()->Params_SaveCSV(csv, PERSIST_COMPACT | PERSIST_WITHNAMES), S_OK);
    EXPECT_GE(file->EndRecord(), 0);
    ASSERT_EQ(file->Commit(), S_OK);
  }
  EXPECT_EQ(ReadFile(path), "1,2.5,abc\nb=2.5,c=abc\n");
}

}  // namespace
