// The host's stream files (module Streams): folder streams in SQLite files,
// XML streams over libxml2 documents, CSV export. Every test works on real
// files in a fresh temporary folder.
//
// The streams create objects by component name through the collection their
// module was handed. The fixture hands module Streams a collection that adds
// one test component, "StreamProbe", which saves itself into folder and XML
// streams, and passes every other name on to the real host collection.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Framework.h"
#include "HostLoader.h"
#include "HostStreams.h"
#include "SmartPtr.h"
#include "TextOf.h"

namespace {

// Counts the probes alive at any moment. Each constructor adds one and each destructor takes one
// away. TearDown expects zero, so a test that leaks a reference to a probe, whether held directly
// or kept by a stream, fails there.
std::atomic<int> gLiveProbes{0};

// A component that saves a number, a label and optionally a child probe
// into folder streams (as entries) and XML streams (as elements).
class CStreamProbe final : public CObject<CStreamProbe>, public IDataPersist, public IObjectInfo {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CStreamProbe>* InterfaceMap() {
    // The probe answers IDataPersist, through which the streams save and load it, and IObjectInfo,
    // whose GetName gives the component name a stream records beside a saved object. ProbeOf
    // reaches the probe through the first of these.
    static const InterfaceMapEntry<CStreamProbe> kMap[] = {
        INTERFACE_ENTRY(CStreamProbe, IDataPersist),
        INTERFACE_ENTRY(CStreamProbe, IObjectInfo),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  CStreamProbe() { ++gLiveProbes; }
  ~CStreamProbe() { --gLiveProbes; }

  // Reports whatever component holds, not a fixed name. A stream asks the collection for that name
  // to create the object back, so setting component to a name nobody offers gives an object that
  // still saves but cannot be created again.
  LONG GetName(LONG, tagREFString* name) override {
    *name = RefOf(component);
    return S_OK;
  }
  LONG Save(IDataStream* stream, LONG mode) override;
  LONG Load(IDataStream* stream, LONG mode) override;

  // Only the exact spelling "StreamProbe" is made by CProbeCollection.
  // FolderObjectEntriesFollowTheirRules changes this field to get such an object.
  const wchar_t* component = L"StreamProbe";  // the name it gives; only "StreamProbe" is creatable
  // Number is the one entry Load requires, in both the folder and the XML form; a stream without
  // it makes Load fail.
  LONG number = 0;
  std::wstring label;
  // Saved as a nested object and created back through the collection on load. Load replaces it
  // only when it finds a child entry or element, so a probe loaded from a stream without one keeps
  // the child it had.
  SmartPtr<IUnknown> child;
  // Raised at the very start of Load, before any check, so a failed load counts too. The folder
  // test uses it to see that ReadObject into an existing probe calls Load exactly once.
  int loads = 0;
};

// Gets the probe back from any of its interface pointers. The reference QueryInterface added is
// released at once, so the result is borrowed and valid only while the caller still holds object.
// A null object, or one that refuses IDataPersist, gives null.
CStreamProbe* ProbeOf(IUnknown* object) {
  // Every probe's IDataPersist sub-object sits at the same place in it.
  IDataPersist* persist = nullptr;
  if (!object || object->QueryInterface(IID_IDataPersist, reinterpret_cast<void**>(&persist)) < 0) return nullptr;
  persist->Release();
  // The static_cast from the IDataPersist base to the class adjusts the pointer by that base's
  // offset within CStreamProbe.
  return static_cast<CStreamProbe*>(persist);
}

// A collection that creates "StreamProbe" itself and hands everything else
// to the real host collection.
class CProbeCollection final : public CObject<CProbeCollection>, public IComponentCollection {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CProbeCollection>* InterfaceMap() {
    static const InterfaceMapEntry<CProbeCollection> kMap[] = {
        INTERFACE_ENTRY(CProbeCollection, IComponentCollection),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  // m_Real receives every call for a name other than "StreamProbe", and every get_Item and
  // get_Index call.
  explicit CProbeCollection(IComponentCollection* real) : m_Real(real) {}

  // The ReservedN methods only fill their places in the interface and answer E_NOTIMPL. Only
  // get_Item, get_Index and CreateComponent do work here, so a call from module Streams to any
  // other collection method gets E_NOTIMPL.
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG get_Item(LONG index, IUnknown** item) override { return m_Real->get_Item(index, item); }
  LONG get_Index(IUnknown* key, LONG* index) override { return m_Real->get_Index(key, index); }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG Reserved9() override { return E_NOTIMPL; }
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG Reserved11() override { return E_NOTIMPL; }
  LONG Reserved12() override { return E_NOTIMPL; }
  LONG Reserved13() override { return E_NOTIMPL; }
  LONG Reserved14() override { return E_NOTIMPL; }
  LONG Reserved15() override { return E_NOTIMPL; }
  // The name is compared exactly and with case on its counted text, so "streamprobe" goes on to
  // the real collection. For a probe, a null out slot is refused with E_POINTER. The slot is then
  // cleared, so it is null when a null iid is refused with E_FAIL.
  LONG CreateComponent(tagREFString name, const IID* iid, void** object) override {
    if (std::wstring(name.m_Text, name.m_Text + name.m_Length) == L"StreamProbe") {
      if (!object) return E_POINTER;
      *object = nullptr;
      if (!iid) return E_FAIL;
      // No outer object; the probe is created with the reference count the framework gives it and
      // handed out as iid.
      return CStreamProbe::_CreateInstance(nullptr, iid, object);
    }
    return m_Real->CreateComponent(name, iid, object);
  }

 private:
  // The real host collection; CreateComponent and the two look-ups reach it for everything the
  // probe collection does not create itself.
  SmartPtr<IComponentCollection> m_Real;
};

// Set by SetUp and cleared by TearDown. The free helpers below, and CStreamProbe's Save and Load,
// create host objects through it, so none of them may run outside a test.
IComponentCollection* gRealCollection = nullptr;

template <class I>
I* CreateReal(const wchar_t* name, const IID& iid) {
  void* object = nullptr;
  if (gRealCollection->CreateComponent(RefOf(name), &iid, &object) < 0) return nullptr;
  return static_cast<I*>(object);
}

// Makes a host string holding text, its length counted in wchar_t, so embedded NULs such as in the
// "Nul" case are kept. When the collection cannot create one, SetText is skipped and null is
// returned.
IString* NewString(const std::wstring& text) {
  IString* string = CreateReal<IString>(L"CreatableString", IID_IString);
  if (string) string->SetText({static_cast<LONG>(text.size()), text.c_str()});
  return string;
}

IVariant* NewVariant() { return CreateReal<IVariant>(L"Variant", IID_IVariant); }

// The marker text on failure lets an EXPECT_EQ against the expected text fail with a readable
// value rather than work on a null string.
std::wstring TextOfVariant(IVariant* variant) {
  IString* string = nullptr;
  if (variant->get_String(&string) < 0) return L"<no string>";
  return TakeText(string);
}

// XML element streams answer IString with their text, as the XML tests rely on. Anything else
// gives "<no text>", so a comparison against real text fails visibly.
std::wstring ElementText(IUnknown* element) {
  SmartPtrIID<IString, &IID_IString> text(element);
  return text.Get() ? TextOf(text) : L"<no text>";
}

// Picks the form by the interfaces the stream answers, folder first, so a stream that answers both
// gets the folder form. Any other stream gets E_NOTIMPL, and nothing is written.
LONG CStreamProbe::Save(IDataStream* stream, LONG mode) {
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
  if (folder.Get()) {
    // One variant is reused. It holds the Long while Number is written, then put_String replaces
    // it for the Label entry.
    SmartPtrAttach<IVariant> value(NewVariant());
    SmartPtrAttach<IString> numberName(NewString(L"Number"));
    value->put_Long(number);
    folder->WriteValue(numberName, value);
    SmartPtrAttach<IString> labelText(NewString(label));
    SmartPtrAttach<IString> labelName(NewString(L"Label"));
    value->put_String(labelText);
    folder->WriteValue(labelName, value);
    // The child goes in as an object entry named Child. Without a child nothing is written, and
    // Load's ReadObject then finds no entry and leaves the child as it is.
    if (child) {
      SmartPtrAttach<IString> childName(NewString(L"Child"));
      folder->WriteObject(childName, child, 0);
    }
    return S_OK;
  }
  if (xml.Get()) {
    SmartPtrAttach<IString> numberName(NewString(L"Number"));
    // Number is written as decimal text, for example -7 as "-7", which Load parses back with
    // wcstol.
    SmartPtrAttach<IString> numberText(NewString(std::to_wstring(number)));
    xml->WriteElement(numberName, 0, numberText, 0);
    SmartPtrAttach<IString> labelName(NewString(L"Label"));
    SmartPtrAttach<IString> labelText(NewString(label));
    xml->WriteElement(labelName, 0, labelText, 0);
    // In XML the child is written inline. BeginObject opens an element for it, named by its
    // component as XMLObjectsSaveThemselvesAndAreCreatedBack checks. The child then saves into
    // this same stream with the same mode, and EndElement closes the element. Load recognises the
    // child by that element name.
    if (child) {
      SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(child);
      xml->BeginObject(persist, 0, 0);
      persist->Save(stream, mode);
      xml->EndElement();
    }
    return S_OK;
  }
  return E_NOTIMPL;
}

LONG CStreamProbe::Load(IDataStream* stream, LONG) {
  // Counted before anything can fail, so loads also counts loads that return E_FAIL.
  ++loads;
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
  if (folder.Get()) {
    SmartPtrAttach<IVariant> value(NewVariant());
    SmartPtrAttach<IString> numberName(NewString(L"Number"));
    // Without a Number entry the folder load fails at once, before the label or child are touched.
    // The same variant is then reused to read Label.
    if (folder->ReadValue(numberName, value) < 0) return E_FAIL;
    number = value->get_Long();
    SmartPtrAttach<IString> labelName(NewString(L"Label"));
    // Label is optional; when it is absent the probe keeps the label it had.
    if (folder->ReadValue(labelName, value) >= 0) label = TextOfVariant(value);
    SmartPtrAttach<IString> childName(NewString(L"Child"));
    IUnknown* loaded = nullptr;
    // The null slot tells ReadObject to create the child through the collection. Attach takes over
    // the reference it returns. A missing Child entry leaves the present child in place.
    if (folder->ReadObject(childName, &loaded, 0) >= 0) child.Attach(loaded);
    return S_OK;
  }
  if (xml.Get()) {
    tagREFString name = {0, nullptr};
    bool sawNumber = false;
    // NextElement walks the children of the element the stream stands on. name points into the
    // stream's own text, so it is copied into element before anything else is called.
    while (xml->NextElement(&name) >= 0) {
      std::wstring element(name.m_Text, name.m_Text + name.m_Length);
      // An element named after the component holds a nested probe; ReadNamedObject creates it
      // through the collection and loads it. Every other element name is opened as a plain element
      // below.
      if (element == L"StreamProbe") {
        IUnknown* loaded = nullptr;
        if (xml->ReadNamedObject(name, &loaded) >= 0) child.Attach(loaded);
        continue;
      }
      IXMLStream* opened = nullptr;
      // Right after NextElement, OpenElement by the same name opens the element just yielded, so
      // two elements of one name are read in document order. An element that will not open is
      // skipped without failing the load.
      if (xml->OpenElement(name, nullptr, &opened, 1) < 0) continue;
      // held releases the opened element stream at the end of each pass of the loop.
      SmartPtrAttach<IXMLStream> held(opened);
      if (element == L"Number") {
        // wcstol stops at the first non-digit and gives 0 for text without a number: "12" gives
        // 12, "" gives 0. The long result is cut to LONG.
        number = static_cast<LONG>(wcstol(ElementText(opened).c_str(), nullptr, 10));
        sawNumber = true;
      } else if (element == L"Label") {
        label = ElementText(opened);
      }
    }
    // Like the folder form, the XML load fails unless a Number element was seen; the label and
    // child stay optional.
    return sawNumber ? S_OK : E_FAIL;
  }
  return E_NOTIMPL;
}

// A probe with one reference, or null.
CStreamProbe* NewProbe(LONG number, const std::wstring& label) {
  // The fields are set directly on the new object. Callers attach the pointer to a SmartPtrAttach
  // or to a probe's child slot.
  CStreamProbe* probe = new CStreamProbe();
  probe->number = number;
  probe->label = label;
  return probe;
}

// The whole file as bytes. A missing file gives an empty string, since the stream then yields
// nothing to copy.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Replaces the file's content. An empty string leaves an empty file, which the "empty" damaged
// cases rely on.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Widens byte by byte, which keeps ASCII paths intact. The mkdtemp folder names and the file names
// used here are all ASCII.
std::wstring Wide(const std::string& narrow) { return std::wstring(narrow.begin(), narrow.end()); }

// Each test gets a fresh host collection, module Streams initialised with the probe collection,
// and a temporary folder of its own. TearDown undoes all three and then checks that no probe
// outlived the test.
class HostStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Made first, because the probe collection wraps it and the helpers reach it through
    // gRealCollection.
    gRealCollection = CreateHostComponentCollection(&error);
    ASSERT_NE(gRealCollection, nullptr) << error;
    ASSERT_TRUE(LoadComponentModule("Streams", &m_Streams, &error)) << error;
    ASSERT_NE(m_Streams.initializeModule, nullptr);
    m_Collection = new CProbeCollection(gRealCollection);
    // From here on, the module's streams create objects by name through m_Collection, so saved
    // probes come back as probes and every other name reaches the host.
    m_Streams.initializeModule(nullptr, m_Collection);

    // mkdtemp creates the folder and replaces the six X's in place with a unique suffix, so
    // pattern must be a writable array.
    char pattern[] = "/tmp/host-streams-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
  }

  void TearDown() override {
    // The module is handed a null collection before the collections it was given are released.
    if (m_Streams.initializeModule) m_Streams.initializeModule(nullptr, nullptr);
    if (m_Collection) m_Collection->Release();
    if (gRealCollection) gRealCollection->Release();
    gRealCollection = nullptr;
    std::error_code ignored;
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, ignored);
    // Checked last, after the test body has released its streams and the folder is gone. Any probe
    // still alive means a reference was kept somewhere.
    EXPECT_EQ(gLiveProbes.load(), 0) << "a probe was not released";
  }

  // Builds a path inside this test's temporary folder, so each test works on files of its own.
  std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }

  // A new stream component of module Streams, as IStreamFile.
  IStreamFile* NewStream(const wchar_t* component) {
    // The create function comes straight from the loaded module rather than through a collection,
    // so the stream is the module's own. A component the module lacks gives null.
    CREATEFUNCTION create = ComponentCreateFunction(m_Streams, component);
    if (!create) return nullptr;
    void* object = nullptr;
    // Returns the reference the create function gave, as IStreamFile, or null on failure.
    if (create(nullptr, &IID_IStreamFile, &object) < 0) return nullptr;
    return static_cast<IStreamFile*>(object);
  }

  // A stream opened on path in mode; null when Open fails.
  template <class I>
  I* OpenStream(const wchar_t* component, const std::string& path, LONG mode, const IID& iid) {
    // file is released at return. The interface that QueryInterface hands back holds its own
    // reference, so the stream lives on. A stream whose Open fails is released here and null is
    // returned, so callers check with ASSERT_TRUE.
    SmartPtrAttach<IStreamFile> file(NewStream(component));
    if (!file || file->Open(Wide(path).c_str(), mode) < 0) return nullptr;
    void* object = nullptr;
    file->QueryInterface(iid, &object);
    return static_cast<I*>(object);
  }

  // Names of the files in the temporary folder.
  std::vector<std::string> FolderListing() const {
    // Only the names directly in the temporary folder are listed, not those in subfolders.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder)) {
      names.push_back(entry.path().filename().string());
    }
    // Sorted so that comparisons do not depend on the order the file system lists entries.
    std::sort(names.begin(), names.end());
    return names;
  }

  LoadedComponentModule m_Streams;
  IComponentCollection* m_Collection = nullptr;
  std::string m_Folder;
};

