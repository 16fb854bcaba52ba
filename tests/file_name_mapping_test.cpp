// File-name mapping against the real "Registry" and "ActiveWorkspace"
// components, fed from a temporary settings file and the environment.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "FileNameMapping.h"
#include "Framework.h"
#include "HostComponents.h"
#include "HostFixture.h"
#include "ScopedEnvironment.h"
#include "SmartPtr.h"
#include "TextOf.h"

namespace {

// Names of the two environment variables the fixture controls: the first is set to the path of the
// temporary settings file, the second to the file open in the workspace, and both start out unset.
const char kRegistryVariable[] = "MOTIONSTEPS_REGISTRY";
const char kWorkspaceVariable[] = "MOTIONSTEPS_WORKSPACE";
// Default settings for every test: an install path and one mapping named Data. Tests that need
// other content replace it through UseSettings.
const char kSettings[] =
    "[Workspace]\n"
    "InstallPath=/opt/app\n"
    "[Mappings]\n"
    "Data=/srv/data\n";

// A component collection that forwards to the real one but knows no
// component of the given names, as a host without them would.
class CollectionWithout final : public IComponentCollection {
 public:
  // Takes its own reference on the real collection and releases it in the destructor. The new
  // object starts with one reference, which belongs to whoever created it.
  CollectionWithout(IComponentCollection* real, std::vector<std::wstring> missing)
      : m_Real(real), m_Missing(std::move(missing)) {
    m_Real->AddRef();
  }

  // Clears *out first, so a refused interface leaves a null pointer. It adds a reference before
  // handing itself out, which keeps the count balanced with the caller's later Release.
  LONG QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!__IIDEqual(iid, IID_IUnknown) && !__IIDEqual(iid, IID_IComponentCollection)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IComponentCollection*>(this);
    return S_OK;
  }
  LONG AddRef() override { return ++m_References; }
  // The object deletes itself when the last reference goes. The destructor is private, so only
  // this path can destroy it.
  LONG Release() override {
    LONG count = --m_References;
    if (count == 0) delete this;
    return count;
  }
  // The reserved slots answer E_NOTIMPL instead of forwarding to the real collection. Only the
  // item lookups and CreateComponent reach the real one.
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
  // The requested name is built from its explicit length, not read up to a terminator, and is
  // compared with each missing name case by case. A match answers E_FAIL with a null object, as a
  // host without that component would; every other name goes to the real collection unchanged.
  LONG CreateComponent(tagREFString name, const IID* iid, void** object) override {
    std::wstring asked(name.m_Text, static_cast<size_t>(name.m_Length));
    for (const std::wstring& missing : m_Missing) {
      if (asked == missing) {
        if (object) *object = nullptr;
        return E_FAIL;
      }
    }
    return m_Real->CreateComponent(name, iid, object);
  }

 private:
  ~CollectionWithout() { m_Real->Release(); }

  IComponentCollection* m_Real;
  std::vector<std::wstring> m_Missing;
  std::atomic<LONG> m_References{1};
};

// Each test starts with kSettings as the registry file. The settings variable is pointed at it
// before the test body runs.
class FileNameMapping : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    UseSettings(kSettings);
  }
  // Releases every string made by Text, then deletes the temporary file, and only then tears down
  // the base fixture.
  void TearDown() override {
    for (IString* string : m_Strings) string->Release();
    m_Strings.clear();
    m_Settings.reset();
    HostFixture::TearDown();
  }

  // The new temporary file is made before reset destroys the old one. The variable then points at
  // the new path, and the tests expect later calls in the same test to see the new content.
  void UseSettings(const std::string& text) {
    m_Settings.reset(new TemporaryFile(text));
    m_RegistryFile.Set(m_Settings->Path().c_str());
  }

  // A new module string, released by the fixture.
  IString* Text(const wchar_t* text) {
    // A failed creation is recorded but does not stop the test. A null string is returned to the
    // caller and is not kept for release.
    IString* string = ISCreate(text);
    EXPECT_NE(string, nullptr);
    if (string) m_Strings.push_back(string);
    return string;
  }

  // Scoped variables, constructed with nullptr so both are unset while the test runs.
  ScopedEnvironmentVariable m_RegistryFile{kRegistryVariable, nullptr};
  ScopedEnvironmentVariable m_Workspace{kWorkspaceVariable, nullptr};
  std::unique_ptr<TemporaryFile> m_Settings;
  std::vector<IString*> m_Strings;
};

