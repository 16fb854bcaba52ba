// The host's motion-settings components ("MotionSettings" and
// "MotionSettingsBase", module MotionSimulation): interfaces, the axis mask, the
// preparation counts, and persistence into folder and XML streams.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostComponents.h"
#include "HostFixture.h"
#include "HostMotion.h"
#include "HostStreams.h"
#include "MotionInterfaces.h"
#include "RecordingStreams.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"
#include "TextOf.h"

namespace {

// One of the two settings components; prepares is true only for the one expected to answer
// IMotionSettings.
struct SettingsKind {
  const wchar_t* component;
  bool prepares;  // answers IMotionSettings
};

const SettingsKind kBoth[] = {{L"MotionSettings", true}, {L"MotionSettingsBase", false}};

// Every test below runs once per entry of kBoth.
class MotionSettings : public HostFixture, public ::testing::WithParamInterface<SettingsKind> {
 protected:
  // A new settings object of the test's kind, as IMotionSettingsBase.
  IMotionSettingsBase* NewSettings() {
    // Created through the host fixture as IMotionSettingsBase; the callers attach the result, so
    // they own its reference.
    return static_cast<IMotionSettingsBase*>(CreateObject(RefOf(GetParam().component), &IID_IMotionSettingsBase));
  }
  // If the base fixture failed fatally there is no host to create through, so setup stops.
  // Otherwise the edit and persist interfaces are taken from the same object, and the live
  // recording-stream count is noted for TearDown.
  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure()) return;
    m_Settings.Attach(NewSettings());
    ASSERT_NE(m_Settings.Get(), nullptr) << "module MotionSimulation does not offer the component";
    m_Settings->QueryInterface(IID_IMotionSettingsEdit, reinterpret_cast<void**>(&m_Edit));
    m_Settings->QueryInterface(IID_IDataPersist, reinterpret_cast<void**>(&m_Persist));
    ASSERT_NE(m_Edit.Get(), nullptr);
    ASSERT_NE(m_Persist.Get(), nullptr);
    m_LiveStreamsBefore = LiveRecordingStreams();
  }
  // References are dropped before the stream count is compared, so a stream still held by a Save
  // or Load shows up as a difference from the count taken at setup.
  void TearDown() override {
    m_Persist.Release();
    m_Edit.Release();
    m_Settings.Release();
    EXPECT_EQ(LiveRecordingStreams(), m_LiveStreamsBefore) << "a stream reference was not given back";
    HostFixture::TearDown();
  }
  SHORT Mask(IMotionSettingsBase* settings = nullptr) {
    // Preset to 0x1234 so that a get_AxisMask that writes nothing is visible; with no argument the
    // fixture's own object is read.
    SHORT mask = 0x1234;
    EXPECT_EQ((settings ? settings : m_Settings.Get())->get_AxisMask(&mask), S_OK);
    return mask;
  }

  SmartPtr<IMotionSettingsBase> m_Settings;
  SmartPtr<IMotionSettingsEdit> m_Edit;
  SmartPtr<IDataPersist> m_Persist;
  long m_LiveStreamsBefore = 0;
};

// Interfaces -------------------------------------------------------------------