std::wstring LastError(IUnknown* stream) {
  // Meant for assertion messages. Any interface of a stream will do, since it asks for IStreamFile
  // itself. The marker texts keep the message readable when that interface or get_LastError is
  // missing.
  SmartPtrIID<IStreamFile, &IID_IStreamFile> file(stream);
  if (!file.Get()) return L"<no IStreamFile>";
  IString* message = nullptr;
  if (file->get_LastError(&message) < 0) return L"<no message>";
  return TakeText(message);
}

LONG Commit(IUnknown* stream) {
  // Reaches IStreamFile from any interface of the stream, including a sub-folder's IFolderStream,
  // which then commits the whole document. A non-stream gives E_NOINTERFACE instead of a crash.
  SmartPtrIID<IStreamFile, &IID_IStreamFile> file(stream);
  return file.Get() ? file->Commit() : E_NOINTERFACE;
}

// ---------------------------------------------------------------------------
// Folder streams

struct FolderValueCase {
  // Filled in from the named list in FolderValueCases. put fills a fresh variant, and check
  // inspects a variant read back.
  const wchar_t* name;
  std::function<void(IVariant*)> put;
  std::function<void(IVariant*)> check;
};

std::vector<FolderValueCase> FolderValueCases() {
  // Reals are compared bit for bit with memcmp, so 0.0 and -0.0 count as different and the
  // smallest subnormal must come back exactly. Any NaN passes, since NaN never equals itself.
  auto real = [](double value) {
    return FolderValueCase{nullptr, [value](IVariant* v) { v->put_Double(value); },
                           [value](IVariant* v) {
                             ASSERT_EQ(v->IsNumber(), VARIANT_REAL);
                             double got = v->get_Double();
                             if (std::isnan(value)) {
                               EXPECT_TRUE(std::isnan(got));
                             } else {
                               EXPECT_EQ(memcmp(&got, &value, sizeof got), 0) << got << " != " << value;
                             }
                           }};
  };
  // The kind must come back as VARIANT_INTEGER, not as a real, so LONG's two extremes keep every
  // bit.
  auto integer = [](LONG value) {
    return FolderValueCase{nullptr, [value](IVariant* v) { v->put_Long(value); },
                           [value](IVariant* v) {
                             ASSERT_EQ(v->IsNumber(), VARIANT_INTEGER);
                             EXPECT_EQ(v->get_Long(), value);
                           }};
  };
  // The value must come back as a string variant with the very same characters. Case, line ends,
  // markup characters and the embedded NUL must all survive.
  auto text = [](std::wstring value) {
    return FolderValueCase{nullptr,
                           [value](IVariant* v) {
                             SmartPtrAttach<IString> s(NewString(value));
                             v->put_String(s);
                           },
                           [value](IVariant* v) {
                             ASSERT_TRUE(v->IsString());
                             EXPECT_EQ(TextOfVariant(v), value);
                           }};
  };
  // Entries are written in this order, and FolderValuesSurviveAFile expects them back at the same
  // indexes. "Empty" puts nothing into the variant, and its check wants it read back as neither
  // number, string nor object. "Nul" passes length 3, so the NUL and the b after it are kept.
  std::vector<std::pair<const wchar_t*, FolderValueCase>> named = {
      {L"Empty", {nullptr, [](IVariant*) {},
                  [](IVariant* v) {
                    EXPECT_EQ(v->IsNumber(), VARIANT_NOT_NUMBER);
                    EXPECT_FALSE(v->IsString());
                    EXPECT_FALSE(v->IsObject());
                  }}},
      {L"Zero", integer(0)},
      {L"Smallest", integer(std::numeric_limits<LONG>::min())},
      {L"Largest", integer(std::numeric_limits<LONG>::max())},
      {L"Half", real(2.5)},
      {L"NegativeZero", real(-0.0)},
      {L"Whole", real(5000.0)},
      {L"Tiny", real(4.9406564584124654e-324)},
      {L"Infinite", real(-std::numeric_limits<double>::infinity())},
      {L"NotANumber", real(std::numeric_limits<double>::quiet_NaN())},
      {L"NoText", text(L"")},
      {L"Text", text(L"Auxilary Flags, <&> \"quoted\"")},
      {L"Unicode", text(L"\u00e4\u20ac\u4e2d \U0001F600")},
      {L"Lines", text(L"one\ntwo\r\nthree\ttab")},
      {L"Nul", text(std::wstring(L"a\0b", 3))},
  };
  // Each name is copied into its case here, so the table states every name only once.
  std::vector<FolderValueCase> cases;
  for (auto& item : named) {
    item.second.name = item.first;
    cases.push_back(item.second);
  }
  return cases;
}

TEST_F(HostStreamsTest, FolderValuesSurviveAFile) {
  // Every case goes through a committed file. Each entry is then read back twice: by name through
  // ReadValue, and as the collection's item.
  std::string path = PathOf("values.fsf");
  std::vector<FolderValueCase> cases = FolderValueCases();
  {
    SmartPtrAttach<IFolderStream> folder(
        OpenStream<IFolderStream>(L"FolderStreamFile", path, STREAMFILE_WRITE, IID_IFolderStream));
    ASSERT_TRUE(folder);
    for (const FolderValueCase& item : cases) {
      SmartPtrAttach<IVariant> value(NewVariant());
      item.put(value);
      SmartPtrAttach<IString> name(NewString(item.name));
      EXPECT_EQ(folder->WriteValue(name, value), S_OK) << TextOf(name);
    }
    // Committed inside the scope, so the writing stream is released before the file is opened
    // again for reading.
    ASSERT_EQ(Commit(folder), S_OK) << LastError(folder);
  }
  SmartPtrAttach<IFolderStream> folder(
      OpenStream<IFolderStream>(L"FolderStreamFile", path, STREAMFILE_READ, IID_IFolderStream));
  ASSERT_TRUE(folder);
  // A folder stream's entries are also an INamedCollection, whose indexes follow the order the
  // entries were written.
  SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(folder);
  LONG count = 0;
  ASSERT_EQ(entries->get_Count(&count), S_OK);
  ASSERT_EQ(count, static_cast<LONG>(cases.size()));
  for (LONG i = 0; i < count; ++i) {
    const FolderValueCase& item = cases[static_cast<size_t>(i)];
    SCOPED_TRACE(testing::Message() << "entry " << i);
    IString* name = nullptr;
    ASSERT_EQ(entries->get_ItemName(i, &name), S_OK);
    EXPECT_EQ(TakeText(name), item.name);
    // Once through ReadValue, once through the collection's item.
    SmartPtrAttach<IVariant> read(NewVariant());
    // A value is put in first, so a ReadValue that left the variant unchanged would fail the
    // check. This matters most for "Empty", which must come back as nothing at all.
    read->put_Long(77);  // overwritten, also by an empty value
    SmartPtrAttach<IString> key(NewString(item.name));
    ASSERT_EQ(folder->ReadValue(key, read), S_OK);
    item.check(read);
    IUnknown* shown = nullptr;
    ASSERT_EQ(entries->get_Item(i, &shown), S_OK);
    SmartPtrAttach<IUnknown> held(shown);
    // The item of a value entry is a variant holding the value, so it is checked by the same rule
    // as ReadValue's result.
    SmartPtrIID<IVariant, &IID_IVariant> asVariant(shown);
    ASSERT_TRUE(asVariant.Get());
    item.check(asVariant);
  }
}

// Byte blocks and texts of every short length, around the few bytes an
// entry keeps in place: written, read in memory (copied under the lock),
// rewritten with another length, saved and read back both ways.
TEST_F(HostStreamsTest, FolderShortBytesAndTextsSurviveRewritesAndFiles) {
  const std::vector<std::wstring> texts = {L"", L"a", L"\u00e4", L"ab", L"abcd", L"abcdefghi"};
  std::vector<std::string> blocks;
  // Block k holds k bytes counting up from 0xF0, so a mix-up of blocks or lengths shows in the
  // compared bytes.
  for (size_t size = 0; size <= 9; ++size) {
    std::string block;
    for (size_t i = 0; i < size; ++i) block.push_back(static_cast<char>(0xF0 + i));
    blocks.push_back(block);
  }
  // round shifts which block and text each name receives. In round 0, Bytes3 gets the 3-byte
  // block; in round 1 it gets the 4-byte one, and Bytes9 goes from 9 bytes to 0, since (9 + 1) %
  // 10 is 0. Every entry changes length between the rounds.
  auto write = [&](IFolderStream* folder, size_t round) {
    for (size_t i = 0; i < blocks.size(); ++i) {
      const std::string& block = blocks[(i + round) % blocks.size()];
      SmartPtrAttach<IString> name(NewString(L"Bytes" + std::to_wstring(i)));
      ASSERT_EQ(folder->WriteBytes(name, block.data(), static_cast<LONG>(block.size()), 0), S_OK);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      SmartPtrAttach<IString> name(NewString(L"Text" + std::to_wstring(i)));
      SmartPtrAttach<IString> text(NewString(texts[(i + round) % texts.size()]));
      SmartPtrAttach<IVariant> value(NewVariant());
      value->put_String(text);
      ASSERT_EQ(folder->WriteValue(name, value), S_OK);
    }
  };
  auto check = [&](IFolderStream* folder, size_t round) {
    for (size_t i = 0; i < blocks.size(); ++i) {
      const std::string& block = blocks[(i + round) % blocks.size()];
      SCOPED_TRACE("bytes of size " + std::to_string(block.size()));
      SmartPtrAttach<IString> name(NewString(L"Bytes" + std::to_wstring(i)));
      // The 12-byte buffer is larger than every block, which has at most 9 bytes, so the second
      // ReadBytes always expects S_FALSE and zeros after the stored bytes. The 0x55 fill shows
      // which bytes were written.
      char buffer[12];
      memset(buffer, 0x55, sizeof buffer);
      // Asking for exactly the stored size returns S_OK with the stored bytes.
      ASSERT_EQ(folder->ReadBytes(name, buffer, static_cast<LONG>(block.size()), 0), S_OK);
      EXPECT_EQ(std::string(buffer, block.size()), block);
      EXPECT_EQ(folder->ReadBytes(name, buffer, sizeof buffer, 0), block.size() == sizeof buffer ? S_OK : S_FALSE);
      EXPECT_EQ(std::string(buffer, sizeof buffer), block + std::string(sizeof buffer - block.size(), '\0'));
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::wstring& text = texts[(i + round) % texts.size()];
      SCOPED_TRACE("text of length " + std::to_string(text.size()));
      SmartPtrAttach<IString> name(NewString(L"Text" + std::to_wstring(i)));
      SmartPtrAttach<IVariant> value(NewVariant());
      ASSERT_EQ(folder->ReadValue(name, value), S_OK);
      EXPECT_EQ(TextOfVariant(value), text);
    }
  };
  std::string path = PathOf("short-data.fsf");
  {
    // The stream is opened for writing but not committed until after both rounds, so the first
    // checks read entries held in memory.
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_WRITE), S_OK);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
    write(folder, 0);
    check(folder, 0);
    write(folder, 1);  // every entry rewritten with another length
    check(folder, 1);
    ASSERT_EQ(file->Commit(), S_OK) << LastError(file);
  }
  // Both open modes must read the same entries from the file that was committed.
  for (LONG mode : {STREAMFILE_READ, STREAMFILE_READWRITE}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    ASSERT_EQ(file->Open(Wide(path).c_str(), mode), S_OK) << LastError(file);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
    check(folder, 1);
  }
}

TEST_F(HostStreamsTest, FolderBytesObjectsAndNestedFoldersSurviveAFile) {
  std::string path = PathOf("tree.fsf");
  // Each of the 256 byte values once, in order, so every value, NUL included, must survive.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  {
    SmartPtrAttach<IFolderStream> top(
        OpenStream<IFolderStream>(L"FolderStreamFile", path, STREAMFILE_WRITE, IID_IFolderStream));
    ASSERT_TRUE(top);
    SmartPtrAttach<IString> allBytes(NewString(L"AllBytes"));
    SmartPtrAttach<IString> noBytes(NewString(L"NoBytes"));
    EXPECT_EQ(top->WriteBytes(allBytes, bytes.data(), static_cast<LONG>(bytes.size()), 0), S_OK);
    // A zero-length block with a null pointer is a valid entry, and reads back the same way.
    EXPECT_EQ(top->WriteBytes(noBytes, nullptr, 0, 0), S_OK);

    SmartPtrAttach<CStreamProbe> probe(NewProbe(42, L"outer"));
    // The inner probe is attached without AddRef, taking over NewProbe's one reference.
    probe->child.Attach(static_cast<IDataPersist*>(NewProbe(-7, L"inner")));
    SmartPtrAttach<IString> settings(NewString(L"MotionSettings"));
    EXPECT_EQ(top->WriteObject(settings, static_cast<IDataPersist*>(probe), 0), S_OK);

    // Three levels of folders, each with a value.
    SmartPtr<IFolderStream> level(top);
    for (int depth = 1; depth <= 3; ++depth) {
      IFolderStream* created = nullptr;
      SmartPtrAttach<IString> name(NewString(L"Level" + std::to_wstring(depth)));
      ASSERT_EQ(level->CreateFolder(name, 0, &created), S_OK);
      level.Attach(created);
      SmartPtrAttach<IVariant> value(NewVariant());
      value->put_Long(depth);
      SmartPtrAttach<IString> valueName(NewString(L"Depth"));
      EXPECT_EQ(level->WriteValue(valueName, value), S_OK);
    }
    ASSERT_EQ(Commit(level), S_OK) << "a sub-folder commits the whole document: " << LastError(level);
  }

  SmartPtrAttach<IFolderStream> top(
      OpenStream<IFolderStream>(L"FolderStreamFile", path, STREAMFILE_READ, IID_IFolderStream));
  ASSERT_TRUE(top);
  std::string read(300, '\x55');
  // The lower-case "allbytes" finds "AllBytes", since names match without regard to ASCII case.
  SmartPtrAttach<IString> allBytes(NewString(L"allbytes"));
  // 256 bytes are read into a 300-byte buffer filled with 0x55, so byte 256 shows whether anything
  // was written past the size asked for.
  EXPECT_EQ(top->ReadBytes(allBytes, &read[0], 256, 0), S_OK);
  EXPECT_EQ(read.substr(0, 256), bytes);
  EXPECT_EQ(read[256], '\x55') << "nothing written past the size asked for";
  // A larger buffer: filled with zeros past the stored bytes, S_FALSE.
  std::string larger(260, '\x55');
  EXPECT_EQ(top->ReadBytes(allBytes, &larger[0], 260, 0), S_FALSE);
  EXPECT_EQ(larger.substr(0, 256), bytes);
  EXPECT_EQ(larger.substr(256), std::string(4, '\0'));
  SmartPtrAttach<IString> noBytes(NewString(L"NoBytes"));
  EXPECT_EQ(top->ReadBytes(noBytes, nullptr, 0, 0), S_OK);

  // The object, created through the collection because none is passed in.
  SmartPtrAttach<IString> settings(NewString(L"MotionSettings"));
  // object starts null, which tells ReadObject to create the object through the collection; it
  // comes back with its nested child.
  IUnknown* object = nullptr;
  ASSERT_EQ(top->ReadObject(settings, &object, 0), S_OK) << LastError(top);
  SmartPtrAttach<IUnknown> loaded(object);
  CStreamProbe* outer = ProbeOf(loaded);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->number, 42);
  EXPECT_EQ(outer->label, L"outer");
  CStreamProbe* inner = ProbeOf(outer->child);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->number, -7);
  EXPECT_EQ(inner->label, L"inner");

  // An object passed in is loaded and kept.
  SmartPtrAttach<CStreamProbe> existing(NewProbe(0, L""));
  IUnknown* into = static_cast<IDataPersist*>(existing);
  ASSERT_EQ(top->ReadObject(settings, &into, 0), S_OK);
  EXPECT_EQ(into, static_cast<IUnknown*>(static_cast<IDataPersist*>(existing)));
  EXPECT_EQ(existing->number, 42);
  EXPECT_EQ(existing->loads, 1);

  // The nested folders.
  SmartPtrIID<INamedCollection, &IID_INamedCollection> topEntries(top);
  // level is replaced at the end of each pass by the collection of the sub-folder just read.
  SmartPtr<INamedCollection> level(topEntries.Get());
  for (int depth = 1; depth <= 3; ++depth) {
    SmartPtrAttach<IString> name(NewString(L"LEVEL" + std::to_wstring(depth)));
    LONG index = -1;
    ASSERT_EQ(level->get_Index(name, &index), S_OK);
    IUnknown* item = nullptr;
    ASSERT_EQ(level->get_Item(index, &item), S_OK);
    SmartPtrAttach<IUnknown> held(item);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> sub(item);
    ASSERT_TRUE(sub.Get()) << "a folder entry is a folder stream";
    SmartPtrAttach<IVariant> value(NewVariant());
    SmartPtrAttach<IString> valueName(NewString(L"Depth"));
    ASSERT_EQ(sub->ReadValue(valueName, value), S_OK);
    EXPECT_EQ(value->get_Long(), depth);
    SmartPtrIID<INamedCollection, &IID_INamedCollection> next(sub.Get());
    level = next.Get();
  }
}