// The text of an output string, released; "<null>" for none.
std::wstring Taken(IString* text) { return TakeText(text); }

// Map replaces the install path or a mapping's folder with its bracketed name. For example,
// "/opt/app/cfg/a.txt" with the switch at 0 gives "[InstallPath]/cfg/a.txt", and with 1 gives
// "cfg/a.txt". A path equal to the install path stays "[InstallPath]" either way. A prefix matches
// only up to a '/' or the end of the path, so "/opt/application/x" fails.
TEST_F(FileNameMapping, MapGivesTheInstallPathOrMappingForm) {
  struct Case {
    const wchar_t* path;
    SHORT relative;
    LONG status;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"/opt/app/cfg/a.txt", 0, S_OK, L"[InstallPath]/cfg/a.txt"},
      {L"/opt/app/cfg/a.txt", 1, S_OK, L"cfg/a.txt"},
      {L"/opt/app", 1, S_OK, L"[InstallPath]"},
      {L"/opt/app", 0, S_OK, L"[InstallPath]"},
      {L"/opt/app/", 0, S_OK, L"[InstallPath]/"},
      {L"/opt/app//cfg", 1, S_OK, L"/cfg"},      // only one separator dropped
      {L"//opt/app/x", 0, S_OK, L"[InstallPath]/x"},  // double leading slash
      // Paths are case-sensitive and a prefix matches whole folders only: a
      // backslash is a character of a file name here, not a separator.
      {L"/OPT/APP/x", 0, E_FAIL, nullptr},
      {L"/opt/App/cfg/weld.prg", 0, E_FAIL, nullptr},
      {L"/opt/application/x", 0, E_FAIL, nullptr},
      {L"/opt/app\\cfg", 1, E_FAIL, nullptr},
      {L"/srv/data/img.png", 0, S_OK, L"[Data]/img.png"},
      {L"/srv/data/img.png", 1, S_OK, L"[Data]/img.png"},  // the switch concerns the install path only
      {L"/srv/data", 0, S_OK, L"[Data]"},
      {L"/srv/data/", 0, S_OK, L"[Data]/"},
      {L"/SRV/Data", 0, E_FAIL, nullptr},
      {L"/srv/database/x", 0, E_FAIL, nullptr},
      {L"//srv/data/x", 0, S_OK, L"[Data]/x"},
      {L"/srv/dat", 0, E_FAIL, nullptr},  // shorter than the mapping
      {L"/usr/x", 0, E_FAIL, nullptr},
      {L"", 0, E_FAIL, nullptr},
      {L"/opt", 0, E_FAIL, nullptr},
  };
  for (const Case& c : cases) {
    // A non-null sentinel, so a failing call that left the output untouched would show up here
    // instead of passing as null.
    IString* mapped = reinterpret_cast<IString*>(0x1);
    EXPECT_EQ(FILENAMEMap(Text(c.path), &mapped, c.relative), c.status) << c.path << L" " << c.relative;
    if (c.expected) {
      EXPECT_EQ(Taken(mapped), c.expected) << c.path << L" " << c.relative;
    } else {
      EXPECT_EQ(mapped, nullptr) << c.path;
    }
  }
}

// Mappings are tried in the order they appear in the file. Srv=/srv comes before Data=/srv/data,
// so "/srv/data/x" becomes "[Srv]/data/x" even though Data is the longer match.
TEST_F(FileNameMapping, FirstMatchingMappingWinsNotTheLongest) {
  UseSettings("[Workspace]\nInstallPath=//opt/app\n[Mappings]\nSrv=/srv\nData=/srv/data\nEmpty=\n");
  IString* mapped = nullptr;
  EXPECT_EQ(FILENAMEMap(Text(L"/srv/data/x"), &mapped, 0), S_OK);
  EXPECT_EQ(Taken(mapped), L"[Srv]/data/x");
  // The install path's own double slash is normalised as well.
  EXPECT_EQ(FILENAMEMap(Text(L"/opt/app/y"), &mapped, 0), S_OK);
  EXPECT_EQ(Taken(mapped), L"[InstallPath]/y");
}