TEST_P(MotionSettings, AnswersItsInterfacesAndNamesItself) {
  struct Case {
    const char* name;
    const IID* iid;
    bool answered;
  };
  const Case cases[] = {
      {"IMotionSettingsBase", &IID_IMotionSettingsBase, true},
      {"IMotionSettings", &IID_IMotionSettings, GetParam().prepares},
      {"IMotionSettingsEdit", &IID_IMotionSettingsEdit, true},
      {"IObjectInfo", &IID_IObjectInfo, true},
      {"IDataPersist", &IID_IDataPersist, true},
      {"IMotionControl", &IID_IMotionControl, false},
      {"IParameters", &IID_IParameters, false},
  };
  for (const Case& c : cases) {
    // The out slot is preset non-null so a refusal must actively clear it. An answered interface
    // must be the same object by IsSameObject, and the reference the query added is released.
    void* out = reinterpret_cast<void*>(1);
    LONG status = m_Settings->QueryInterface(*c.iid, &out);
    if (!c.answered) {
      EXPECT_EQ(status, E_NOINTERFACE) << c.name;
      EXPECT_EQ(out, nullptr) << c.name;
      continue;
    }
    ASSERT_EQ(status, S_OK) << c.name;
    EXPECT_TRUE(IsSameObject(static_cast<IUnknown*>(out), m_Settings)) << c.name;
    static_cast<IUnknown*>(out)->Release();
  }
  // GetName must report the component name the object was created under, taken as m_Length
  // characters.
  SmartPtrIID<IObjectInfo, &IID_IObjectInfo> info(m_Settings);
  tagREFString name = {0, nullptr};
  ASSERT_EQ(info->GetName(0, &name), S_OK);
  EXPECT_EQ(std::wstring(name.m_Text, name.m_Length), GetParam().component);
}

// The axis mask ------------------------------------------------------------------

TEST_P(MotionSettings, MaskIsEveryAxisUntilSet) {
  // The default -1 has all 16 bits set. The cases cover zero, the sign bit alone (0x8000) and all
  // but it (0x7FFF), so every 16-bit pattern must come back unchanged, and a null out pointer
  // gives E_POINTER.
  EXPECT_EQ(Mask(), -1);
  const SHORT masks[] = {0x0005, 0, static_cast<SHORT>(0x8000), 0x7FFF, -1, 0x0003};
  for (SHORT mask : masks) {
    EXPECT_EQ(m_Edit->put_AxisMask(mask), S_OK);
    EXPECT_EQ(Mask(), mask);
  }
  EXPECT_EQ(m_Settings->get_AxisMask(nullptr), E_POINTER);
  // Each object has its own mask.
  SmartPtrAttach<IMotionSettingsBase> other(NewSettings());
  // A fresh object reads -1 even after the fixture's object was changed, so the mask is per
  // object.
  EXPECT_EQ(Mask(other), -1);
}

// The worker may only ever see one of the two values the host alternates between. 0x000A is set
// before the worker starts so its first read is already valid, and any other value is counted as
// an odd read.
TEST_P(MotionSettings, AWorkerReadsTheMaskWhileTheHostSetsIt) {
  // Run under ThreadSanitizer: the mask is shared between the two threads.
  std::atomic<bool> stop{false};
  std::atomic<int> oddReads{0};
  IMotionSettingsBase* settings = m_Settings;
  m_Edit->put_AxisMask(0x000A);
  std::thread worker([settings, &stop, &oddReads] {
    while (!stop) {
      SHORT mask = 0;
      settings->get_AxisMask(&mask);
      if (mask != 0x0005 && mask != 0x000A) ++oddReads;
    }
  });
  for (int i = 0; i < 2000; ++i) m_Edit->put_AxisMask(i % 2 ? 0x0005 : 0x000A);
  stop = true;
  worker.join();
  EXPECT_EQ(oddReads.load(), 0);
}

// Preparation ------------------------------------------------------------------------