TEST_F(HostStreamsTest, FolderItemsShowTheirKind) {
  // The stream is never opened, so its entries stay in memory and no file is needed.
  SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
  SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(file);
  SmartPtrAttach<IString> valueName(NewString(L"Value"));
  SmartPtrAttach<IString> bytesName(NewString(L"Flags"));
  SmartPtrAttach<IString> objectName(NewString(L"Unknown"));
  SmartPtrAttach<IString> folderName(NewString(L"Folder"));
  SmartPtrAttach<IVariant> value(NewVariant());
  value->put_Double(1.5);
  ASSERT_EQ(folder->WriteValue(valueName, value), S_OK);
  LONG flags = 0x10;
  // The LONG's four bytes, stored as a bytes entry.
  ASSERT_EQ(folder->WriteBytes(bytesName, &flags, 4, 0), S_OK);
  SmartPtrAttach<CStreamProbe> probe(NewProbe(3, L"x"));
  ASSERT_EQ(folder->WriteObject(objectName, static_cast<IDataPersist*>(probe), 0), S_OK);
  IFolderStream* sub = nullptr;
  ASSERT_EQ(folder->CreateFolder(folderName, 0, &sub), S_OK);
  SmartPtrAttach<IFolderStream> subHeld(sub);

  struct Expectation {
    bool isFolder;
    bool isVariant;
  };
  // In write order, the value, bytes and object entries show as variants, while the folder shows
  // as a folder stream and not as a variant.
  const Expectation expected[] = {{false, true}, {false, true}, {false, true}, {true, false}};
  LONG count = 0;
  ASSERT_EQ(entries->get_Count(&count), S_OK);
  ASSERT_EQ(count, 4);
  for (LONG i = 0; i < count; ++i) {
    IUnknown* item = nullptr;
    ASSERT_EQ(entries->get_Item(i, &item), S_OK);
    SmartPtrAttach<IUnknown> held(item);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> asFolder(item);
    SmartPtrIID<IVariant, &IID_IVariant> asVariant(item);
    EXPECT_EQ(asFolder.Get() != nullptr, expected[i].isFolder) << i;
    EXPECT_EQ(asVariant.Get() != nullptr, expected[i].isVariant) << i;
  }
  // The object entry's item holds the object, created and loaded.
  IUnknown* item = nullptr;
  // Index 2 is the object entry. Its variant holds a probe created through the collection and
  // loaded, so its number is 3.
  ASSERT_EQ(entries->get_Item(2, &item), S_OK);
  SmartPtrAttach<IUnknown> held(item);
  SmartPtrIID<IVariant, &IID_IVariant> asVariant(item);
  IUnknown* object = nullptr;
  ASSERT_EQ(asVariant->get_Object(&object), S_OK);
  SmartPtrAttach<IUnknown> heldObject(object);
  ASSERT_NE(ProbeOf(object), nullptr);
  EXPECT_EQ(ProbeOf(object)->number, 3);

  // A non-null sentinel shows that an index past the end (the count is 4) clears the out slot as
  // well as failing with E_INVALIDARG.
  IUnknown* none = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(entries->get_Item(4, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
}

TEST_F(HostStreamsTest, FolderNamesCompareWithoutCaseAndRewritesKeepTheirPlace) {
  SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
  SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(file);
  // Three values at indexes 0 to 2, each holding its own index. One name has parentheses, to show
  // that names are not limited to letters and digits.
  const wchar_t* names[] = {L"Wait", L"PositionAxis1", L"ReadTimeout(ms)"};
  for (LONG i = 0; i < 3; ++i) {
    SmartPtrAttach<IString> name(NewString(names[i]));
    SmartPtrAttach<IVariant> value(NewVariant());
    value->put_Long(i);
    ASSERT_EQ(folder->WriteValue(name, value), S_OK);
  }
  // Rewriting "WAIT" as bytes replaces entry 0 where it stands.
  SmartPtrAttach<IString> upper(NewString(L"WAIT"));
  char byte = 9;
  ASSERT_EQ(folder->WriteBytes(upper, &byte, 1, 0), S_OK);
  LONG count = 0;
  entries->get_Count(&count);
  // Still three entries: the rewrite replaced entry 0 instead of adding a fourth.
  EXPECT_EQ(count, 3);
  IString* first = nullptr;
  ASSERT_EQ(entries->get_ItemName(0, &first), S_OK);
  // The entry takes the spelling of the latest write.
  EXPECT_EQ(TakeText(first), L"WAIT");
  SmartPtrAttach<IVariant> value(NewVariant());
  // The entry now holds bytes, so reading it as a value fails.
  EXPECT_LT(folder->ReadValue(upper, value), 0) << "the value was replaced by bytes";

  struct Lookup {
    const wchar_t* key;
    LONG index;
  };
  // A prefix, a name with a trailing space and the empty name match nothing, because case folding
  // changes letters but never the length of a name.
  const Lookup lookups[] = {{L"wait", 0},          {L"positionaxis1", 1}, {L"READTIMEOUT(MS)", 2},
                            {L"PositionAxis", -1}, {L"Wait ", -1},        {L"", -1}};
  for (const Lookup& lookup : lookups) {
    SmartPtrAttach<IString> key(NewString(lookup.key));
    // Starts at 99, so a successful look-up that failed to write the index would show.
    LONG index = 99;
    LONG status = entries->get_Index(key, &index);
    if (lookup.index < 0) {
      EXPECT_LT(status, 0) << TextOf(key);
    } else {
      EXPECT_EQ(status, S_OK) << TextOf(key);
      EXPECT_EQ(index, lookup.index) << TextOf(key);
    }
  }
  // Case folding is ASCII only: other letters must match exactly.
  SmartPtrAttach<IString> umlaut(NewString(L"\u00c4"));
  SmartPtrAttach<IVariant> one(NewVariant());
  one->put_Long(1);
  ASSERT_EQ(folder->WriteValue(umlaut, one), S_OK);
  SmartPtrAttach<IString> lowerUmlaut(NewString(L"\u00e4"));
  LONG index = 0;
  EXPECT_LT(entries->get_Index(lowerUmlaut, &index), 0);
}

// Names of every length around what an entry keeps in place (short ones
// inside the entry, long ones in a buffer of their own), ASCII and not, and
// rewrites under a spelling of another length class: the same names come
// back in memory, from a file opened for reading and from one opened for
// reading and writing.
TEST_F(HostStreamsTest, FolderNamesOfEveryLengthSurviveRewritesAndFiles) {
  // Lengths run from 1 to 42, with letters 'a' + (length + i) % 26: length 1 gives "b", length 2
  // gives "cd", length 3 gives "def".
  std::vector<std::wstring> names;
  for (size_t length = 1; length <= 42; ++length) {
    std::wstring name;
    for (size_t i = 0; i < length; ++i) name.push_back(static_cast<wchar_t>(L'a' + (length + i) % 26));
    names.push_back(name);
    // The same length with characters outside ASCII (two and three UTF-8
    // bytes each), so that the stored text is longer than the name.
    name[0] = L'\u00e9';
    if (length > 2) name[length - 1] = L'\u6f22';
    names.push_back(name);
  }
  std::string path = PathOf("names.fsf");
  // expected holds each entry's final spelling: the even, ASCII indexes in upper case, the odd
  // ones as first written.
  std::vector<std::wstring> expected;
  {
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
    ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_WRITE), S_OK);
    for (size_t i = 0; i < names.size(); ++i) {
      SmartPtrAttach<IString> name(NewString(names[i]));
      SmartPtrAttach<IVariant> value(NewVariant());
      value->put_Long(static_cast<LONG>(i));
      ASSERT_EQ(folder->WriteValue(name, value), S_OK);
    }
    // Each ASCII name rewritten in upper case, under that spelling, with a
    // new value: the entry keeps its place and takes the new spelling.
    expected = names;
    // Only even indexes are ASCII, and c - 'a' + 'A' is correct only for lower-case ASCII letters,
    // which is all the generator puts there. For example "cd" at index 2 becomes "CD" with value
    // 1002.
    for (size_t i = 0; i < names.size(); i += 2) {
      std::wstring upper = names[i];
      for (wchar_t& c : upper) c = static_cast<wchar_t>(c - L'a' + L'A');
      SmartPtrAttach<IString> name(NewString(upper));
      SmartPtrAttach<IVariant> value(NewVariant());
      value->put_Long(static_cast<LONG>(1000 + i));
      ASSERT_EQ(folder->WriteValue(name, value), S_OK);
      expected[i] = upper;
    }
    ASSERT_EQ(file->Commit(), S_OK) << LastError(file);
  }
  // Every entry must be at its written index by name and by get_Index, with 1000 + i at even
  // indexes and i at odd ones.
  auto check = [&](IUnknown* stream, const char* how) {
    SCOPED_TRACE(how);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
    SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(stream);
    LONG count = 0;
    ASSERT_EQ(entries->get_Count(&count), S_OK);
    ASSERT_EQ(count, static_cast<LONG>(expected.size()));
    for (LONG i = 0; i < count; ++i) {
      const std::wstring& name = expected[static_cast<size_t>(i)];
      IString* held = nullptr;
      ASSERT_EQ(entries->get_ItemName(i, &held), S_OK);
      EXPECT_EQ(TakeText(held), name) << i;
      SmartPtrAttach<IString> key(NewString(name));
      LONG index = -1;
      EXPECT_EQ(entries->get_Index(key, &index), S_OK) << i;
      EXPECT_EQ(index, i);
      SmartPtrAttach<IVariant> value(NewVariant());
      ASSERT_EQ(folder->ReadValue(key, value), S_OK) << i;
      EXPECT_EQ(value->get_Long(), i % 2 == 0 ? 1000 + i : i);
    }
  };
  for (LONG mode : {STREAMFILE_READ, STREAMFILE_READWRITE}) {
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    ASSERT_EQ(file->Open(Wide(path).c_str(), mode), S_OK) << LastError(file);
    check(file, mode == STREAMFILE_READ ? "opened for reading" : "opened for reading and writing");
  }
  // In memory, with the names written and rewritten there.
  SmartPtrAttach<IStreamFile> memory(NewStream(L"FolderStreamFile"));
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(memory);
  for (size_t i = 0; i < names.size(); ++i) {
    SmartPtrAttach<IString> name(NewString(names[i]));
    SmartPtrAttach<IVariant> value(NewVariant());
    value->put_Long(static_cast<LONG>(i % 2 == 0 ? 1000 + i : i));
    ASSERT_EQ(folder->WriteValue(name, value), S_OK);
  }
  for (size_t i = 0; i < names.size(); i += 2) {
    SmartPtrAttach<IString> name(NewString(expected[i]));
    SmartPtrAttach<IVariant> value(NewVariant());
    value->put_Long(static_cast<LONG>(1000 + i));
    ASSERT_EQ(folder->WriteValue(name, value), S_OK);
  }
  check(memory, "in memory");
}

// Look-ups by name and rewrites in place are the same in a folder of a few
// entries (searched one by one) and one of many (searched through an index),
// before and after a file.
TEST_F(HostStreamsTest, FolderLookupsFollowOneRuleForFewAndManyEntries) {
  // padding 40 puts the named entries behind 40 others. Expected indexes are counted from the end
  // of the padding.
  for (int padding : {0, 40}) {
    SCOPED_TRACE("entries before the named ones: " + std::to_string(padding));
    std::string path = PathOf("lookups" + std::to_string(padding) + ".fsf");
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_WRITE), S_OK);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
    auto put = [&](const std::wstring& name, LONG number) {
      SmartPtrAttach<IString> key(NewString(name));
      SmartPtrAttach<IVariant> value(NewVariant());
      value->put_Long(number);
      ASSERT_EQ(folder->WriteValue(key, value), S_OK);
    };
    for (int i = 0; i < padding; ++i) put(L"Pad" + std::to_wstring(i), -1);
    put(L"Wait", 1);
    put(L"PositionAxis1", 2);
    put(L"\u00c4", 3);
    put(L"WAIT", 4);           // replaces "Wait" where it stands
    put(L"positionaxis1", 5);  // and this "PositionAxis1"
    struct Lookup {
      const wchar_t* key;
      LONG index;  // after the padding; -1: none
      LONG number;
      const wchar_t* stored;  // the name as the entry has it now
    };
    // index is counted from the end of the padding; stored is the spelling the entry has after the
    // rewrites above.
    const Lookup lookups[] = {
        {L"wait", 0, 4, L"WAIT"},          {L"Wait", 0, 4, L"WAIT"},   {L"POSITIONAXIS1", 1, 5, L"positionaxis1"},
        {L"\u00c4", 2, 3, L"\u00c4"},      {L"\u00e4", -1, 0, nullptr}, {L"PositionAxis", -1, 0, nullptr},
        {L"Wait ", -1, 0, nullptr},        {L"", -1, 0, nullptr},
    };
    auto check = [&](IUnknown* stream) {
      SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(stream);
      SmartPtrIID<IFolderStream, &IID_IFolderStream> reader(stream);
      LONG count = 0;
      ASSERT_EQ(entries->get_Count(&count), S_OK);
      // padding + 3: the two rewrites replaced entries instead of adding them.
      EXPECT_EQ(count, padding + 3);
      for (const Lookup& lookup : lookups) {
        SmartPtrAttach<IString> key(NewString(lookup.key));
        LONG index = 99;
        LONG status = entries->get_Index(key, &index);
        SmartPtrAttach<IVariant> value(NewVariant());
        if (lookup.index < 0) {
          EXPECT_LT(status, 0) << lookup.key;
          EXPECT_LT(reader->ReadValue(key, value), 0) << lookup.key;
          continue;
        }
        ASSERT_EQ(status, S_OK) << lookup.key;
        EXPECT_EQ(index, padding + lookup.index) << lookup.key;
        ASSERT_EQ(reader->ReadValue(key, value), S_OK) << lookup.key;
        EXPECT_EQ(value->get_Long(), lookup.number) << lookup.key;
        IString* stored = nullptr;
        ASSERT_EQ(entries->get_ItemName(index, &stored), S_OK);
        EXPECT_EQ(TakeText(stored), lookup.stored);
      }
    };
    {
      SCOPED_TRACE("in memory");
      check(file);
    }
    // After the in-memory check, the same look-ups must hold in a copy read back from the
    // committed file.
    ASSERT_EQ(file->Commit(), S_OK) << LastError(file);
    SmartPtrAttach<IStreamFile> read(NewStream(L"FolderStreamFile"));
    ASSERT_EQ(read->Open(Wide(path).c_str(), STREAMFILE_READ), S_OK) << LastError(read);
    SCOPED_TRACE("read back");
    check(read);
  }
}

// A row of a folder stream file's entry table, as another writer may store
// it (FolderStorage.h describes the format).
struct StoredEntryRow {
  // parent is the id of the row's folder, 0 for the top folder; position orders the entries within
  // that folder. kind takes the values the tests name kInteger, kText and kFolder.
  sqlite3_int64 id, parent, position, kind;
  std::string name;
  int valueType;  // SQLITE_NULL, SQLITE_INTEGER or SQLITE_TEXT
  sqlite3_int64 integer;
  std::string text;
};