TEST_F(FileNameMapping, MapWithoutMappingsFails) {
  // An install path alone, an empty mapping section and an empty file all give a failing status
  // and a null output for a path that only a mapping could match.
  for (const char* settings : {"[Workspace]\nInstallPath=/opt/app\n", "[Mappings]\n", ""}) {
    UseSettings(settings);
    IString* mapped = reinterpret_cast<IString*>(0x1);
    EXPECT_LT(FILENAMEMap(Text(L"/srv/data/x"), &mapped, 0), 0) << settings;
    EXPECT_EQ(mapped, nullptr);
  }
  // Without an install path the mappings still apply.
  UseSettings("[Mappings]\nData=/srv/data\n");
  // With the switch at 1, a mapping still gives the bracketed form, because the switch only strips
  // the install path.
  IString* mapped = nullptr;
  EXPECT_EQ(FILENAMEMap(Text(L"/srv/data/x"), &mapped, 1), S_OK);
  EXPECT_EQ(Taken(mapped), L"[Data]/x");
}

// Unmap looks up the bracketed name without regard to letter case and turns backslashes into
// slashes. The name ends at the first ']', and the text must begin with '['; a leading space or an
// unclosed bracket fails.
TEST_F(FileNameMapping, UnmapRestoresTheAbsolutePath) {
  struct Case {
    const wchar_t* mapped;
    LONG status;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"[Data]/img.png", S_OK, L"/srv/data/img.png"},
      {L"[data]/img.png", S_OK, L"/srv/data/img.png"},  // the registry ignores the case of keys
      {L"[installpath]/cfg", S_OK, L"/opt/app/cfg"},
      {L"[InstallPath]", S_OK, L"/opt/app"},
      {L"[Data]\\sub\\f", S_OK, L"/srv/data/sub/f"},
      {L"[Data]x]y", S_OK, L"/srv/datax]y"},  // the first ']' closes the name
      {L"[Install]/cfg", E_FAIL, nullptr},     // a mapping named Install, which there is not
      {L"[InstallPathX]/cfg", E_FAIL, nullptr},
      {L"[Nothing]/x", E_FAIL, nullptr},
      {L"[]/x", E_FAIL, nullptr},
      {L"[Data/img.png", E_FAIL, nullptr},
      {L"Data]/img.png", E_FAIL, nullptr},
      {L" [Data]/x", E_FAIL, nullptr},
      {L"", E_FAIL, nullptr},
  };
  for (const Case& c : cases) {
    IString* path = reinterpret_cast<IString*>(0x1);
    EXPECT_EQ(FILENAMEUnmap(Text(c.mapped), &path), c.status) << c.mapped;
    if (c.expected) {
      EXPECT_EQ(Taken(path), c.expected) << c.mapped;
    } else {
      EXPECT_EQ(path, nullptr) << c.mapped;
    }
  }
  // A null input string fails with E_FAIL and still clears the output.
  IString* path = reinterpret_cast<IString*>(0x1);
  EXPECT_EQ(FILENAMEUnmap(nullptr, &path), E_FAIL);
  EXPECT_EQ(path, nullptr);
}

// A bracketed name other than InstallPath is looked up among the mappings, even when it resembles
// the install key. The mapping's backslash turns into a slash: "C:\inst" gives "C:/inst/cfg".
TEST_F(FileNameMapping, UnmapLooksUpOtherBracketNamesAsMappings) {
  UseSettings("[Workspace]\nInstallPath=/opt/app\n[Mappings]\nInstall=C:\\inst\n");
  IString* path = nullptr;
  EXPECT_EQ(FILENAMEUnmap(Text(L"[Install]/cfg"), &path), S_OK);
  EXPECT_EQ(Taken(path), L"C:/inst/cfg");
}

// Mapping and then unmapping gives back the original text, including letter case after the prefix
// and a trailing slash.
TEST_F(FileNameMapping, MapAndUnmapAreInverse) {
  for (const wchar_t* original : {L"/opt/app/cfg/a.txt", L"/srv/data/img.png", L"/opt/app", L"/srv/data", L"/opt/app/",
                                  L"/opt/app/Cfg/Weld.PRG"}) {
    IString* mapped = nullptr;
    ASSERT_EQ(FILENAMEMap(Text(original), &mapped, 0), S_OK) << original;
    SmartPtrAttach<IString> mappedHolder(mapped);
    IString* back = nullptr;
    ASSERT_EQ(FILENAMEUnmap(mapped, &back), S_OK) << TextOf(mapped);
    EXPECT_EQ(Taken(back), original);
  }
}