TEST_P(MotionSettings, CountsPreparationsWithAndWithoutAController) {
  // Both outputs are preset to -1 and both counts must start at 0. Kind 2 and kind -1 are refused
  // with E_INVALIDARG, the latter even when both outputs are null. The base component stops after
  // these checks because it does not prepare.
  LONG calls = -1;
  LONG withoutController = -1;
  EXPECT_EQ(m_Edit->get_PrepareCount(MOTIONPREPARE_HOME, &calls, &withoutController), S_OK);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(withoutController, 0);
  EXPECT_EQ(m_Edit->get_PrepareCount(2, &calls, nullptr), E_INVALIDARG);
  EXPECT_EQ(m_Edit->get_PrepareCount(-1, nullptr, nullptr), E_INVALIDARG);
  if (!GetParam().prepares) return;

  SmartPtrIID<IMotionSettings, &IID_IMotionSettings> settings(m_Settings);
  SmartPtrAttach<IMotionControl> controller(
      static_cast<IMotionControl*>(CreateObject(RefOf(L"SimulatedController"), &IID_IMotionControl)));
  ASSERT_NE(controller.Get(), nullptr);
  // Three PrepareHome calls, one of them without a controller, give 3 calls and 1 without;
  // PrepareMove is counted apart from them.
  EXPECT_EQ(settings->PrepareHome(nullptr), S_OK);
  EXPECT_EQ(settings->PrepareHome(controller), S_OK);
  EXPECT_EQ(settings->PrepareHome(controller), S_OK);
  EXPECT_EQ(settings->PrepareMove(controller), S_OK);
  EXPECT_EQ(m_Edit->get_PrepareCount(MOTIONPREPARE_HOME, &calls, &withoutController), S_OK);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(withoutController, 1);
  EXPECT_EQ(m_Edit->get_PrepareCount(MOTIONPREPARE_MOVE, &calls, &withoutController), S_OK);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(withoutController, 0);
  // Preparing neither changes the mask nor keeps the controller.
  EXPECT_EQ(Mask(), -1);
  // AddRef returning 2 (the test's reference plus this one) shows the settings kept no reference
  // to the controller.
  EXPECT_EQ(controller->AddRef(), 2);
  controller->Release();
  // The reserved slots answer "not implemented".
  EXPECT_EQ(settings->Reserved4(), E_NOTIMPL);
  EXPECT_EQ(settings->Reserved12(), E_NOTIMPL);
}

// Folder streams -------------------------------------------------------------------------

TEST_P(MotionSettings, SavesTheMaskAsOneIntegerValueInAFolder) {
  // Saving with names puts exactly one value, the integer 5 under AxisMask, into the folder.
  m_Edit->put_AxisMask(0x0005);
  SmartPtrAttach<RecordingFolderStream> folder(RecordingFolderStream::Create());
  ASSERT_EQ(m_Persist->Save(static_cast<IFolderStream*>(folder), PERSIST_WITHNAMES), S_OK);
  ASSERT_EQ(folder->Values().size(), 1u);
  EXPECT_EQ(folder->Values()[0].first, L"AxisMask");
  EXPECT_EQ(folder->Values()[0].second.kind, RecordedValue::kInteger);
  EXPECT_EQ(folder->Values()[0].second.integer, 5);

  // The second save uses flags 0 and still stores the mask the same way; -1 must stay -1 rather
  // than become 65535.
  m_Edit->put_AxisMask(-1);  // the signed value is stored
  SmartPtrAttach<RecordingFolderStream> all(RecordingFolderStream::Create());
  ASSERT_EQ(m_Persist->Save(static_cast<IFolderStream*>(all), 0), S_OK);
  EXPECT_EQ(all->Values()[0].second.integer, -1);
}

// The sign-bit cases must survive too. The object loaded into is preset to 0x0100 so a load that
// changed nothing would show, and loading must ask the folder for AxisMask exactly once and for
// nothing else.
TEST_P(MotionSettings, AFolderRoundTripKeepsTheAxisSelection) {
  const SHORT masks[] = {0x0005, 0, -1, static_cast<SHORT>(0x8000), 0x7FFF};
  for (SHORT mask : masks) {
    m_Edit->put_AxisMask(mask);
    SmartPtrAttach<RecordingFolderStream> folder(RecordingFolderStream::Create());
    ASSERT_EQ(m_Persist->Save(static_cast<IFolderStream*>(folder), 0), S_OK);

    SmartPtrAttach<IMotionSettingsBase> loaded(NewSettings());
    SmartPtrIID<IMotionSettingsEdit, &IID_IMotionSettingsEdit> edit(loaded);
    edit->put_AxisMask(0x0100);
    SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(loaded);
    EXPECT_EQ(persist->Load(static_cast<IFolderStream*>(folder), 0), S_OK) << mask;
    EXPECT_EQ(Mask(loaded), mask);
    EXPECT_EQ(folder->ReadRequests(), std::vector<std::wstring>({L"AxisMask"}));
  }
}