// Writes a folder stream file holding rows, with their seal.
void WriteFolderFile(const std::string& path, std::vector<StoredEntryRow> rows) {
  // The seal's checksum folds in one byte at a time: xor the byte in, then multiply by the 64-bit
  // constant, starting from the constant shown.
  uint64_t hash = 0xCBF29CE484222325ull;
  auto add = [&](const void* data, size_t size) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 0x100000001B3ull;
  };
  // Eight bytes, least significant first.
  auto number = [&](uint64_t value) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    add(bytes, 8);
  };
  // A field is its length as eight bytes followed by its bytes, so an empty field adds eight zero
  // bytes.
  auto field = [&](const void* data, size_t size) {
    number(size);
    add(data, size);
  };
  // rows is taken by value and sorted by id, so the checksum and the inserts follow id order
  // whatever order the caller gave.
  std::sort(rows.begin(), rows.end(), [](const StoredEntryRow& a, const StoredEntryRow& b) { return a.id < b.id; });
  for (const StoredEntryRow& row : rows) {
    // id, parent, position and kind each go in as eight bytes.
    for (sqlite3_int64 value : {row.id, row.parent, row.position, row.kind}) number(static_cast<uint64_t>(value));
    field(row.name.data(), row.name.size());
    unsigned char integer[8];
    for (int i = 0; i < 8; ++i) integer[i] = static_cast<unsigned char>(static_cast<uint64_t>(row.integer) >> (8 * i));
    // The value field is the integer's eight bytes, the text's bytes, or an empty field for a null
    // value.
    if (row.valueType == SQLITE_INTEGER) field(integer, 8);
    else if (row.valueType == SQLITE_TEXT) field(row.text.data(), row.text.size());
    else field(nullptr, 0);
    field(nullptr, 0);  // no component
  }
  sqlite3* db = nullptr;
  // An ASSERT failing here returns from this function only; the test then goes on with whatever
  // file exists.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA application_id=1399812726; PRAGMA user_version=1;"
                         "CREATE TABLE entry(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, position INTEGER NOT "
                         "NULL, name TEXT NOT NULL, kind INTEGER NOT NULL, value, component TEXT);"
                         "CREATE TABLE seal(entries INTEGER NOT NULL, checksum INTEGER NOT NULL)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_stmt* insert = nullptr;
  // The component column is always NULL, matching the empty component field folded into the
  // checksum.
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO entry VALUES(?1, ?2, ?3, ?4, ?5, ?6, NULL)", -1, &insert, nullptr),
            SQLITE_OK);
  for (const StoredEntryRow& row : rows) {
    sqlite3_bind_int64(insert, 1, row.id);
    sqlite3_bind_int64(insert, 2, row.parent);
    sqlite3_bind_int64(insert, 3, row.position);
    sqlite3_bind_text(insert, 4, row.name.data(), static_cast<int>(row.name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 5, row.kind);
    if (row.valueType == SQLITE_INTEGER) sqlite3_bind_int64(insert, 6, row.integer);
    else if (row.valueType == SQLITE_TEXT) sqlite3_bind_text(insert, 6, row.text.data(), static_cast<int>(row.text.size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(insert, 6);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    // The statement is reset for the next row, and each row binds all six parameters again.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  // The seal row holds the row count and the checksum, turned into SQLite's signed 64-bit integer.
  std::string seal = "INSERT INTO seal VALUES(" + std::to_string(rows.size()) + ", " +
                     std::to_string(static_cast<sqlite3_int64>(hash)) + ")";
  EXPECT_EQ(sqlite3_exec(db, seal.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

// A file whose rows are not stored folder by folder in position order (ids
// and positions interleaved), and whose top folder holds two entries of one
// name (which this host never writes): the entries come back in position
// order, and a name finds the first of its entries.
TEST_F(HostStreamsTest, FolderFilesWithRowsInAnyOrderReadBackInPositionOrder) {
  // Ids and positions disagree on purpose. Sub is stored with id 3 but sits at position 0, ahead
  // of B with id 1 at position 1, and inside Sub, First (id 4) comes before Second (id 2).
  const int kInteger = 1, kText = 3, kFolder = 5;
  std::vector<StoredEntryRow> rows = {
      {1, 0, 1, kInteger, "B", SQLITE_INTEGER, 2, ""},
      {2, 3, 1, kText, "Second", SQLITE_TEXT, 0, "y"},
      {3, 0, 0, kFolder, "Sub", SQLITE_NULL, 0, ""},
      {4, 3, 0, kText, "First", SQLITE_TEXT, 0, "x"},
  };
  for (int i = 0; i < 10; ++i) {
    rows.push_back({5 + i, 0, 2 + i, kInteger, "Entry" + std::to_string(i), SQLITE_INTEGER, i, ""});
  }
  // "b" at position 12 has the same name as "B" up to case.
  rows.push_back({15, 0, 12, kInteger, "b", SQLITE_INTEGER, 3, ""});
  std::string path = PathOf("any-order.fsf");
  WriteFolderFile(path, rows);
  SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
  ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_READ), S_OK) << LastError(file);
  SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(file);
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
  std::vector<std::wstring> names;
  LONG count = 0;
  entries->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    IString* name = nullptr;
    ASSERT_EQ(entries->get_ItemName(i, &name), S_OK);
    names.push_back(TakeText(name));
  }
  // Position order: Sub, B, Entry0 to Entry9 at positions 2 to 11, then b.
  std::vector<std::wstring> expected = {L"Sub", L"B"};
  for (int i = 0; i < 10; ++i) expected.push_back(L"Entry" + std::to_wstring(i));
  expected.push_back(L"b");
  EXPECT_EQ(names, expected);
  struct Lookup {
    const wchar_t* key;
    LONG index;
    LONG number;
  };
  // "b" and "B" both find B at index 1 with 2, never b at 12. ENTRY7 is stored at position 2 + 7 =
  // 9.
  for (const Lookup& lookup : {Lookup{L"b", 1, 2}, Lookup{L"B", 1, 2}, Lookup{L"ENTRY7", 9, 7}}) {
    SmartPtrAttach<IString> key(NewString(lookup.key));
    LONG index = -1;
    ASSERT_EQ(entries->get_Index(key, &index), S_OK) << lookup.key;
    EXPECT_EQ(index, lookup.index) << lookup.key;
    SmartPtrAttach<IVariant> value(NewVariant());
    ASSERT_EQ(folder->ReadValue(key, value), S_OK) << lookup.key;
    EXPECT_EQ(value->get_Long(), lookup.number) << lookup.key;
  }
  IUnknown* item = nullptr;
  // Index 0 is Sub. Its children must come back by position, not by id.
  ASSERT_EQ(entries->get_Item(0, &item), S_OK);
  SmartPtrAttach<IUnknown> sub(item);
  SmartPtrIID<INamedCollection, &IID_INamedCollection> subEntries(sub.Get());
  ASSERT_TRUE(subEntries);
  std::vector<std::wstring> subNames;
  subEntries->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    IString* name = nullptr;
    ASSERT_EQ(subEntries->get_ItemName(i, &name), S_OK);
    subNames.push_back(TakeText(name));
  }
  EXPECT_EQ(subNames, (std::vector<std::wstring>{L"First", L"Second"}));
}

// Another writer may number its rows as it likes: ids far beyond the number
// of rows, a folder's entries before the folder itself, and ids shared out
// between folders in any order.
TEST_F(HostStreamsTest, FolderFilesWithSparseIdsReadBack) {
  const int kInteger = 1, kFolder = 5;
  struct Case {
    const char* what;
    std::vector<StoredEntryRow> rows;
  };
  // Each case holds the same tree: Sub with Inner and an empty Deeper, then Top. The cases differ
  // only in how the ids are given out.
  const Case cases[] = {
      {"ids 1 to 4", {{1, 0, 0, kFolder, "Sub", SQLITE_NULL, 0, ""},
                      {2, 1, 0, kInteger, "Inner", SQLITE_INTEGER, 7, ""},
                      {3, 1, 1, kFolder, "Deeper", SQLITE_NULL, 0, ""},
                      {4, 0, 1, kInteger, "Top", SQLITE_INTEGER, 3, ""}}},
      {"sparse ids", {{1000000007, 0, 0, kFolder, "Sub", SQLITE_NULL, 0, ""},
                      {5, 1000000007, 0, kInteger, "Inner", SQLITE_INTEGER, 7, ""},
                      {90, 1000000007, 1, kFolder, "Deeper", SQLITE_NULL, 0, ""},
                      {77, 0, 1, kInteger, "Top", SQLITE_INTEGER, 3, ""}}},
      {"ids just beyond the count", {{2, 0, 0, kFolder, "Sub", SQLITE_NULL, 0, ""},
                                     {5, 2, 0, kInteger, "Inner", SQLITE_INTEGER, 7, ""},
                                     {3, 2, 1, kFolder, "Deeper", SQLITE_NULL, 0, ""},
                                     {1, 0, 1, kInteger, "Top", SQLITE_INTEGER, 3, ""}}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = PathOf("sparse-ids" + std::to_string(++number) + ".fsf");
    WriteFolderFile(path, c.rows);
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_READ), S_OK) << LastError(file);
    SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(file);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
    LONG count = 0;
    ASSERT_EQ(entries->get_Count(&count), S_OK);
    // Two entries in the top folder and two in Sub, whatever the ids.
    EXPECT_EQ(count, 2);
    SmartPtrAttach<IVariant> value(NewVariant());
    SmartPtrAttach<IString> top(NewString(L"Top"));
    ASSERT_EQ(folder->ReadValue(top, value), S_OK);
    EXPECT_EQ(value->get_Long(), 3);
    IUnknown* item = nullptr;
    ASSERT_EQ(entries->get_Item(0, &item), S_OK);
    SmartPtrAttach<IUnknown> sub(item);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> subFolder(sub.Get());
    SmartPtrIID<INamedCollection, &IID_INamedCollection> subEntries(sub.Get());
    ASSERT_TRUE(subFolder && subEntries);
    ASSERT_EQ(subEntries->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    SmartPtrAttach<IString> inner(NewString(L"Inner"));
    ASSERT_EQ(subFolder->ReadValue(inner, value), S_OK);
    EXPECT_EQ(value->get_Long(), 7);
  }
}

// Look-ups made one after another, in the order the entries are stored and
// twice running, in a folder of many entries where a name is held twice
// (the later one stored just after another entry): each finds the first
// entry of its name, whatever was found before it.
TEST_F(HostStreamsTest, FolderLookupsInSequenceFindTheFirstOfARepeatedName) {
  const int kInteger = 1;
  for (int more : {0, 40}) {
    SCOPED_TRACE("entries after the named ones: " + std::to_string(more));
    // Twin at position 0 holds 100; Entry1 to Entry10 sit at 1 to 10; TWIN at 11 holds 200; Last
    // is at 12, and More entries follow when more is 40.
    std::vector<StoredEntryRow> rows = {{1, 0, 0, kInteger, "Twin", SQLITE_INTEGER, 100, ""}};
    for (int i = 1; i <= 10; ++i) {
      rows.push_back({1 + i, 0, i, kInteger, "Entry" + std::to_string(i), SQLITE_INTEGER, i, ""});
    }
    rows.push_back({12, 0, 11, kInteger, "TWIN", SQLITE_INTEGER, 200, ""});
    rows.push_back({13, 0, 12, kInteger, "Last", SQLITE_INTEGER, 12, ""});
    for (int i = 0; i < more; ++i) {
      rows.push_back({14 + i, 0, 13 + i, kInteger, "More" + std::to_string(i), SQLITE_INTEGER, -1, ""});
    }
    std::string path = PathOf("repeated-name" + std::to_string(more) + ".fsf");
    WriteFolderFile(path, rows);
    struct Lookup {
      const wchar_t* key;
      LONG index;  // -1: none
      LONG number;
    };
    // "twin" comes right after Entry10 at index 10, whose next entry is TWIN at 11. The answer
    // must still be index 0 with 100, never 200. "Twins" matches nothing.
    const Lookup sequence[] = {
        {L"Entry9", 9, 9}, {L"Entry10", 10, 10}, {L"twin", 0, 100},    {L"twin", 0, 100}, {L"Entry10", 10, 10},
        {L"Twin", 0, 100}, {L"Last", 12, 12},    {L"Entry10", 10, 10}, {L"TWIN", 0, 100}, {L"Entry1", 1, 1},
        {L"Entry2", 2, 2}, {L"Twins", -1, 0},    {L"Last", 12, 12},    {L"Last", 12, 12}, {L"Twin", 0, 100},
    };
    for (LONG mode : {STREAMFILE_READ, STREAMFILE_READWRITE}) {
      SCOPED_TRACE("mode " + std::to_string(mode));
      SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
      ASSERT_EQ(file->Open(Wide(path).c_str(), mode), S_OK) << LastError(file);
      SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(file);
      SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
      // The whole sequence runs through get_Index first, then through ReadValue, on the same open
      // stream, so the second pass starts wherever the first one left off.
      for (bool byIndex : {true, false}) {
        for (const Lookup& lookup : sequence) {
          SCOPED_TRACE(std::string(lookup.key, lookup.key + wcslen(lookup.key)) +
                       (byIndex ? " by get_Index" : " by ReadValue"));
          SmartPtrAttach<IString> key(NewString(lookup.key));
          if (byIndex) {
            LONG index = 99;
            LONG status = entries->get_Index(key, &index);
            if (lookup.index < 0) {
              EXPECT_LT(status, 0);
              continue;
            }
            ASSERT_EQ(status, S_OK);
            EXPECT_EQ(index, lookup.index);
          } else {
            SmartPtrAttach<IVariant> value(NewVariant());
            LONG status = folder->ReadValue(key, value);
            if (lookup.index < 0) {
              EXPECT_LT(status, 0);
              continue;
            }
            ASSERT_EQ(status, S_OK);
            EXPECT_EQ(value->get_Long(), lookup.number);
          }
        }
      }
    }
  }
}

TEST_F(HostStreamsTest, FolderObjectEntriesFollowTheirRules) {
  SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
  SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(file);
  SmartPtrAttach<IString> name(NewString(L"MotionSettings"));

  // A null object writes nothing.
  EXPECT_EQ(folder->WriteObject(name, nullptr, 0), S_FALSE);
  LONG count = -1;
  entries->get_Count(&count);
  EXPECT_EQ(count, 0);

  // Reading an absent entry fails and leaves the slot alone.
  IUnknown* object = nullptr;
  EXPECT_LT(folder->ReadObject(name, &object, 0), 0);
  EXPECT_EQ(object, nullptr);

  // An object that does not save itself is refused.
  SmartPtrAttach<IVariant> notPersistable(NewVariant());
  // The variant is refused with E_NOINTERFACE, since a variant cannot save itself; no entry is
  // made.
  EXPECT_EQ(folder->WriteObject(name, notPersistable, 0), E_NOINTERFACE);
  entries->get_Count(&count);
  EXPECT_EQ(count, 0);

  // A variant holding an object: stored as the object entry, or not at all.
  SmartPtrAttach<CStreamProbe> probe(NewProbe(5, L"in a variant"));
  SmartPtrAttach<IVariant> holding(NewVariant());
  holding->put_Object(static_cast<IDataPersist*>(probe));
  ASSERT_TRUE(holding->IsObject());
  // The variant's object can save itself, so the entry is stored as an object entry under
  // MotionSettings.
  EXPECT_EQ(folder->WriteValue(name, holding), S_OK);
  SmartPtrAttach<IString> other(NewString(L"Other"));
  SmartPtrAttach<IVariant> holdingPlain(NewVariant());
  SmartPtrAttach<IComponentString> descriptor(
      CreateReal<IComponentString>(L"ComponentString", IID_IComponentString));
  ASSERT_TRUE(descriptor);
  holdingPlain->put_Object(descriptor);
  EXPECT_EQ(folder->WriteValue(other, holdingPlain), S_FALSE);
  entries->get_Count(&count);
  // Only MotionSettings is stored; Other was not.
  EXPECT_EQ(count, 1);

  // ReadValue of the object entry puts a new, loaded object into the variant.
  SmartPtrAttach<IVariant> read(NewVariant());
  ASSERT_EQ(folder->ReadValue(name, read), S_OK);
  IUnknown* held = nullptr;
  ASSERT_EQ(read->get_Object(&held), S_OK);
  SmartPtrAttach<IUnknown> heldObject(held);
  ASSERT_NE(ProbeOf(held), nullptr);
  // A new object was created and loaded. The saved probe itself is not handed back.
  EXPECT_NE(ProbeOf(held), probe.Get());
  EXPECT_EQ(ProbeOf(held)->label, L"in a variant");

  // An object whose component nobody offers: it is saved, and loads into an
  // object that is passed in, but cannot be created back.
  SmartPtrAttach<CStreamProbe> stranger(NewProbe(8, L"stranger"));
  stranger->component = L"NoSuchComponent";
  SmartPtrAttach<IString> strangerName(NewString(L"Stranger"));
  ASSERT_EQ(folder->WriteObject(strangerName, static_cast<IDataPersist*>(stranger), 0), S_OK);
  // object is still null, so ReadObject would have to create "NoSuchComponent" and fails. The
  // error names the component.
  EXPECT_LT(folder->ReadObject(strangerName, &object, 0), 0);
  EXPECT_EQ(object, nullptr);
  EXPECT_NE(LastError(file).find(L"NoSuchComponent"), std::wstring::npos) << LastError(file);
  SmartPtrAttach<CStreamProbe> target(NewProbe(0, L""));
  IUnknown* into = static_cast<IDataPersist*>(target);
  // Given a target, no component has to be created, so the saved label loads into it.
  EXPECT_EQ(folder->ReadObject(strangerName, &into, 0), S_OK);
  EXPECT_EQ(target->label, L"stranger");
  // Reading a value entry as an object, or an object entry as bytes, fails.
  SmartPtrAttach<IString> otherName(NewString(L"Other"));
  SmartPtrAttach<IVariant> number(NewVariant());
  number->put_Long(1);
  // Other becomes a value entry here, since the earlier write of it stored nothing.
  ASSERT_EQ(folder->WriteValue(otherName, number), S_OK);
  EXPECT_LT(folder->ReadObject(otherName, &object, 0), 0);
  char buffer[4];
  EXPECT_LT(folder->ReadBytes(strangerName, buffer, 4, 0), 0);
}

TEST_F(HostStreamsTest, FolderOpenedForReadingRefusesChanges) {
  std::string path = PathOf("read-only.fsf");
  {
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    // An empty file, committed so that it exists on disk.
    ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_WRITE), S_OK);
    ASSERT_EQ(file->Commit(), S_OK);
  }
  std::string before = ReadBytes(path);
  SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
  ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_READ), S_OK);
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
  SmartPtrAttach<IString> name(NewString(L"Wait"));
  SmartPtrAttach<IVariant> value(NewVariant());
  value->put_Long(1);
  // Each change through a stream opened for reading fails: a value, bytes, and a new folder, which
  // leaves sub null.
  EXPECT_LT(folder->WriteValue(name, value), 0);
  EXPECT_LT(folder->WriteBytes(name, "x", 1, 0), 0);
  IFolderStream* sub = nullptr;
  EXPECT_LT(folder->CreateFolder(name, 0, &sub), 0);
  EXPECT_EQ(sub, nullptr);
  // Commit fails too, and the error mentions reading; the file's bytes stay as they were.
  EXPECT_LT(file->Commit(), 0);
  EXPECT_NE(LastError(file).find(L"reading"), std::wstring::npos) << LastError(file);
  EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(HostStreamsTest, FolderNestingIsBoundedAndTheDeepestTreeReadsBack) {
  std::string path = PathOf("deep.fsf");
  SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
  ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_WRITE), S_OK);
  SmartPtrIID<IFolderStream, &IID_IFolderStream> top(file);
  SmartPtr<IFolderStream> level(top.Get());
  SmartPtrAttach<IString> name(NewString(L"Deeper"));
  int created = 0;
  // Nested folders are created until one is refused, up to 1000.
  for (int i = 0; i < 1000; ++i) {
    IFolderStream* sub = nullptr;
    if (level->CreateFolder(name, 0, &sub) < 0) break;
    level.Attach(sub);
    ++created;
  }
  // The limit lies somewhere from 100 to 999 levels.
  EXPECT_GE(created, 100);
  EXPECT_LT(created, 1000);
  ASSERT_EQ(file->Commit(), S_OK) << LastError(file);
  SmartPtrAttach<IFolderStream> read(
      OpenStream<IFolderStream>(L"FolderStreamFile", path, STREAMFILE_READ, IID_IFolderStream));
  ASSERT_TRUE(read);
  int depth = 0;
  SmartPtr<IFolderStream> walk(read.Get());
  // Each level's entry 0 is the next folder. The deepest folder has no entries, so get_Item(0)
  // fails there and ends the walk.
  for (;;) {
    SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(walk.Get());
    IUnknown* item = nullptr;
    if (entries->get_Item(0, &item) < 0) break;
    SmartPtrAttach<IUnknown> held(item);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> next(item);
    ASSERT_TRUE(next.Get());
    walk = next.Get();
    ++depth;
  }
  EXPECT_EQ(depth, created);
}