// The result is relative only if base and path share at least two folder levels; otherwise it is
// S_FALSE and the path string itself. Example: base "/home/u/app" and path "/home/u/other/x" share
// "/home/u/", so one "..\" for "app" followed by "other/x" gives "..\other/x". With base
// ".../app/deep/er" there are three folders to climb, so three steps.
TEST_F(FileNameMapping, CreateRelativeNeedsTwoCommonFolderLevels) {
  struct Case {
    const wchar_t* base;
    const wchar_t* path;
    LONG status;
    const wchar_t* expected;
    bool samePath;  // the output is the path string itself
  };
  const Case cases[] = {
      {L"/home/u/app", L"/home/u/app/data/f.txt", S_OK, L"data/f.txt", false},
      {L"/home/u/app", L"/home/u/other/x", S_OK, L"..\\other/x", false},
      // Letter case counts: the common part ends where the case differs.
      {L"/HOME/U/APP", L"/home/u/app/data", S_FALSE, L"/home/u/app/data", true},
      {L"/home/u/App", L"/home/u/app/data", S_OK, L"..\\app/data", false},
      {L"/home/u/app/deep/er", L"/home/u/other/x", S_OK, L"..\\..\\..\\other/x", false},
      {L"/home/u/app", L"/home/u/app", S_OK, L"..\\app", false},
      // path shorter than base: the common part ends with path
      {L"/home/u/app/data/x", L"/home/u/app", S_OK, L"..\\..\\..\\app", false},
      {L"\\home\\u\\app", L"\\home\\u\\app\\f", S_OK, L"f", false},
      {L"/opt/app", L"/opt/other/x", S_FALSE, L"/opt/other/x", true},
      {L"/a/b", L"c/d", S_FALSE, L"c/d", true},
      {L"/home/u", L"/home/v/x", S_FALSE, L"/home/v/x", true},
      {L"", L"/x/y", S_OK, L"/x/y", true},
      {L"/x/y", L"", S_OK, L"", true},
  };
  for (const Case& c : cases) {
    IString* path = Text(c.path);
    IString* relative = nullptr;
    EXPECT_EQ(FILENAMECreateRelative(Text(c.base), path, &relative), c.status) << c.base << L" " << c.path;
    // Compared by pointer: for the S_FALSE and empty cases the output must be the very object that
    // was passed in.
    EXPECT_EQ(relative == path, c.samePath) << c.base << L" " << c.path;
    EXPECT_EQ(Taken(relative), c.expected) << c.base << L" " << c.path;
  }
  // A null path gives S_OK with a null output. A null base gives S_OK with the path object itself,
  // which holds a reference that must be released here.
  IString* relative = reinterpret_cast<IString*>(0x1);
  EXPECT_EQ(FILENAMECreateRelative(Text(L"/a/b"), nullptr, &relative), S_OK);
  EXPECT_EQ(relative, nullptr);
  IString* path = Text(L"/a/b/c");
  EXPECT_EQ(FILENAMECreateRelative(nullptr, path, &relative), S_OK);
  EXPECT_EQ(relative, path);
  relative->Release();
}

// Each "..\" at the start climbs one folder of the base, while "../" is kept as text. A relative
// string with no separator, or an absolute or drive path, comes back as the same object with its
// backslashes made into slashes. For example, "a\" becomes "a/" in the string that was passed in.
TEST_F(FileNameMapping, CreateAbsoluteClimbsOneFolderPerParentStep) {
  struct Case {
    const wchar_t* base;
    const wchar_t* relative;
    const wchar_t* expected;
    bool sameString;  // the output is the relative string itself
  };
  const Case cases[] = {
      {L"/home/u/app", L"..\\other/x", L"/home/u/other/x", false},
      {L"/home/u/app", L"data/f.txt", L"/home/u/app/data/f.txt", false},
      {L"/home/u/app", L"sub\\f.txt", L"/home/u/app/sub/f.txt", false},
      {L"/home/u/app", L"../x", L"/home/u/app/../x", false},  // only "..\" is a parent step
      {L"/home/u/app/deep/er", L"..\\..\\..\\other/x", L"/home/u/other/x", false},
      {L"/a/b/c", L"..\\x", L"/a/b/x", false},
      {L"/a/b/c", L"..\\..\\x", L"/a/b/c/x", false},  // the slash at index 2 is not climbed to
      {L"/ab", L"..\\..\\..\\x", L"/ab/x", false},    // more steps than folders
      {L"/home/u/app", L"..\\", L"/home/u/", false},
      {L"/home/u/app", L"ab", L"ab", true},
      {L"/home/u/app", L"a\\", L"a/", true},
      {L"/home/u/app", L"/etc/x", L"/etc/x", true},
      {L"/home/u/app", L"/etc\\x", L"/etc/x", true},
      {L"/home/u/app", L"C:\\dir\\f", L"C:/dir/f", true},
      {L"/home/u/app", L"", L"", true},
      {L"", L"data/f", L"/data/f", false},
  };
  for (const Case& c : cases) {
    IString* relative = Text(c.relative);
    IString* absolute = nullptr;
    EXPECT_EQ(FILENAMECreateAbsolute(Text(c.base), relative, &absolute), S_OK) << c.base << L" " << c.relative;
    EXPECT_EQ(absolute == relative, c.sameString) << c.base << L" " << c.relative;
    EXPECT_EQ(Taken(absolute), c.expected) << c.base << L" " << c.relative;
  }
  // A null relative string gives S_OK with a null output.
  IString* absolute = reinterpret_cast<IString*>(0x1);
  EXPECT_EQ(FILENAMECreateAbsolute(Text(L"/a"), nullptr, &absolute), S_OK);
  EXPECT_EQ(absolute, nullptr);
}