// Loading takes integers from -32768 to 65535 as a 16-bit pattern (65535 gives -1), whole reals,
// and text in decimal, 0x or # hexadecimal with surrounding blanks. Anything else returns
// E_INVALIDARG and leaves the mask at 0x0100.
TEST_P(MotionSettings, LoadsStoredValuesThatStandForAMaskAndRefusesOthers) {
  struct Case {
    RecordedValue value;
    LONG status;
    SHORT mask;  // after loading over 0x0100
  };
  auto integer = [](LONG v) {
    RecordedValue r;
    r.kind = RecordedValue::kInteger;
    r.integer = v;
    return r;
  };
  auto real = [](double v) {
    RecordedValue r;
    r.kind = RecordedValue::kReal;
    r.real = v;
    return r;
  };
  auto text = [](const wchar_t* v) {
    RecordedValue r;
    r.kind = RecordedValue::kText;
    r.text = v;
    return r;
  };
  const Case cases[] = {
      {integer(6), S_OK, 6},
      {integer(65535), S_OK, -1},  // the 16-bit pattern
      {integer(-32768), S_OK, static_cast<SHORT>(0x8000)},
      {integer(65536), E_INVALIDARG, 0x0100},
      {integer(-32769), E_INVALIDARG, 0x0100},
      {real(3.0), S_OK, 3},
      {real(3.5), E_INVALIDARG, 0x0100},
      {text(L"12"), S_OK, 12},
      {text(L" -1 "), S_OK, -1},
      {text(L"0x0006"), S_OK, 6},
      {text(L"#FFFF"), S_OK, -1},
      {text(L"0x"), E_INVALIDARG, 0x0100},
      {text(L"five"), E_INVALIDARG, 0x0100},
      {text(L""), E_INVALIDARG, 0x0100},
      {text(L"99999999999999999999"), E_INVALIDARG, 0x0100},
      {RecordedValue(), E_INVALIDARG, 0x0100},  // an empty value
  };
  // Each case starts from 0x0100 and a new folder holding only that one value.
  for (const Case& c : cases) {
    m_Edit->put_AxisMask(0x0100);
    SmartPtrAttach<RecordingFolderStream> folder(RecordingFolderStream::Create());
    folder->Put(L"AxisMask", c.value);
    // The failure message prints the kind and the numeric fields, not a text value.
    EXPECT_EQ(m_Persist->Load(static_cast<IFolderStream*>(folder), 0), c.status)
        << c.value.kind << " " << c.value.integer << " " << c.value.real;
    EXPECT_EQ(Mask(), c.mask) << c.value.kind << " " << c.value.integer << " " << c.value.real;
  }
}

// A folder without AxisMask loads as S_FALSE rather than failing, and the mask keeps its earlier
// value.
TEST_P(MotionSettings, AFolderWithoutAMaskLeavesItAsItWas) {
  m_Edit->put_AxisMask(0x0003);
  SmartPtrAttach<RecordingFolderStream> folder(RecordingFolderStream::Create());
  RecordedValue other;
  other.kind = RecordedValue::kInteger;
  other.integer = 9;
  folder->Put(L"Speed", other);
  EXPECT_EQ(m_Persist->Load(static_cast<IFolderStream*>(folder), 0), S_FALSE);
  EXPECT_EQ(Mask(), 0x0003);
}

// XML streams ------------------------------------------------------------------------------