// Files that are not folder stream files, damaged or truncated ones: Open
// fails with a message, the stream keeps what it had, the file is untouched.
TEST_F(HostStreamsTest, FolderRejectsDamagedAndForeignFiles) {
  std::string good = PathOf("good.fsf");
  {
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    ASSERT_EQ(file->Open(Wide(good).c_str(), STREAMFILE_WRITE), S_OK);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
    // 400 entries of 40 equal letters make the file larger than 8192 bytes, so the truncated
    // copies below cut into stored content.
    for (int i = 0; i < 400; ++i) {
      SmartPtrAttach<IString> name(NewString(L"Entry" + std::to_wstring(i)));
      SmartPtrAttach<IString> text(NewString(std::wstring(40, L'a' + i % 26)));
      SmartPtrAttach<IVariant> value(NewVariant());
      value->put_String(text);
      folder->WriteValue(name, value);
    }
    ASSERT_EQ(file->Commit(), S_OK) << LastError(file);
  }
  std::string valid = ReadBytes(good);
  ASSERT_GT(valid.size(), 8192u);
  // The file starts with SQLite's header text.
  ASSERT_EQ(valid.compare(0, 15, "SQLite format 3"), 0);

  std::vector<std::pair<std::string, std::string>> damaged = {
      {"empty", ""},
      {"text", "Wait=5\nSpeed=2.5\n"},
      {"xml", "<?xml version=\"1.0\"?><MotionSteps><Wait>5</Wait></MotionSteps>"},
      {"header only", valid.substr(0, 100)},
      {"first page", valid.substr(0, 4096)},
      {"half", valid.substr(0, valid.size() / 2)},
      {"one byte short", valid.substr(0, valid.size() - 1)},
  };
  // Another application's database: the same file with its application id
  // (header bytes 68 to 71) changed.
  std::string foreign = valid;
  foreign[68] = 0, foreign[69] = 0, foreign[70] = 0, foreign[71] = 1;
  damaged.push_back({"foreign", foreign});
  // A later format version (user_version, bytes 60 to 63).
  std::string future = valid;
  future[63] = 9;
  damaged.push_back({"future version", future});
  // Garbage written over the middle of the file.
  std::string overwritten = valid;
  // 512 bytes in the middle are replaced with i * 37 cut to a byte.
  for (size_t i = valid.size() / 2; i < valid.size() / 2 + 512; ++i) overwritten[i] = static_cast<char>(i * 37);
  damaged.push_back({"overwritten", overwritten});
  // One character of a stored text changed inside an intact page.
  std::string edited = valid;
  // Entry16's text is 40 'q's, since 16 % 26 is 16 and 'a' + 16 is 'q'. Byte 20 of the first such
  // run is changed.
  size_t text = edited.find(std::string(40, 'q'));
  ASSERT_NE(text, std::string::npos);
  edited[text + 20] = 'r';
  damaged.push_back({"value changed", edited});
  // The page-size field says something impossible.
  std::string badHeader = valid;
  badHeader[16] = 0x7F, badHeader[17] = 0x01;
  damaged.push_back({"bad header", badHeader});

  for (const auto& item : damaged) {
    SCOPED_TRACE(item.first);
    std::string path = PathOf("damaged.fsf");
    WriteFileBytes(path, item.second);
    // For both modes, a fresh stream already holds a Marker entry, so a failed Open can be seen to
    // leave it in place.
    for (LONG mode : {STREAMFILE_READ, STREAMFILE_READWRITE}) {
      SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
      // What the stream held before the failed Open stays in place.
      SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
      SmartPtrAttach<IString> marker(NewString(L"Marker"));
      SmartPtrAttach<IVariant> value(NewVariant());
      value->put_Long(1);
      ASSERT_EQ(folder->WriteValue(marker, value), S_OK);

      // Open fails, and the error names the file's path.
      EXPECT_LT(file->Open(Wide(path).c_str(), mode), 0) << "mode " << mode;
      EXPECT_NE(LastError(file), L"");
      EXPECT_NE(LastError(file).find(Wide(path)), std::wstring::npos) << LastError(file);
      SmartPtrAttach<IVariant> read(NewVariant());
      EXPECT_EQ(folder->ReadValue(marker, read), S_OK);
      EXPECT_EQ(ReadBytes(path), item.second) << "the file that was read is unchanged";
    }
  }
  // A missing file and a folder.
  SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
  // A missing file, a folder, an empty path, a null path and mode 0 all fail on the same stream.
  EXPECT_LT(file->Open(Wide(PathOf("missing.fsf")).c_str(), STREAMFILE_READ), 0);
  EXPECT_NE(LastError(file), L"");
  EXPECT_LT(file->Open(Wide(m_Folder).c_str(), STREAMFILE_READ), 0);
  EXPECT_LT(file->Open(L"", STREAMFILE_READ), 0);
  EXPECT_LT(file->Open(nullptr, STREAMFILE_READ), 0);
  EXPECT_LT(file->Open(Wide(good).c_str(), 0), 0);
  // The intact file still reads.
  EXPECT_EQ(file->Open(Wide(good).c_str(), STREAMFILE_READ), S_OK) << LastError(file);
}

// A file damaged only where no entry is stored (here the database header's
// count of free pages, which has none) holds exactly what was saved: it
// loads, with every entry as written. Damage to what is stored is refused
// (FolderRejectsDamagedAndForeignFiles).
TEST_F(HostStreamsTest, FolderFileDamagedOnlyOutsideItsEntriesLoadsWhatWasSaved) {
  std::string path = PathOf("free-count.fsf");
  {
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_WRITE), S_OK);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
    // Fifty values, entry i holding i * 7, so any mix-up of entries shows.
    for (LONG i = 0; i < 50; ++i) {
      SmartPtrAttach<IString> name(NewString(L"Entry" + std::to_wstring(i)));
      SmartPtrAttach<IVariant> value(NewVariant());
      value->put_Long(i * 7);
      ASSERT_EQ(folder->WriteValue(name, value), S_OK);
    }
    ASSERT_EQ(file->Commit(), S_OK) << LastError(file);
  }
  std::string bytes = ReadBytes(path);
  ASSERT_GT(bytes.size(), 100u);
  // Bytes 36 to 39: the number of free pages, big-endian; none are free.
  ASSERT_EQ(bytes.substr(32, 8), std::string(8, '\0'));
  // Setting the last of those bytes makes the count read 1, though no page is free.
  bytes[39] = 1;
  WriteFileBytes(path, bytes);
  for (LONG mode : {STREAMFILE_READ, STREAMFILE_READWRITE}) {
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    ASSERT_EQ(file->Open(Wide(path).c_str(), mode), S_OK) << LastError(file);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
    SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(file);
    LONG count = 0;
    ASSERT_EQ(entries->get_Count(&count), S_OK);
    EXPECT_EQ(count, 50);
    for (LONG i = 0; i < 50; ++i) {
      SmartPtrAttach<IString> name(NewString(L"Entry" + std::to_wstring(i)));
      SmartPtrAttach<IVariant> value(NewVariant());
      ASSERT_EQ(folder->ReadValue(name, value), S_OK) << i;
      EXPECT_EQ(value->get_Long(), i * 7);
    }
  }
}

TEST_F(HostStreamsTest, FolderSaveIsAllOrNothing) {
  std::string path = PathOf("settings.fsf");
  // Opening in WRITE mode starts empty. Without commit, the stream is simply released and the file
  // stays as it was.
  auto writeVersion = [&](LONG version, bool commit) {
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_WRITE), S_OK);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
    SmartPtrAttach<IString> name(NewString(L"Version"));
    SmartPtrAttach<IVariant> value(NewVariant());
    value->put_Long(version);
    ASSERT_EQ(folder->WriteValue(name, value), S_OK);
    if (commit) {
      ASSERT_EQ(file->Commit(), S_OK) << LastError(file);
    }
  };
  // -1 means the file would not open and -2 that Version is missing; neither can be confused with
  // versions 1 and 3.
  auto storedVersion = [&]() -> LONG {
    SmartPtrAttach<IFolderStream> folder(
        OpenStream<IFolderStream>(L"FolderStreamFile", path, STREAMFILE_READ, IID_IFolderStream));
    if (!folder) return -1;
    SmartPtrAttach<IString> name(NewString(L"Version"));
    SmartPtrAttach<IVariant> value(NewVariant());
    if (folder->ReadValue(name, value) < 0) return -2;
    return value->get_Long();
  };
  writeVersion(1, true);
  std::string first = ReadBytes(path);
  EXPECT_EQ(storedVersion(), 1);
  writeVersion(2, false);  // abandoned
  EXPECT_EQ(ReadBytes(path), first);
  writeVersion(3, true);
  EXPECT_EQ(storedVersion(), 3);
  // The listing must hold only the file itself; nothing else may be left after the commits.
  EXPECT_EQ(FolderListing(), std::vector<std::string>{"settings.fsf"}) << "no temporary file is left behind";

  // Updating: the file's entries are kept and extended.
  {
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_READWRITE), S_OK);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
    SmartPtrAttach<IString> name(NewString(L"Added"));
    SmartPtrAttach<IVariant> value(NewVariant());
    // An empty variant under Added; Version must keep its committed 3.
    ASSERT_EQ(folder->WriteValue(name, value), S_OK);
    ASSERT_EQ(file->Commit(), S_OK);
  }
  EXPECT_EQ(storedVersion(), 3);

  // A file that cannot be written leaves no trace and says why.
  SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
  // Opening for writing succeeds although the folder does not exist; only Commit touches the file
  // system, and it fails.
  ASSERT_EQ(file->Open(Wide(PathOf("no-such-folder/x.fsf")).c_str(), STREAMFILE_WRITE), S_OK);
  EXPECT_LT(file->Commit(), 0);
  EXPECT_NE(LastError(file), L"");
  // A stream that was never opened has nowhere to commit to.
  SmartPtrAttach<IStreamFile> memory(NewStream(L"FolderStreamFile"));
  EXPECT_LT(memory->Commit(), 0);
  EXPECT_NE(LastError(memory), L"");
}

// True when a forked child runs to its exit. Under qemu's user-mode
// emulation of armhf a forked child dies at once.
bool ForkedChildrenRun() {
  // The child leaves through _exit with status 7, which the parent then checks to see the child
  // really ran.
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) _exit(7);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 7;
}