// Making a path relative to "/home/u/app" and then absolute again gives back each original,
// including the base folder itself and a sibling folder.
TEST_F(FileNameMapping, RelativeAndAbsoluteAreInverse) {
  IString* base = Text(L"/home/u/app");
  for (const wchar_t* original : {L"/home/u/app/data/f.txt", L"/home/u/other/x", L"/home/u/app/a/b/c",
                                  L"/home/u/app", L"/home/u/x"}) {
    IString* relative = nullptr;
    ASSERT_EQ(FILENAMECreateRelative(base, Text(original), &relative), S_OK) << original;
    SmartPtrAttach<IString> relativeHolder(relative);
    IString* absolute = nullptr;
    ASSERT_EQ(FILENAMECreateAbsolute(base, relative, &absolute), S_OK) << TextOf(relative);
    EXPECT_EQ(Taken(absolute), original) << TextOf(relative);
  }
}

// The install path comes from the Workspace section of the settings file.
TEST_F(FileNameMapping, InstallAndApplicationPaths) {
  UseSettings("[Workspace]\nInstallPath=/opt/app\nAppPath=/home/u/app\n");
  IString* path = nullptr;
  EXPECT_EQ(FILENAMEGetInstallPath(&path), S_OK);
  EXPECT_EQ(Taken(path), L"/opt/app");

  struct Case {
    const char* workspace;
    const wchar_t* expected;
  };
  // The application path is the folder of the open workspace file when that file has a separator
  // after its first character; otherwise it is the registry's AppPath.
  const Case cases[] = {
      {nullptr, L"/home/u/app"},                // no open file: the registry's AppPath
      {"/home/u/ws/line.seq", L"/home/u/ws"},  // the open file's folder
      {"/line.seq", L"/home/u/app"},            // a slash only at the start does not count
      {"line.seq", L"/home/u/app"},
  };
  for (const Case& c : cases) {
    m_Workspace.Set(c.workspace);
    EXPECT_EQ(FILENAMEGetAppPath(&path), S_OK) << (c.workspace ? c.workspace : "(none)");
    EXPECT_EQ(Taken(path), c.expected) << (c.workspace ? c.workspace : "(none)");
  }

  m_Workspace.Set(nullptr);
  UseSettings("[Workspace]\nInstallPath=/opt/app\n");
  // Without an AppPath the call fails, yet the output is set to an empty string, replacing the
  // sentinel.
  path = reinterpret_cast<IString*>(0x1);
  EXPECT_LT(FILENAMEGetAppPath(&path), 0);
  EXPECT_EQ(Taken(path), L"");  // always a string, empty when nothing was read
}

// An install path longer than the registry buffer comes back cut to REGISTRY_VALUE_CHARS - 1
// characters. The status is only required to be non-negative.
TEST_F(FileNameMapping, LongInstallPathIsCutToTheRegistryBuffer) {
  std::string longPath = "/" + std::string(300, 'p');
  UseSettings("[Workspace]\nInstallPath=" + longPath + "\n");
  IString* path = nullptr;
  EXPECT_GE(FILENAMEGetInstallPath(&path), 0);
  EXPECT_EQ(Taken(path), std::wstring(longPath.begin(), longPath.begin() + REGISTRY_VALUE_CHARS - 1));
}