TEST_P(MotionSettings, SavesTheMaskAsOneDecimalElementInXML) {
  // Whatever the flags, the mask is written as one AxisMask child whose text is the signed decimal
  // value, so 0x8000 appears as -32768.
  struct Case {
    SHORT mask;
    const wchar_t* text;
  };
  const Case cases[] = {{0x0005, L"5"}, {-1, L"-1"}, {static_cast<SHORT>(0x8000), L"-32768"}, {0, L"0"}};
  for (const Case& c : cases) {
    m_Edit->put_AxisMask(c.mask);
    SmartPtrAttach<RecordingXMLStream> element(RecordingXMLStream::Create());
    ASSERT_EQ(m_Persist->Save(static_cast<IXMLStream*>(element), PERSIST_COMPACT), S_OK);
    std::vector<std::pair<std::wstring, std::wstring>> expected = {{L"AxisMask", c.text}};
    EXPECT_EQ(element->Children(), expected);
  }
}

TEST_P(MotionSettings, AnXMLRoundTripKeepsTheAxisSelection) {
  m_Edit->put_AxisMask(0x0006);
  SmartPtrAttach<RecordingXMLStream> element(RecordingXMLStream::Create());
  ASSERT_EQ(m_Persist->Save(static_cast<IXMLStream*>(element), 0), S_OK);

  SmartPtrAttach<IMotionSettingsBase> loaded(NewSettings());
  SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(loaded);
  EXPECT_EQ(persist->Load(static_cast<IXMLStream*>(element), 0), S_OK);
  EXPECT_EQ(Mask(loaded), 0x0006);
}

// Names are matched whole but in any letter case, so AxisMasks is not taken. A later valid child
// overrides an earlier one, and an unreadable child is passed over when a readable one exists.
// Only unreadable children give E_INVALIDARG, and no AxisMask child gives S_FALSE; both leave
// 0x0100.
TEST_P(MotionSettings, LoadingXMLWalksTheChildrenForTheMask) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::wstring, std::wstring>> children;
    LONG status;
    SHORT mask;  // after loading over 0x0100
  };
  const Case cases[] = {
      {"among others", {{L"Speed", L"3"}, {L"AxisMask", L"12"}, {L"Tail", L"x"}}, S_OK, 12},
      {"any letter case", {{L"axismask", L"0x0009"}}, S_OK, 9},
      {"the last one counts", {{L"AxisMask", L"1"}, {L"AxisMask", L"2"}}, S_OK, 2},
      {"a bad one is passed over", {{L"AxisMask", L"7"}, {L"AxisMask", L"seven"}}, S_OK, 7},
      {"only a bad one", {{L"AxisMask", L"seven"}}, E_INVALIDARG, 0x0100},
      {"none", {{L"Speed", L"3"}}, S_FALSE, 0x0100},
      {"no children", {}, S_FALSE, 0x0100},
      {"a longer name", {{L"AxisMasks", L"3"}}, S_FALSE, 0x0100},
  };
  for (const Case& c : cases) {
    m_Edit->put_AxisMask(0x0100);
    SmartPtrAttach<RecordingXMLStream> element(RecordingXMLStream::Create());
    for (const auto& child : c.children) element->AddChild(child.first, child.second);
    EXPECT_EQ(m_Persist->Load(static_cast<IXMLStream*>(element), 0), c.status) << c.what;
    EXPECT_EQ(Mask(), c.mask) << c.what;
  }
}

// Other streams -------------------------------------------------------------------------------

class PlainDataStream final : public CObject<PlainDataStream>, public IDataStream {
 public:
  // A stream answering only IDataStream, neither folder nor XML; it counts the bytes written to it
  // so the test can show none were.
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<PlainDataStream>* InterfaceMap() {
    static const InterfaceMapEntry<PlainDataStream> kMap[] = {INTERFACE_ENTRY(PlainDataStream, IDataStream),
                                                               INTERFACE_MAP_END};
    return kMap;
  }
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void*, LONG size, LONG) override {
    written += size;
    return S_OK;
  }
  LONG written = 0;
};