// A process killed at any moment of a save leaves the previous file or the
// new one, whole. The child tells the parent through a pipe when it starts
// to commit; the parent kills it after a delay that varies from attempt to
// attempt, so that the kill falls at different moments of the commit.
TEST_F(HostStreamsTest, FolderSaveKilledMidwayLeavesAWholeFile) {
  if (!ForkedChildrenRun()) GTEST_SKIP() << "a forked child cannot run here (user-mode emulation)";
  std::string path = PathOf("crash.fsf");
  // 3000 entries make the commit long enough for the delays below to fall inside it.
  const LONG kEntries = 3000;
  auto write = [&](LONG version, int ready) -> bool {
    SmartPtrAttach<IStreamFile> file(NewStream(L"FolderStreamFile"));
    if (!file || file->Open(Wide(path).c_str(), STREAMFILE_WRITE) < 0) return false;
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file);
    SmartPtrAttach<IVariant> value(NewVariant());
    for (LONG i = 0; i < kEntries; ++i) {
      SmartPtrAttach<IString> name(NewString(L"E" + std::to_wstring(i)));
      value->put_Long(version);
      folder->WriteValue(name, value);
    }
    // The pipe byte is written after every entry is in memory and right before Commit, so the
    // parent's delay is timed from the start of the commit.
    if (ready >= 0 && ::write(ready, "c", 1) != 1) return false;
    return file->Commit() >= 0;
  };
  // Version 1 is committed with no pipe and no kill, so there is a whole file before the first
  // attempt.
  ASSERT_TRUE(write(1, -1));
  LONG lastVersion = 1;
  // Delays in microseconds. With 0, the kill follows the pipe byte at once.
  const useconds_t delays[] = {0, 200, 500, 1000, 2000, 4000, 8000, 16000, 32000, 200000};
  for (size_t attempt = 0; attempt < sizeof delays / sizeof delays[0]; ++attempt) {
    LONG version = static_cast<LONG>(attempt) + 2;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, skipping the test framework's exit handlers in the forked
    // copy of the process.
    if (child == 0) {
      close(ready[0]);
      _exit(write(version, ready[1]) ? 0 : 1);
    }
    close(ready[1]);
    char signal = 0;
    // The read blocks until the child is about to commit.
    ASSERT_EQ(read(ready[0], &signal, 1), 1) << "the child reaches its commit";
    close(ready[0]);
    if (delays[attempt] > 0) usleep(delays[attempt]);
    kill(child, SIGKILL);
    int status = 0;
    // The child is reaped before the file is read.
    waitpid(child, &status, 0);

    SmartPtrAttach<IFolderStream> folder(
        OpenStream<IFolderStream>(L"FolderStreamFile", path, STREAMFILE_READ, IID_IFolderStream));
    ASSERT_TRUE(folder) << "attempt " << attempt;
    SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(folder.Get());
    LONG count = 0;
    entries->get_Count(&count);
    ASSERT_EQ(count, kEntries);
    std::set<LONG> versions;
    // Every 97th entry is sampled (0, 97, and so on up to 2910), 31 in all. A single version
    // across them means no mix of old and new entries.
    for (LONG i = 0; i < count; i += 97) {
      SmartPtrAttach<IString> name(NewString(L"E" + std::to_wstring(i)));
      SmartPtrAttach<IVariant> value(NewVariant());
      folder->ReadValue(name, value);
      versions.insert(value->get_Long());
    }
    ASSERT_EQ(versions.size(), 1u) << "attempt " << attempt;
    LONG stored = *versions.begin();
    // The file must hold the version left by the last attempt or this attempt's new one. Whichever
    // it holds becomes the old version for the next attempt.
    EXPECT_TRUE(stored == lastVersion || stored == version) << stored;
    lastVersion = stored;
  }
}

// ---------------------------------------------------------------------------
// XML streams

// The child element names that NextElement yields.
std::vector<std::wstring> ChildNames(IXMLStream* stream) {
  // NextElement is called until it fails, which uses up the stream's walk, so a second call on the
  // same stream yields nothing more.
  std::vector<std::wstring> names;
  tagREFString name = {0, nullptr};
  while (stream->NextElement(&name) >= 0) names.emplace_back(name.m_Text, name.m_Text + name.m_Length);
  return names;
}

IXMLStream* OpenChild(IXMLStream* stream, const std::wstring& name) {
  IXMLStream* element = nullptr;
  // No attribute, and the same last argument as CStreamProbe::Load. element stays null when
  // OpenElement fails, so a missing name gives null.
  stream->OpenElement({static_cast<LONG>(name.size()), name.c_str()}, nullptr, &element, 1);
  return element;
}

TEST_F(HostStreamsTest, XMLNamesThatAreNoXMLNamesComeBackUnchanged) {
  struct NameCase {
    std::wstring name;
    const char* spelled;  // how the file spells it, when fixed
  };
  // Where spelled is null, only the round trip is checked. A literal "_x" is itself escaped as
  // _x005F_ so it is not read as an escape, while "x_y_" needs none; a leading digit or '-' is
  // escaped.
  const NameCase cases[] = {
      {L"Wait", "<Wait>"},
      {L"ReadTimeout(ms)", "<ReadTimeout_x0028_ms_x0029_>"},
      {L"Auxilary Flags", "<Auxilary_x0020_Flags>"},
      {L"Item 3", "<Item_x0020_3>"},
      {L"3rdAxis", "<_x0033_rdAxis>"},
      {L"_x0028_", "<_x005F_x0028_>"},
      {L"_x", "<_x005F_x>"},
      {L"x_y_", "<x_y_>"},
      {L"-minus", "<_x002D_minus>"},
      {L"a:b", "<a_x003A_b>"},
      {L"Stra\u00dfe", nullptr},
      {L"\u4e2d\u6587", nullptr},
      {L"smile\U0001F600", "<smile\xF0\x9F\x98\x80>"},
      {L"plane\U000F0000", "<plane_x000F0000_>"},
      {L"tab\there", "<tab_x0009_here>"},
      {L"a<b>&\"'", nullptr},
      {L"Tavisk.MotionSettingsPropPage", "<Tavisk.MotionSettingsPropPage>"},
  };
  std::string path = PathOf("names.xml");
  {
    SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_WRITE, IID_IXMLStream));
    ASSERT_TRUE(xml);
    for (const NameCase& item : cases) {
      SmartPtrAttach<IString> name(NewString(item.name));
      SmartPtrAttach<IString> text(NewString(L"v"));
      EXPECT_EQ(xml->WriteElement(name, 0, text, 0), S_OK);
    }
    ASSERT_EQ(Commit(xml), S_OK) << LastError(xml);
  }
  std::string file = ReadBytes(path);
  for (const NameCase& item : cases) {
    if (item.spelled) {
      // Each spelling is searched for as a substring of the written file.
      EXPECT_NE(file.find(item.spelled), std::string::npos) << item.spelled << "\n" << file;
    }
  }
  SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_READ, IID_IXMLStream));
  ASSERT_TRUE(xml);
  std::vector<std::wstring> names = ChildNames(xml);
  // The names come back in write order and unescaped, each holding the text "v".
  ASSERT_EQ(names.size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i], cases[i].name);
    SmartPtrAttach<IXMLStream> element(OpenChild(xml, names[i]));
    ASSERT_TRUE(element) << i;
    EXPECT_EQ(ElementText(element), L"v");
  }
}

TEST_F(HostStreamsTest, XMLTextIsEscapedAndComesBackUnchanged) {
  const std::wstring texts[] = {
      L"",
      L"plain",
      L"<tag attr=\"x\">&amp; 'quotes'</tag>",
      L"  leading and trailing  ",
      L"   ",
      L"line\nbreak\r\nand\rreturn",
      L"\u00e4\u20ac\U0001F600",
      L"control\x01\x1f characters",
      L"_x0041_ stays literal",
      L"]]> end of CDATA",
      L"#FF0000",
  };
  std::string path = PathOf("text.xml");
  {
    SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_WRITE, IID_IXMLStream));
    ASSERT_TRUE(xml);
    SmartPtrAttach<IString> group(NewString(L"Texts"));
    ASSERT_EQ(xml->BeginElement(group, 0, 0), S_OK);
    // T0 to T10 are written inside Texts, one element per text.
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
      SmartPtrAttach<IString> name(NewString(L"T" + std::to_wstring(i)));
      SmartPtrAttach<IString> text(NewString(texts[i]));
      EXPECT_EQ(xml->WriteElement(name, 0, text, 0), S_OK);
    }
    ASSERT_EQ(xml->EndElement(), S_OK);
    ASSERT_EQ(Commit(xml), S_OK);
  }
  std::string file = ReadBytes(path);
  // The text's own "&amp;" is escaped again, to "&amp;amp;".
  EXPECT_NE(file.find("&lt;tag attr=\"x\"&gt;&amp;amp; 'quotes'&lt;/tag&gt;"), std::string::npos) << file;
  SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_READ, IID_IXMLStream));
  ASSERT_TRUE(xml);
  SmartPtrAttach<IXMLStream> group(OpenChild(xml, L"Texts"));
  ASSERT_TRUE(group);
  EXPECT_EQ(ElementText(group), L"") << "indentation between elements is no text";
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    SmartPtrAttach<IXMLStream> element(OpenChild(group, L"T" + std::to_wstring(i)));
    ASSERT_TRUE(element);
    EXPECT_EQ(ElementText(element), texts[i]) << i;
  }
}

TEST_F(HostStreamsTest, XMLElementsNestAndAreReadInDocumentOrder) {
  std::string path = PathOf("steps.xml");
  {
    SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_WRITE, IID_IXMLStream));
    ASSERT_TRUE(xml);
    // A new stream stands on the root element, which EndElement must not close.
    EXPECT_EQ(xml->EndElement(), E_FAIL) << "the stream's own element is not closed";
    auto write = [&](const wchar_t* name, const wchar_t* text) {
      SmartPtrAttach<IString> n(NewString(name));
      SmartPtrAttach<IString> t(NewString(text));
      EXPECT_EQ(xml->WriteElement(n, 0, t, 0), S_OK);
    };
    write(L"Wait", L"0");
    SmartPtrAttach<IString> run(NewString(L"RunMethod"));
    ASSERT_EQ(xml->BeginElement(run, 0, 0), S_OK);
    write(L"Value", L"2");
    write(L"Flags", L"#000043");
    ASSERT_EQ(xml->EndElement(), S_OK);
    // Two elements of one name.
    write(L"Item", L"first");
    write(L"Item", L"second");
    // A null text gives an empty element, which NextElement still yields.
    EXPECT_EQ(xml->WriteElement(run, 0, nullptr, 0), S_OK) << "no text: an empty element";
    SmartPtrAttach<IString> empty(NewString(L""));
    // An empty name is refused by BeginElement, and a null name by WriteElement.
    EXPECT_LT(xml->BeginElement(empty, 0, 0), 0);
    EXPECT_LT(xml->WriteElement(nullptr, 0, empty, 0), 0);
    ASSERT_EQ(Commit(xml), S_OK);
  }
  SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_READ, IID_IXMLStream));
  ASSERT_TRUE(xml);
  EXPECT_EQ(ChildNames(xml), (std::vector<std::wstring>{L"Wait", L"RunMethod", L"Item", L"Item", L"RunMethod"}));
  // Stale contents, so the test can see that a failed NextElement sets the length to 0.
  tagREFString name = {5, L"stale"};
  EXPECT_LT(xml->NextElement(&name), 0) << "none left";
  EXPECT_EQ(name.m_Length, 0);

  // OpenElement without NextElement: the first of that name not yet opened.
  SmartPtrAttach<IXMLStream> first(OpenChild(xml, L"Item"));
  // The second open of Item returns the second Item, since the first is already opened.
  SmartPtrAttach<IXMLStream> second(OpenChild(xml, L"Item"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(ElementText(first), L"first");
  EXPECT_EQ(ElementText(second), L"second");
  SmartPtrAttach<IXMLStream> again(OpenChild(xml, L"Item"));
  ASSERT_TRUE(again);
  EXPECT_EQ(ElementText(again), L"first") << "all opened: the first again";
  SmartPtrAttach<IXMLStream> folded(OpenChild(xml, L"WAIT"));
  ASSERT_TRUE(folded) << "no exact match: ASCII case folded";
  EXPECT_EQ(ElementText(folded), L"0");
  EXPECT_EQ(OpenChild(xml, L"Missing"), nullptr);

  // Walking with NextElement opens the element just yielded.
  SmartPtrAttach<IXMLStream> walker(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_READ, IID_IXMLStream));
  std::vector<std::wstring> seen;
  tagREFString child = {0, nullptr};
  while (walker->NextElement(&child) >= 0) {
    SmartPtrAttach<IXMLStream> element(OpenChild(walker, std::wstring(child.m_Text, child.m_Length)));
    ASSERT_TRUE(element);
    std::vector<std::wstring> grandChildren = ChildNames(element);
    // Only RunMethod has children, exactly two; every other element is shown by its text.
    seen.push_back(grandChildren.empty() ? ElementText(element) : L"[" + grandChildren[0] + L"," + grandChildren[1] + L"]");
  }
  // The last RunMethod was written without text, so its text is empty.
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"0", L"[Value,Flags]", L"first", L"second", L""}));
}

// Every element below stream, in document order: its name, its text (in
// quotes) and its children (in brackets).
std::wstring TreeOf(IXMLStream* stream) {
  // Builds name, text in quotes, then children in brackets, recursively. For example
  // "<a><b>1</b></a>" gives a""[b"1"[]].
  std::wstring tree;
  tagREFString name = {0, nullptr};
  while (stream->NextElement(&name) >= 0) {
    std::wstring childName(name.m_Text, name.m_Text + name.m_Length);
    SmartPtrAttach<IXMLStream> child(OpenChild(stream, childName));
    if (!child) return tree + L"<" + childName + L" not opened>";
    tree += childName + L"\"" + ElementText(child) + L"\"[" + TreeOf(child) + L"]";
  }
  return tree;
}

// A file opened for reading only and one opened for reading and writing
// give every element the same text, whatever whitespace, comments,
// processing instructions, CDATA sections and character references stand
// between and beside its child elements: the whitespace that only lays out
// child elements is no part of the text, all other text is.
TEST_F(HostStreamsTest, XMLTextIsTheSameInFilesReadOnlyAndReadWrite) {
  const std::string spaces(500, ' ');
  struct Case {
    const char* what;
    std::string document;  // the root element's content
    const wchar_t* tree;   // TreeOf the root element
  };
  // For example "<a> <b/> </a>" gives a"  "[b""[]]: whitespace without a line end is kept as text,
  // while "indented" loses all of its layout.
  const Case cases[] = {
      {"indented", "\n  <a>\n    <b>1</b>\n    <c>\n      <d>x y</d>\n    </c>\n  </a>\n",
       L"a\"\"[b\"1\"[]c\"\"[d\"x y\"[]]]"},
      {"spaces without a line end", "<a> <b/> </a>", L"a\"  \"[b\"\"[]]"},
      {"line ends beside a comment", "<a>\n<!-- c -->\n</a>", L"a\"\n\n\"[]"},
      {"layout beside a comment", "<a>\n<!-- c -->\n<b/>\n</a>", L"a\"\"[b\"\"[]]"},
      {"comment, then layout", "<a><!--c-->\n  <b>t</b>\n</a>", L"a\"\"[b\"t\"[]]"},
      {"comment, then a line end", "<a><!--c-->\n</a>", L"a\"\n\"[]"},
      {"line end before CDATA", "<a><b/>\n<![CDATA[x]]></a>", L"a\"\nx\"[b\"\"[]]"},
      {"line end before a processing instruction", "<a><b/>\n<?pi x?>y\n</a>", L"a\"y\n\"[b\"\"[]]"},
      {"text before a child", "<a>x<b/>\n<c/>\n</a>", L"a\"x\"[b\"\"[]c\"\"[]]"},
      {"text with a line end before a child", "<a>x\n<b/>\n</a>", L"a\"x\n\"[b\"\"[]]"},
      {"carriage returns", "<a>\r\n\t<b/>\r\n</a><e>\r\n</e>", L"a\"\"[b\"\"[]]e\"\n\"[]"},
      {"space preserved", "<a xml:space=\"preserve\">\n  <b/>\n</a>", L"a\"\"[b\"\"[]]"},
      {"only line ends", "<a>\n</a><b>\n  </b>", L"a\"\n\"[]b\"\n  \"[]"},
      {"text between children", "<a>\n  <b/>\n  text\n  <c/>\n</a>", L"a\"\n  text\n  \"[b\"\"[]c\"\"[]]"},
      {"long layout", "<a>\n" + spaces + "<b/>\n" + spaces + "</a>", L"a\"\"[b\"\"[]]"},
      {"character references after line ends", "<a><b/>\n&#32;<c/>\n&#65;</a>", L"a\"\nA\"[b\"\"[]c\"\"[]]"},
      {"escaped text", "<a escaped=\"1\">_x0001_\n  <b/>\n</a>", L"a\"\x01\n  \"[b\"\"[]]"},
      {"empty elements", "<a/><b></b><c> </c>", L"a\"\"[]b\"\"[]c\" \"[]"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    std::string path = PathOf("whitespace.xml");
    // Each case's content is wrapped in a MotionSteps root and overwrites the same file.
    WriteFileBytes(path, "<?xml version=\"1.0\"?>\n<MotionSteps>" + item.document + "</MotionSteps>\n");
    for (LONG mode : {STREAMFILE_READ, STREAMFILE_READWRITE}) {
      SCOPED_TRACE(mode == STREAMFILE_READ ? "read only" : "read and write");
      SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, mode, IID_IXMLStream));
      ASSERT_TRUE(xml);
      EXPECT_EQ(TreeOf(xml), item.tree);
      // The root's own text is empty in every case; its content is only elements.
      EXPECT_EQ(ElementText(xml), L"");
    }
  }
}