// The forms with a SHORT switch take their base from the settings: 0 uses the install path and 1
// uses the application path. Example: "..\x" with 1 climbs from "/home/u/app" to "/home/u/x".
TEST_F(FileNameMapping, SwitchFormsUseTheInstallOrApplicationPath) {
  UseSettings("[Workspace]\nInstallPath=/opt/app\nAppPath=/home/u/app\n");
  IString* result = nullptr;
  EXPECT_EQ(FILENAMECreateRelative(Text(L"/opt/app/cfg/a.txt"), &result, 0), S_OK);
  EXPECT_EQ(Taken(result), L"cfg/a.txt");
  EXPECT_EQ(FILENAMECreateRelative(Text(L"/home/u/app/data/f"), &result, 1), S_OK);
  EXPECT_EQ(Taken(result), L"data/f");
  EXPECT_EQ(FILENAMECreateAbsolute(Text(L"cfg/a.txt"), &result, 0), S_OK);
  EXPECT_EQ(Taken(result), L"/opt/app/cfg/a.txt");
  EXPECT_EQ(FILENAMECreateAbsolute(Text(L"..\\x"), &result, 1), S_OK);
  EXPECT_EQ(Taken(result), L"/home/u/x");
}

// Every function answers E_POINTER for a null output, and that includes the switch forms.
TEST_F(FileNameMapping, NullOutputsAreRefused) {
  IString* path = Text(L"/opt/app/x");
  EXPECT_EQ(FILENAMEGetInstallPath(nullptr), E_POINTER);
  EXPECT_EQ(FILENAMEGetAppPath(nullptr), E_POINTER);
  EXPECT_EQ(FILENAMEMap(path, nullptr, 0), E_POINTER);
  EXPECT_EQ(FILENAMEUnmap(Text(L"[Data]/x"), nullptr), E_POINTER);
  EXPECT_EQ(FILENAMECreateRelative(path, path, nullptr), E_POINTER);
  EXPECT_EQ(FILENAMECreateAbsolute(path, path, nullptr), E_POINTER);
  EXPECT_EQ(FILENAMECreateRelative(path, nullptr, 0), E_POINTER);
  EXPECT_EQ(FILENAMECreateAbsolute(path, nullptr, 1), E_POINTER);
  // Map also answers E_POINTER for a null input, and it clears the output.
  IString* mapped = reinterpret_cast<IString*>(0x1);
  EXPECT_EQ(FILENAMEMap(nullptr, &mapped, 0), E_POINTER);
  EXPECT_EQ(mapped, nullptr);
}

TEST_F(FileNameMapping, WithoutRegistryOrWorkspaceEveryLookupFails) {
  IString* path = Text(L"/opt/app/x");
  // The module is handed a collection with neither Registry nor ActiveWorkspace. The test's own
  // reference is dropped at once, and the real collection is handed back at the end of the test.
  CollectionWithout* bare = new CollectionWithout(m_Collection, {L"Registry", L"ActiveWorkspace"});
  InitializeModule(nullptr, bare);
  bare->Release();

  IString* result = reinterpret_cast<IString*>(0x1);
  // Map alone reports the dedicated FILENAME_E_NOREGISTRY status, and the test also fixes its
  // numeric value. The lookups that follow report E_FAIL, and the path getters still give an empty
  // string.
  EXPECT_EQ(FILENAMEMap(path, &result, 0), FILENAME_E_NOREGISTRY);
  EXPECT_EQ(FILENAME_E_NOREGISTRY, static_cast<LONG>(0x80040010u));
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(FILENAMEUnmap(Text(L"[Data]/x"), &result), E_FAIL);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(FILENAMEGetInstallPath(&result), E_FAIL);
  EXPECT_EQ(Taken(result), L"");
  m_Workspace.Set("/home/u/ws/line.seq");
  EXPECT_EQ(FILENAMEGetAppPath(&result), E_FAIL);
  EXPECT_EQ(Taken(result), L"");
  // Relative paths need no registry.
  EXPECT_EQ(FILENAMECreateAbsolute(Text(L"/a/b"), Text(L"c"), &result), S_OK);
  EXPECT_EQ(Taken(result), L"c");

  InitializeModule(nullptr, m_Collection);
}

}  // namespace