// A null stream gives E_POINTER and a stream of another kind gives E_NOINTERFACE, in both
// directions, with nothing written and the mask unchanged. Release returning 0 shows the settings
// kept no reference to the stream.
TEST_P(MotionSettings, RefusesMissingStreamsAndStreamsOfAnotherKind) {
  m_Edit->put_AxisMask(0x0003);
  EXPECT_EQ(m_Persist->Save(nullptr, 0), E_POINTER);
  EXPECT_EQ(m_Persist->Load(nullptr, 0), E_POINTER);
  PlainDataStream* plain = new PlainDataStream();
  EXPECT_EQ(m_Persist->Save(plain, 0), E_NOINTERFACE);
  EXPECT_EQ(m_Persist->Load(plain, 0), E_NOINTERFACE);
  EXPECT_EQ(plain->written, 0);
  EXPECT_EQ(plain->Release(), 0);
  EXPECT_EQ(Mask(), 0x0003);
}

// Real files (module Streams) -----------------------------------------------------------------

class MotionSettingsFiles : public MotionSettings {
 protected:
  // Each test gets its own folder from mkdtemp. TearDown removes it, ignoring errors, before the
  // base TearDown compares stream counts.
  void SetUp() override {
    MotionSettings::SetUp();
    if (HasFatalFailure()) return;
    char pattern[] = "/tmp/motion-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, ignored);
    MotionSettings::TearDown();
  }
  // A stream component opened on the file, as iid; null when that fails.
  void* OpenFile(const wchar_t* component, const std::string& name, LONG mode, const IID& iid) {
    // Opens m_Folder/name in the given mode and returns the requested interface, or null when
    // creating or opening fails (a negative status). The path is widened byte by byte, which keeps
    // the ASCII names used here intact.
    SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(component), &IID_IStreamFile)));
    EXPECT_NE(file.Get(), nullptr) << "module Streams does not offer the stream";
    std::string path = m_Folder + "/" + name;
    if (!file || file->Open(std::wstring(path.begin(), path.end()).c_str(), mode) < 0) return nullptr;
    void* stream = nullptr;
    file->QueryInterface(iid, &stream);
    return stream;
  }
  // Commits through IStreamFile when the stream is one, and otherwise returns E_NOINTERFACE.
  static LONG Commit(IUnknown* stream) {
    SmartPtrIID<IStreamFile, &IID_IStreamFile> file(stream);
    return file ? file->Commit() : E_NOINTERFACE;
  }
  std::string FileText(const std::string& name) {
    std::ifstream in(m_Folder + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::wstring ComponentOf(IUnknown* object) {
    SmartPtrIID<IObjectInfo, &IID_IObjectInfo> info(object);
    tagREFString name = {0, nullptr};
    if (!info || info->GetName(0, &name) < 0 || !name.m_Text) return L"<none>";
    return std::wstring(name.m_Text, name.m_Length);
  }

  std::string m_Folder;
};

TEST_P(MotionSettingsFiles, AFolderFileKeepsTheSettingsEntryOfAStep) {
  m_Edit->put_AxisMask(0x0005);
  SmartPtrAttach<IString> entry(ISCreate(L"MotionSettings"));  // as a step names the entry
  {
    SmartPtrAttach<IFolderStream> folder(
        static_cast<IFolderStream*>(OpenFile(L"FolderStreamFile", "step.fsf", STREAMFILE_WRITE, IID_IFolderStream)));
    ASSERT_NE(folder.Get(), nullptr);
    ASSERT_EQ(folder->WriteObject(entry, m_Settings, 0), S_OK);
    ASSERT_EQ(Commit(folder), S_OK);
  }
  SmartPtrAttach<IFolderStream> folder(
      static_cast<IFolderStream*>(OpenFile(L"FolderStreamFile", "step.fsf", STREAMFILE_READ, IID_IFolderStream)));
  ASSERT_NE(folder.Get(), nullptr);

  // Created afresh from the recorded component name ...
  IUnknown* created = nullptr;
  // A null slot makes ReadObject create the object from the component name recorded with the
  // entry.
  ASSERT_EQ(folder->ReadObject(entry, &created, 0), S_OK);
  SmartPtrAttach<IUnknown> held(created);
  EXPECT_EQ(ComponentOf(created), GetParam().component);
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(created);
  ASSERT_NE(settings.Get(), nullptr);
  EXPECT_EQ(Mask(settings), 0x0005);

  // ... or loaded into the object a step already holds.
  SmartPtrAttach<IMotionSettingsBase> existing(NewSettings());
  // A non-null slot asks ReadObject to load into that object. If it hands back a different object,
  // that one's reference is released here.
  IUnknown* into = existing;
  ASSERT_EQ(folder->ReadObject(entry, &into, 0), S_OK);
  EXPECT_TRUE(IsSameObject(into, existing));
  if (into != static_cast<IUnknown*>(existing.Get())) into->Release();
  EXPECT_EQ(Mask(existing), 0x0005);
}

TEST_P(MotionSettingsFiles, AnXMLFileKeepsTheSettingsElement) {
  // 0x8001 as a signed 16-bit value is -32767, the text the file must hold inside an element named
  // after the component.
  m_Edit->put_AxisMask(static_cast<SHORT>(0x8001));
  {
    SmartPtrAttach<IXMLStream> xml(
        static_cast<IXMLStream*>(OpenFile(L"XMLStreamFile", "step.xml", STREAMFILE_WRITE, IID_IXMLStream)));
    ASSERT_NE(xml.Get(), nullptr);
    // As a parameter collection writes an object: an element named by the
    // component, into which the object saves itself.
    ASSERT_EQ(xml->BeginObject(m_Persist, 0, 0), S_OK);
    ASSERT_EQ(m_Persist->Save(xml, 0), S_OK);
    ASSERT_EQ(xml->EndElement(), S_OK);
    ASSERT_EQ(Commit(xml), S_OK);
  }
  std::string text = FileText("step.xml");
  std::string component(GetParam().component, GetParam().component + wcslen(GetParam().component));
  EXPECT_NE(text.find("<" + component + ">"), std::string::npos) << text;
  EXPECT_NE(text.find("<AxisMask>-32767</AxisMask>"), std::string::npos) << text;

  SmartPtrAttach<IXMLStream> xml(
      static_cast<IXMLStream*>(OpenFile(L"XMLStreamFile", "step.xml", STREAMFILE_READ, IID_IXMLStream)));
  ASSERT_NE(xml.Get(), nullptr);
  IUnknown* created = nullptr;
  // Reading by the component's name creates the object afresh and loads the mask into it.
  ASSERT_EQ(xml->ReadNamedObject(RefOf(GetParam().component), &created), S_OK);
  SmartPtrAttach<IUnknown> held(created);
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(created);
  ASSERT_NE(settings.Get(), nullptr);
  EXPECT_EQ(Mask(settings), static_cast<SHORT>(0x8001));
}

// Both suites use the same two parameters and name each instance after the component by its
// prepares flag.
INSTANTIATE_TEST_SUITE_P(Components, MotionSettingsFiles, ::testing::ValuesIn(kBoth),
                         [](const ::testing::TestParamInfo<SettingsKind>& info) {
                           return std::string(info.param.prepares ? "MotionSettings" : "MotionSettingsBase");
                         });

INSTANTIATE_TEST_SUITE_P(Components, MotionSettings, ::testing::ValuesIn(kBoth),
                         [](const ::testing::TestParamInfo<SettingsKind>& info) {
                           return std::string(info.param.prepares ? "MotionSettings" : "MotionSettingsBase");
                         });

}  // namespace