// OpenElement's rule (the one yielded last, else the first of that name not
// yet opened, else the first of that name; exact names before ASCII-folded
// ones) is the same for an element of a few children, which is searched
// child by child, and one of many, which is searched through an index: in a
// document being written, in one read back, and after children were added
// to the element the index was made for.
TEST_F(HostStreamsTest, XMLOpenElementFollowsOneRuleForFewAndManyChildren) {
  struct Lookup {
    const wchar_t* name;
    const wchar_t* text;  // of the element found; null: none found
  };
  // In this order, on one stream: each lookup marks what it found as opened.
  const Lookup lookups[] = {
      {L"Item", L"first"},   {L"Item", L"second"}, {L"Item", L"first"},   // all opened: the first again
      {L"mixed", L"lower"},  {L"MIXED", L"upper"}, {L"MIXED", L"upper"},  // exact first, then folded
      {L"Item 3", L"space"}, {L"item 3", L"space"}, {L"x_x", L"escaped underscore"},
      {L"Missing", nullptr}, {L"Ite", nullptr},     {L"Item ", nullptr},  {L"\u00e9t\u00e9", nullptr},
      {L"\u00c9t\u00e9", L"accent"},
  };
  for (int padding : {0, 40}) {
    SCOPED_TRACE("elements before the named ones: " + std::to_string(padding));
    std::string path = PathOf("rule" + std::to_string(padding) + ".xml");
    SmartPtrAttach<IXMLStream> written(
        OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_WRITE, IID_IXMLStream));
    ASSERT_TRUE(written);
    auto write = [](IXMLStream* xml, const std::wstring& name, const std::wstring& text) {
      SmartPtrAttach<IString> n(NewString(name));
      SmartPtrAttach<IString> t(NewString(text));
      ASSERT_EQ(xml->WriteElement(n, 0, t, 0), S_OK);
    };
    // padding 40 puts the named elements behind 40 others.
    for (int i = 0; i < padding; ++i) write(written, L"Pad" + std::to_wstring(i), L"pad");
    write(written, L"Item", L"first");
    write(written, L"Mixed", L"upper");
    write(written, L"Item", L"second");
    write(written, L"mixed", L"lower");
    write(written, L"Item 3", L"space");
    write(written, L"x_x", L"escaped underscore");
    write(written, L"\u00c9t\u00e9", L"accent");
    ASSERT_EQ(Commit(written), S_OK) << LastError(written);
    SmartPtrAttach<IXMLStream> read(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_READ, IID_IXMLStream));
    ASSERT_TRUE(read);
    // Each stream keeps its own record of opened elements, so the same sequence and the same
    // answers apply to both.
    for (IXMLStream* xml : {written.Get(), read.Get()}) {
      SCOPED_TRACE(xml == written.Get() ? "document being written" : "document read back");
      for (const Lookup& lookup : lookups) {
        SmartPtrAttach<IXMLStream> found(OpenChild(xml, lookup.name));
        if (!lookup.text) {
          EXPECT_FALSE(found) << lookup.name;
        } else {
          ASSERT_TRUE(found) << lookup.name;
          EXPECT_EQ(ElementText(found), lookup.text) << lookup.name;
        }
      }
    }
    // Children added after the lookups above are found too, and what was
    // opened stays opened.
    write(written, L"Late", L"late");
    write(written, L"Item", L"third");
    // "late" finds Late by folding, though Late was added after the look-ups above.
    SmartPtrAttach<IXMLStream> late(OpenChild(written, L"late"));
    ASSERT_TRUE(late);
    EXPECT_EQ(ElementText(late), L"late");
    // The new third Item is the only one not yet opened, so it comes first. Then every Item is
    // opened, so the first one comes back.
    for (const wchar_t* expected : {L"third", L"first"}) {
      SmartPtrAttach<IXMLStream> item(OpenChild(written, L"Item"));
      ASSERT_TRUE(item);
      EXPECT_EQ(ElementText(item), expected);
    }
    // The element yielded last is the one opened by its name.
    tagREFString name = {0, nullptr};
    // The walker reads the committed file, which was written before Late and the third Item, so
    // only first and second appear.
    SmartPtrAttach<IXMLStream> walker(
        OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_READ, IID_IXMLStream));
    std::vector<std::wstring> texts;
    while (walker->NextElement(&name) >= 0) {
      SmartPtrAttach<IXMLStream> element(OpenChild(walker, std::wstring(name.m_Text, name.m_Length)));
      ASSERT_TRUE(element);
      if (std::wstring(name.m_Text, name.m_Length) != L"Item") continue;
      texts.push_back(ElementText(element));
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"first", L"second"}));
  }
}

// The bytes of a file: names that need escapes, text that libxml2 escapes,
// text that XML cannot carry, an empty element, nesting, characters beyond
// ASCII and beyond the first plane. Files written before must read the same,
// and files written now must be these bytes.
TEST_F(HostStreamsTest, XMLFilesKeepTheirBytes) {
  std::string path = PathOf("bytes.xml");
  {
    SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_WRITE, IID_IXMLStream));
    ASSERT_TRUE(xml);
    auto write = [&](const std::wstring& name, const std::wstring& text) {
      SmartPtrAttach<IString> n(NewString(name));
      SmartPtrAttach<IString> t(NewString(text));
      ASSERT_EQ(xml->WriteElement(n, 0, t, 0), S_OK);
    };
    write(L"Plain", L"1.5");
    write(L"Item 3", L"a<b&c>d");
    write(L"_x", L"");
    SmartPtrAttach<IString> group(NewString(L"Group"));
    ASSERT_EQ(xml->BeginElement(group, 0, 0), S_OK);
    write(L"x_x", L"line1\nline2");
    write(L"Ctl", std::wstring(L"bell") + wchar_t(7));
    ASSERT_EQ(xml->EndElement(), S_OK);
    write(L"\u00dcn\u00ef", L"Gr\u00fc\u00dfe \u20ac");
    write(L"3D", std::wstring(1, static_cast<wchar_t>(0x1F600)));
    ASSERT_EQ(Commit(xml), S_OK) << LastError(xml);
  }
  // Two-space indentation, a self-closed empty element, the control character written as _x0007_
  // with escaped="1", and a leading digit escaped in "3D".
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<MotionSteps>\n"
      "  <Plain>1.5</Plain>\n"
      "  <Item_x0020_3>a&lt;b&amp;c&gt;d</Item_x0020_3>\n"
      "  <_x005F_x/>\n"
      "  <Group>\n"
      "    <x_x005F_x>line1\nline2</x_x005F_x>\n"
      "    <Ctl escaped=\"1\">bell_x0007_</Ctl>\n"
      "  </Group>\n"
      "  <\xc3\x9cn\xc3\xaf>Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac</\xc3\x9cn\xc3\xaf>\n"
      "  <_x0033_D>\xf0\x9f\x98\x80</_x0033_D>\n"
      "</MotionSteps>\n";
  EXPECT_EQ(ReadBytes(path), expected);
  SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_READ, IID_IXMLStream));
  ASSERT_TRUE(xml);
  // The names come back unescaped, in write order.
  EXPECT_EQ(ChildNames(xml), (std::vector<std::wstring>{L"Plain", L"Item 3", L"_x", L"Group", L"\u00dcn\u00ef", L"3D"}));
  SmartPtrAttach<IXMLStream> grouped(OpenChild(xml, L"Group"));
  ASSERT_TRUE(grouped);
  SmartPtrAttach<IXMLStream> control(OpenChild(grouped, L"Ctl"));
  ASSERT_TRUE(control);
  EXPECT_EQ(ElementText(control), std::wstring(L"bell") + wchar_t(7));
  SmartPtrAttach<IXMLStream> wide(OpenChild(xml, L"3D"));
  ASSERT_TRUE(wide);
  EXPECT_EQ(ElementText(wide), std::wstring(1, static_cast<wchar_t>(0x1F600)));
}

TEST_F(HostStreamsTest, XMLObjectsSaveThemselvesAndAreCreatedBack) {
  std::string path = PathOf("objects.xml");
  {
    SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_WRITE, IID_IXMLStream));
    ASSERT_TRUE(xml);
    SmartPtrAttach<CStreamProbe> probe(NewProbe(12, L"a <label>"));
    probe->child.Attach(static_cast<IDataPersist*>(NewProbe(13, L"nested")));
    // As Params_SaveXML writes a descriptor: the object in an element of its own.
    SmartPtrAttach<IString> descriptor(NewString(L"ItemDescriptor"));
    ASSERT_EQ(xml->BeginElement(descriptor, 0, 0), S_OK);
    // BeginObject opens the element named by the probe's component, and Save writes into it. The
    // first EndElement closes that object element, the second closes ItemDescriptor.
    ASSERT_EQ(xml->BeginObject(static_cast<IDataPersist*>(probe), 0, 0), S_OK);
    ASSERT_EQ(probe->Save(xml, 0), S_OK);
    ASSERT_EQ(xml->EndElement(), S_OK);
    ASSERT_EQ(xml->EndElement(), S_OK);
    // An object that does not name its component.
    SmartPtrAttach<IString> other(NewString(L"Other"));
    ASSERT_EQ(xml->BeginElement(other, 0, 0), S_OK);
    // The object lives on the stack, so AddRef and Release only return 1. QueryInterface refuses
    // everything, IObjectInfo included, so the object cannot name its component.
    struct Anonymous : public IDataPersist {
      LONG QueryInterface(const IID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
      }
      LONG AddRef() override { return 1; }
      LONG Release() override { return 1; }
      LONG Save(IDataStream*, LONG) override { return S_OK; }
      LONG Load(IDataStream*, LONG) override { return S_OK; }
    } unnamed;
    // S_FALSE, and an element named Object with nothing in it, as the file check for "<Object/>"
    // shows.
    EXPECT_EQ(xml->BeginObject(&unnamed, 0, 0), S_FALSE);
    ASSERT_EQ(xml->EndElement(), S_OK);
    ASSERT_EQ(xml->EndElement(), S_OK);
    ASSERT_EQ(Commit(xml), S_OK);
  }
  std::string file = ReadBytes(path);
  EXPECT_NE(file.find("<StreamProbe>"), std::string::npos) << file;
  EXPECT_NE(file.find("<Object/>"), std::string::npos) << file;

  SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_READ, IID_IXMLStream));
  ASSERT_TRUE(xml);
  // ReadObject on the element that holds the object element.
  SmartPtrAttach<IXMLStream> descriptor(OpenChild(xml, L"ItemDescriptor"));
  ASSERT_TRUE(descriptor);
  // A non-null sentinel, so the test can see that ReadObject writes the slot.
  IUnknown* object = reinterpret_cast<IUnknown*>(0x1);  // not read
  ASSERT_EQ(descriptor->ReadObject(&object), S_OK) << LastError(xml);
  SmartPtrAttach<IUnknown> loaded(object);
  CStreamProbe* probe = ProbeOf(loaded);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->number, 12);
  EXPECT_EQ(probe->label, L"a <label>");
  ASSERT_NE(ProbeOf(probe->child), nullptr);
  EXPECT_EQ(ProbeOf(probe->child)->number, 13);

  // ReadNamedObject: the element's name is the component's.
  IUnknown* named = nullptr;
  // ReadNamedObject finds the child element by the component's name and creates it; it loads the
  // same label as ReadObject did.
  ASSERT_EQ(descriptor->ReadNamedObject(RefOf(L"StreamProbe"), &named), S_OK);
  SmartPtrAttach<IUnknown> namedHeld(named);
  ASSERT_NE(ProbeOf(named), nullptr);
  EXPECT_EQ(ProbeOf(named)->label, L"a <label>");

  // Nothing to create: a missing element, a component nobody offers, an
  // element without children.
  EXPECT_LT(descriptor->ReadNamedObject(RefOf(L"Missing"), &named), 0);
  EXPECT_EQ(named, nullptr);
  SmartPtrAttach<IXMLStream> other(OpenChild(xml, L"Other"));
  ASSERT_TRUE(other);
  // Other's only child is named Object, which no component offers, so creation fails and object is
  // cleared.
  EXPECT_LT(other->ReadObject(&object), 0);
  EXPECT_EQ(object, nullptr);
  SmartPtrAttach<IXMLStream> unnamed(OpenChild(other, L"Object"));
  ASSERT_TRUE(unnamed);
  // The Object element has no children, so there is nothing to create.
  EXPECT_LT(unnamed->ReadObject(&object), 0);
  EXPECT_EQ(object, nullptr);
}

TEST_F(HostStreamsTest, XMLRejectsMalformedAndForeignFiles) {
  std::string good = PathOf("good.xml");
  {
    SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", good, STREAMFILE_WRITE, IID_IXMLStream));
    for (int i = 0; i < 20; ++i) {
      SmartPtrAttach<IString> name(NewString(L"P" + std::to_wstring(i)));
      SmartPtrAttach<IString> text(NewString(L"value " + std::to_wstring(i)));
      xml->WriteElement(name, 0, text, 0);
    }
    ASSERT_EQ(Commit(xml), S_OK);
  }
  std::string valid = ReadBytes(good);
  // Each must be refused: not XML, cut short, the wrong root, more than one root, an unknown
  // entity, any document type declaration, or bytes that are not UTF-8.
  const std::pair<const char*, std::string> damaged[] = {
      {"empty", ""},
      {"not xml", "Wait=5\n"},
      {"binary", std::string("\x00\x01\x02\xff\xfe", 5)},
      {"truncated", valid.substr(0, valid.size() / 2)},
      {"unclosed root", valid.substr(0, valid.rfind("</MotionSteps>"))},
      {"foreign root", "<?xml version=\"1.0\"?><svg><rect/></svg>"},
      {"namespaced root", "<m:MotionSteps xmlns:m=\"urn:x\"/>"},
      {"two roots", "<MotionSteps/><MotionSteps/>"},
      {"bad entity", "<MotionSteps><Wait>&nope;</Wait></MotionSteps>"},
      {"doctype", "<!DOCTYPE MotionSteps [<!ENTITY e \"x\">]><MotionSteps><Wait>&e;</Wait></MotionSteps>"},
      {"external entity",
       "<!DOCTYPE MotionSteps [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><MotionSteps>&e;</MotionSteps>"},
      {"bad utf-8", "<MotionSteps><Wait>\xc3\x28</Wait></MotionSteps>"},
  };
  for (const auto& item : damaged) {
    SCOPED_TRACE(item.first);
    std::string path = PathOf("damaged.xml");
    WriteFileBytes(path, item.second);
    for (LONG mode : {STREAMFILE_READ, STREAMFILE_READWRITE}) {
      SmartPtrAttach<IStreamFile> file(NewStream(L"XMLStreamFile"));
      // In both modes Open fails, the error names the path, and the file is not touched.
      EXPECT_LT(file->Open(Wide(path).c_str(), mode), 0);
      EXPECT_NE(LastError(file).find(Wide(path)), std::wstring::npos) << LastError(file);
      EXPECT_EQ(ReadBytes(path), item.second);
      // The stream is still the empty document it was.
      SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file);
      EXPECT_TRUE(ChildNames(xml).empty());
    }
  }
  SmartPtrAttach<IStreamFile> file(NewStream(L"XMLStreamFile"));
  EXPECT_LT(file->Open(Wide(PathOf("missing.xml")).c_str(), STREAMFILE_READ), 0);
  // The same stream still opens the intact file.
  EXPECT_EQ(file->Open(Wide(good).c_str(), STREAMFILE_READ), S_OK);
}

TEST_F(HostStreamsTest, XMLSaveIsAllOrNothingAndReadOnlyMeansReadOnly) {
  std::string path = PathOf("steps.xml");
  // Opening in WRITE mode starts an empty document; unless commit is set, the stream is released
  // without saving.
  auto write = [&](const wchar_t* text, bool commit) {
    SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_WRITE, IID_IXMLStream));
    ASSERT_TRUE(xml);
    SmartPtrAttach<IString> name(NewString(L"Wait"));
    SmartPtrAttach<IString> value(NewString(text));
    xml->WriteElement(name, 0, value, 0);
    if (commit) {
      ASSERT_EQ(Commit(xml), S_OK);
    }
  };
  write(L"1", true);
  std::string first = ReadBytes(path);
  // The committed file starts with an XML declaration.
  EXPECT_EQ(first.compare(0, 5, "<?xml"), 0);
  write(L"2", false);
  EXPECT_EQ(ReadBytes(path), first);
  EXPECT_EQ(FolderListing(), std::vector<std::string>{"steps.xml"});

  // Appending through STREAMFILE_READWRITE keeps what was there.
  {
    SmartPtrAttach<IXMLStream> xml(
        OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_READWRITE, IID_IXMLStream));
    ASSERT_TRUE(xml);
    SmartPtrAttach<IString> name(NewString(L"Speed"));
    SmartPtrAttach<IString> value(NewString(L"2.5"));
    ASSERT_EQ(xml->WriteElement(name, 0, value, 0), S_OK);
    ASSERT_EQ(Commit(xml), S_OK);
  }
  SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_READ, IID_IXMLStream));
  ASSERT_TRUE(xml);
  EXPECT_EQ(ChildNames(xml), (std::vector<std::wstring>{L"Wait", L"Speed"}));
  std::string before = ReadBytes(path);
  SmartPtrAttach<IString> name(NewString(L"More"));
  // On a stream opened for reading, adding elements, setting an element's text and committing all
  // fail, and the file keeps its bytes.
  EXPECT_LT(xml->BeginElement(name, 0, 0), 0);
  EXPECT_LT(xml->WriteElement(name, 0, name, 0), 0);
  SmartPtrAttach<IXMLStream> wait(OpenChild(xml, L"Wait"));
  SmartPtrIID<IString, &IID_IString> text(wait.Get());
  EXPECT_LT(text->SetText(RefOf(L"9")), 0);
  EXPECT_LT(Commit(xml), 0);
  EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(HostStreamsTest, XMLElementTextCanBeSetAndAppended) {
  std::string path = PathOf("note.xml");
  SmartPtrAttach<IStreamFile> file(NewStream(L"XMLStreamFile"));
  ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_WRITE), S_OK);
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file);
  SmartPtrAttach<IString> name(NewString(L"Note"));
  SmartPtrAttach<IString> text(NewString(L"one"));
  ASSERT_EQ(xml->WriteElement(name, 0, text, 0), S_OK);
  SmartPtrAttach<IXMLStream> note(OpenChild(xml, L"Note"));
  SmartPtrIID<IString, &IID_IString> noteText(note.Get());
  // The element's IString appends to its text in place, before any commit.
  ASSERT_EQ(noteText->Append(RefOf(L", two")), S_OK);
  EXPECT_EQ(TextOf(noteText), L"one, two");
  ASSERT_EQ(noteText->SetText(RefOf(L"bell\x07")), S_OK);
  // A new OpenChild on the same element sees the text that was just set.
  SmartPtrAttach<IXMLStream> again(OpenChild(xml, L"Note"));
  EXPECT_EQ(ElementText(again), L"bell\x07");
  ASSERT_EQ(file->Commit(), S_OK);
  // On commit the control character is escaped, and the element is marked escaped="1".
  EXPECT_NE(ReadBytes(path).find("<Note escaped=\"1\">bell_x0007_</Note>"), std::string::npos) << ReadBytes(path);
  SmartPtrAttach<IXMLStream> read(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_READ, IID_IXMLStream));
  ASSERT_TRUE(read);
  SmartPtrAttach<IXMLStream> note2(OpenChild(read, L"Note"));
  EXPECT_EQ(ElementText(note2), L"bell\x07");
}

// ---------------------------------------------------------------------------
// CSV streams

// Writes text the way the parameter collection's CSV export does: size is
// twice the number of characters.
LONG WriteCSV(IDataStream* stream, const std::wstring& text) {
  // For example "a=1" is three characters, so size 6.
  return stream->Write(text.c_str(), static_cast<LONG>(2 * text.size()), 0);
}

TEST_F(HostStreamsTest, CSVRecordsAreWrittenAsUTF8Lines) {
  std::string path = PathOf("export.csv");
  SmartPtrAttach<IStreamFile> file(NewStream(L"CSVStreamFile"));
  ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_WRITE), S_OK);
  SmartPtrIID<IDataStream, &IID_IDataStream> stream(file);
  SmartPtrIID<ICSVStream, &IID_ICSVStream> csv(file);
  ASSERT_TRUE(csv.Get());
  // Fields are written exactly as given; the commas come from the caller.
  for (const wchar_t* field : {L"a=1", L",", L"b=2.5", L",", L"c=\u00e4\u20ac\U0001F600"}) {
    ASSERT_EQ(WriteCSV(stream, field), S_OK);
  }
  ASSERT_EQ(file->EndRecord(), S_OK);
  // A caller that counts four bytes per character: the text ends at its
  // terminator, nothing beyond it is read.
  std::wstring terminated = L"x,y";
  ASSERT_EQ(stream->Write(terminated.c_str(), static_cast<LONG>(sizeof(wchar_t) * terminated.size()), 0), S_OK);
  // Odd sizes and empty writes.
  ASSERT_EQ(stream->Write(L"zz", 3, 0), S_OK);
  // An empty write succeeds. A null pointer with a size, or a negative size, fails.
  ASSERT_EQ(stream->Write(nullptr, 0, 0), S_OK);
  EXPECT_LT(stream->Write(nullptr, 4, 0), 0);
  EXPECT_LT(stream->Write(L"q", -2, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing reaches the file before Commit";
  ASSERT_EQ(file->Commit(), S_OK) << LastError(file);
  // UTF-8 lines. Commit adds the "\n" that ends the open record.
  EXPECT_EQ(ReadBytes(path), "a=1,b=2.5,c=\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\nx,yz\n")
      << "Commit ends the open record";
  SmartPtrIID<IString, &IID_IString> text(file);
  // The stream's IString gives the whole text written, line ends included.
  EXPECT_EQ(TextOf(text), L"a=1,b=2.5,c=\u00e4\u20ac\U0001F600\nx,yz\n");
}

TEST_F(HostStreamsTest, CSVAppendsToAnExistingFileAndIsNeverRead) {
  std::string path = PathOf("log.csv");
  // The existing content has no final line end; the output "1,2\n3,4\n" shows that the appended
  // record starts on a new line.
  WriteFileBytes(path, "1,2");
  {
    SmartPtrAttach<IStreamFile> file(NewStream(L"CSVStreamFile"));
    ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_READWRITE), S_OK);
    SmartPtrIID<IDataStream, &IID_IDataStream> stream(file);
    WriteCSV(stream, L"3,4");
    file->EndRecord();
    ASSERT_EQ(file->Commit(), S_OK);
  }
  EXPECT_EQ(ReadBytes(path), "1,2\n3,4\n");
  {
    // Abandoned: the file stays as it was.
    SmartPtrAttach<IStreamFile> file(NewStream(L"CSVStreamFile"));
    // Opened for writing, written to, and released without commit.
    ASSERT_EQ(file->Open(Wide(path).c_str(), STREAMFILE_WRITE), S_OK);
    SmartPtrIID<IDataStream, &IID_IDataStream> stream(file);
    WriteCSV(stream, L"lost");
  }
  EXPECT_EQ(ReadBytes(path), "1,2\n3,4\n");
  SmartPtrAttach<IStreamFile> file(NewStream(L"CSVStreamFile"));
  // CSV streams cannot be opened for reading. Commit then fails with no file opened.
  EXPECT_LT(file->Open(Wide(path).c_str(), STREAMFILE_READ), 0);
  EXPECT_NE(LastError(file), L"");
  EXPECT_LT(file->Commit(), 0) << "never opened for writing";
  EXPECT_EQ(FolderListing(), std::vector<std::string>{"log.csv"});
}

// ---------------------------------------------------------------------------
// The host's number vector saves itself into both kinds of stream

std::vector<double> VectorValues() {
  // Both zeros, a subnormal, both infinities and a NaN, so the vector must keep every bit.
  return {0.0, -0.0, 2.5, 1.0 / 3.0, 4.9406564584124654e-324, 1e300,
          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()};
}

IDblVector* NewVector(const std::vector<double>& values) {
  IDblVector* vector = CreateReal<IDblVector>(L"DblVector", IID_IDblVector);
  if (!vector) return nullptr;
  // The count is set first, then each item by index.
  vector->put_Count(static_cast<LONG>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) vector->put_Item(static_cast<LONG>(i), values[i]);
  return vector;
}

// The items are compared bit for bit; any NaN passes for an expected NaN.
void ExpectVectorHolds(IUnknown* object, const std::vector<double>& values) {
  SmartPtrIID<IDblVector, &IID_IDblVector> vector(object);
  ASSERT_TRUE(vector.Get());
  LONG count = -1;
  vector->get_Count(&count);
  ASSERT_EQ(count, static_cast<LONG>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    double value = 0.0;
    vector->get_Item(static_cast<LONG>(i), &value);
    if (std::isnan(values[i])) {
      EXPECT_TRUE(std::isnan(value)) << i;
    } else {
      EXPECT_EQ(memcmp(&value, &values[i], sizeof value), 0) << i << ": " << value;
    }
  }
}

TEST_F(HostStreamsTest, DblVectorSavesItselfIntoAFolderFile) {
  std::string path = PathOf("vector.fsf");
  std::vector<double> values = VectorValues();
  {
    SmartPtrAttach<IFolderStream> folder(
        OpenStream<IFolderStream>(L"FolderStreamFile", path, STREAMFILE_WRITE, IID_IFolderStream));
    ASSERT_TRUE(folder);
    SmartPtrAttach<IDblVector> vector(NewVector(values));
    SmartPtrAttach<IDblVector> empty(NewVector({}));
    SmartPtrAttach<IString> name(NewString(L"Target"));
    SmartPtrAttach<IString> emptyName(NewString(L"Empty"));
    // The vector is saved through WriteObject and created back through the collection by name.
    ASSERT_EQ(folder->WriteObject(name, vector, 0), S_OK) << LastError(folder);
    ASSERT_EQ(folder->WriteObject(emptyName, empty, 0), S_OK);
    ASSERT_EQ(Commit(folder), S_OK);
  }
  SmartPtrAttach<IFolderStream> folder(
      OpenStream<IFolderStream>(L"FolderStreamFile", path, STREAMFILE_READ, IID_IFolderStream));
  ASSERT_TRUE(folder);
  SmartPtrAttach<IString> name(NewString(L"Target"));
  IUnknown* created = nullptr;
  ASSERT_EQ(folder->ReadObject(name, &created, 0), S_OK) << LastError(folder);
  SmartPtrAttach<IUnknown> held(created);
  ExpectVectorHolds(created, values);
  // Loading into a vector that exists replaces its values.
  SmartPtrAttach<IDblVector> existing(NewVector({7.0, 8.0}));
  SmartPtrAttach<IString> emptyName(NewString(L"Empty"));
  IUnknown* into = existing;
  // A vector holding 7 and 8 is loaded from the empty entry and ends with count 0.
  ASSERT_EQ(folder->ReadObject(emptyName, &into, 0), S_OK);
  ExpectVectorHolds(existing, {});
  // A folder without a vector's entries leaves the vector as it was.
  SmartPtrAttach<IStreamFile> other(NewStream(L"FolderStreamFile"));
  // A fresh stream with no entries. Loading from it fails and leaves the created vector's values
  // as they were.
  SmartPtrIID<IDataStream, &IID_IDataStream> otherStream(other);
  SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(created);
  EXPECT_LT(persist->Load(otherStream, 0), 0);
  ExpectVectorHolds(created, values);
}

TEST_F(HostStreamsTest, DblVectorSavesItselfIntoAnXMLFile) {
  std::string path = PathOf("vector.xml");
  std::vector<double> values = VectorValues();
  {
    SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_WRITE, IID_IXMLStream));
    ASSERT_TRUE(xml);
    SmartPtrAttach<IDblVector> vector(NewVector(values));
    SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(vector);
    ASSERT_TRUE(persist.Get());
    SmartPtrAttach<IString> parameter(NewString(L"Target Position"));
    ASSERT_EQ(xml->BeginElement(parameter, 0, 0), S_OK);
    // BeginObject opens a DblVector element, inside which each value is written as an Item
    // element.
    ASSERT_EQ(xml->BeginObject(persist, 0, 0), S_OK);
    ASSERT_EQ(persist->Save(xml, 0), S_OK);
    ASSERT_EQ(xml->EndElement(), S_OK);
    ASSERT_EQ(xml->EndElement(), S_OK);
    ASSERT_EQ(Commit(xml), S_OK);
  }
  std::string file = ReadBytes(path);
  EXPECT_NE(file.find("<DblVector>"), std::string::npos) << file;
  EXPECT_NE(file.find("<Item>2.5</Item>"), std::string::npos) << file;
  SmartPtrAttach<IXMLStream> xml(OpenStream<IXMLStream>(L"XMLStreamFile", path, STREAMFILE_READ, IID_IXMLStream));
  ASSERT_TRUE(xml);
  SmartPtrAttach<IXMLStream> parameter(OpenChild(xml, L"Target Position"));
  ASSERT_TRUE(parameter);
  IUnknown* created = nullptr;
  // ReadNamedObject on the parameter element creates the vector from its DblVector child.
  ASSERT_EQ(parameter->ReadNamedObject(RefOf(L"DblVector"), &created), S_OK) << LastError(xml);
  SmartPtrAttach<IUnknown> held(created);
  ExpectVectorHolds(created, values);
}

// ---------------------------------------------------------------------------
// The components as a module finds them

TEST_F(HostStreamsTest, StreamComponentsAreRegisteredWithTheHost) {
  struct Registered {
    const wchar_t* name;
    std::vector<const IID*> answers;
    std::vector<const IID*> refuses;
  };
  const Registered components[] = {
      {L"FolderStreamFile",
       {&IID_IFolderStream, &IID_IDataStream, &IID_INamedCollection, &IID_ISimpleCollection, &IID_IStreamFile},
       {&IID_IXMLStream, &IID_ICSVStream}},
      {L"XMLStreamFile", {&IID_IXMLStream, &IID_IDataStream, &IID_IString, &IID_IStreamFile},
       {&IID_IFolderStream, &IID_ICSVStream}},
      {L"CSVStreamFile", {&IID_ICSVStream, &IID_IDataStream, &IID_IStreamFile}, {&IID_IFolderStream, &IID_IXMLStream}},
  };
  for (const Registered& component : components) {
    // Created through the global collection, not the module's create function, to show the host
    // registered each name.
    SmartPtrAttach<IUnknown> object(CreateReal<IUnknown>(component.name, IID_IUnknown));
    ASSERT_TRUE(object) << "the global collection creates " << std::string(component.name, component.name + wcslen(component.name));
    for (const IID* iid : component.answers) {
      void* answer = nullptr;
      EXPECT_EQ(object->QueryInterface(*iid, &answer), S_OK);
      // A granted interface is released again, so the object is freed when the test drops it.
      if (answer) static_cast<IUnknown*>(answer)->Release();
    }
    for (const IID* iid : component.refuses) {
      void* answer = nullptr;
      // Interfaces of the other stream kinds must be refused with E_NOINTERFACE.
      EXPECT_EQ(object->QueryInterface(*iid, &answer), E_NOINTERFACE);
    }
    // IDataStream::Write sits in slot 8 of every stream.
    SmartPtrIID<IDataStream, &IID_IDataStream> stream(object);
    typedef LONG (*WriteSlot)(IDataStream*, const void*, LONG, LONG);
    // The ninth entry of the object's function table is read directly and called with an empty
    // string and size 0.
    WriteSlot slot = (*reinterpret_cast<WriteSlot**>(stream.Get()))[8];
    // An empty write succeeds only on the CSV stream. The folder and XML streams must fail it, and
    // that is how the call through the raw slot tells the three apart.
    EXPECT_EQ(slot(stream, L"", 0, 0) >= 0, std::wstring(component.name) == L"CSVStreamFile");
  }
}

}  // namespace
