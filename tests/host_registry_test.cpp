// The host's "Registry" and "ActiveWorkspace" components, created through
// the real global component collection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Framework.h"
#include "HostFixture.h"
#include "ScopedEnvironment.h"
#include "SmartPtr.h"
#include "TextOf.h"

namespace {

// Names the settings file that each new Registry reads. Every test sets it through
// ScopedEnvironmentVariable, and DefaultFileIsInTheWorkingDirectory unsets it to make the registry
// fall back to motionsteps-registry.ini in the working directory.
const char kRegistryVariable[] = "MOTIONSTEPS_REGISTRY";
// Read by ActiveWorkspace for get_Path. A set value comes back as wide text with S_OK; unset or
// empty gives S_FALSE and empty text.
const char kWorkspaceVariable[] = "MOTIONSTEPS_WORKSPACE";

// A settings file as a user writes it: comments of both kinds, blanks
// around names and values, CR LF line ends, a byte-order mark, letters
// outside ASCII, a section given twice and a key given twice.
const char kSettings[] =
    "\xEF\xBB\xBF# motion steps settings\r\n"
    "Orphan=before any section\r\n"
    "[Workspace]\r\n"
    "  InstallPath = /opt/app  \r\n"
    "; the application folder\r\n"
    "AppPath=/home/u/app\r\n"
    "\r\n"
    "[Mappings]\n"
    "Data=/srv/data\n"
    "Caf\xC3\xA9=/srv/caf\xC3\xA9\n"
    "Images=/srv/img\n"
    "no equals sign here\n"
    "=/no/key\n"
    "Data=/srv/data2\n"
    "[ workspace ]\n"
    "Extra=a=b;c#d\n"
    "[Odd]\n"
    "Bad=\xFF/x\xC3\n"
    "[Broken\n"
    "Lost=never seen\n";

// Every component comes from the fixture's m_Collection. Host strings made by Text stay in
// m_Strings until TearDown, so call sites can pass them straight into registry calls without
// releasing them.
class HostRegistry : public HostFixture {
 protected:
  // EXPECT_GE against 0 accepts any non-negative status as success. On failure the result stays
  // null, which each caller checks with ASSERT_NE; on success the caller owns the returned
  // reference.
  IRegistry* NewRegistry() {
    IRegistry* registry = nullptr;
    EXPECT_GE(m_Collection->CreateComponent(RefOf(L"Registry"), &IID_IRegistry, reinterpret_cast<void**>(&registry)),
              0);
    return registry;
  }
  // The same Registry component, asked for through its IRegistryEx face.
  IRegistryEx* NewRegistryEx() {
    IRegistryEx* registry = nullptr;
    EXPECT_GE(
        m_Collection->CreateComponent(RefOf(L"Registry"), &IID_IRegistryEx, reinterpret_cast<void**>(&registry)), 0);
    return registry;
  }
  // The workspace component asked for by its IFileArchive face; the result has the same ownership
  // and null rules as the two registry helpers above.
  IFileArchive* NewWorkspace() {
    IFileArchive* workspace = nullptr;
    EXPECT_GE(m_Collection->CreateComponent(RefOf(L"ActiveWorkspace"), &IID_IFileArchive,
                                            reinterpret_cast<void**>(&workspace)),
              0);
    return workspace;
  }

  // A host string, released by the fixture.
  IString* Text(const wchar_t* text) {
    IString* string = nullptr;
    m_Collection->CreateComponent(RefOf(L"CreatableString"), &IID_IString, reinterpret_cast<void**>(&string));
    // A failed creation returns null after recording a failure, so the registry call that receives
    // it sees a null argument.
    if (!string) {
      ADD_FAILURE() << "no host string";
      return nullptr;
    }
    string->SetText(RefOf(text));
    // The fixture keeps this reference, so callers must not release the returned string.
    m_Strings.emplace_back(string);
    return string;
  }

  // GetValue as text; "<absent>" for a failing status.
  std::wstring ValueOf(IRegistry* registry, const wchar_t* section, const wchar_t* key) {
    IString* value = nullptr;
    LONG status = registry->GetValue(Text(section), Text(key), &value);
    // Any negative status counts as absence. The out pointer must then still be null, and that is
    // checked before the sentinel is returned.
    if (status < 0) {
      EXPECT_EQ(value, nullptr);
      return L"<absent>";
    }
    return TakeText(value);
  }

  // The section's (key, value) pairs in collection order; empty and a
  // failure when the section is absent.
  std::vector<std::pair<std::wstring, std::wstring>> SectionOf(IRegistry* registry, const wchar_t* section,
                                                               LONG* status) {
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    INamedCollection* values = nullptr;
    *status = registry->GetSection(Text(section), &values);
    // An absent section must fail without handing out a collection; status is still written for
    // the caller to check.
    if (*status < 0) {
      EXPECT_EQ(values, nullptr);
      return entries;
    }
    // Releases the section collection on every return path below.
    SmartPtrAttach<INamedCollection> holder(values);
    // Starts at -1, so if get_Count fails the loop body never runs.
    LONG count = -1;
    EXPECT_EQ(values->get_Count(&count), S_OK);
    for (LONG i = 0; i < count; ++i) {
      IUnknown* item = nullptr;
      IString* name = nullptr;
      EXPECT_EQ(values->get_Item(i, &item), S_OK);
      EXPECT_EQ(values->get_ItemName(i, &name), S_OK);
      SmartPtrIID<IString, &IID_IString> value(item);
      // Gives back the reference that get_Item returned once value has been built from it.
      if (item) item->Release();
      entries.emplace_back(TakeText(name), TextOf(value));
    }
    return entries;
  }

  // The strings are released before the base class tears down the collection they came from.
  void TearDown() override {
    for (IString* string : m_Strings) string->Release();
    m_Strings.clear();
    HostFixture::TearDown();
  }

  std::vector<IString*> m_Strings;
};

TEST_F(HostRegistry, ValuesComeFromTheSettingsFileIgnoringAsciiCase) {
  TemporaryFile settings(kSettings);
  ScopedEnvironmentVariable file(kRegistryVariable, settings.Path().c_str());
  SmartPtrAttach<IRegistry> registry(NewRegistry());
  ASSERT_NE(registry.Get(), nullptr);

  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    std::wstring expected;
  };
  // Traces through kSettings: "[ workspace ]" is trimmed and case-folded into [Workspace], so
  // Extra is found there. Data is given twice under Mappings, and the later /srv/data2 wins.
  // Orphan precedes every header and belongs to no section. "[Broken" lacks its closing bracket,
  // so Lost lands in no section, not even the previous one.
  const Case cases[] = {
      {L"Workspace", L"InstallPath", L"/opt/app"},  // blanks around key and value dropped
      {L"WORKSPACE", L"installpath", L"/opt/app"},
      {L"Workspace", L"AppPath", L"/home/u/app"},
      {L"workspace", L"Extra", L"a=b;c#d"},  // the section given twice is one; no inline comments
      {L"Mappings", L"Data", L"/srv/data2"},  // a key given twice keeps its last value
      {L"Mappings", L"caf\u00e9", L"/srv/caf\u00e9"},
      {L"Mappings", L"CAF\u00c9", L"<absent>"},  // only ASCII letters fold
      {L"Mappings", L"Images ", L"<absent>"},
      {L"Mappings", L"", L"<absent>"},
      {L"Workspace", L"Orphan", L"<absent>"},
      {L"Odd", L"Bad", L"\uFFFD/x\uFFFD"},  // bytes that are no UTF-8 are replaced
      {L"Broken", L"Lost", L"<absent>"},
      {L"Workspace", L"Lost", L"<absent>"},  // entries after a malformed section line go nowhere
      {L"Nowhere", L"Data", L"<absent>"},
  };
  // The streamed section and key name whichever case fails.
  for (const Case& c : cases) {
    EXPECT_EQ(ValueOf(registry, c.section, c.key), c.expected) << c.section << L"/" << c.key;
  }
}

TEST_F(HostRegistry, SectionListsKeysAndValuesInFileOrder) {
  TemporaryFile settings(kSettings);
  ScopedEnvironmentVariable file(kRegistryVariable, settings.Path().c_str());
  SmartPtrAttach<IRegistry> registry(NewRegistry());
  ASSERT_NE(registry.Get(), nullptr);

  LONG status = 0;
  // The lower-case name finds [Mappings], since section names fold ASCII case.
  auto mappings = SectionOf(registry, L"mappings", &status);
  EXPECT_EQ(status, S_OK);
  // Data keeps the slot of its first appearance but carries its last value. The line without '='
  // and the line with an empty key add nothing, which leaves three entries.
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"Data", L"/srv/data2"}, {L"Caf\u00e9", L"/srv/caf\u00e9"}, {L"Images", L"/srv/img"}};
  EXPECT_EQ(mappings, expected);

  auto workspace = SectionOf(registry, L"Workspace", &status);
  EXPECT_EQ(status, S_OK);
  // InstallPath and AppPath come first; Extra, from the repeated header, is appended after them at
  // index 2.
  ASSERT_EQ(workspace.size(), 3u);
  EXPECT_EQ(workspace[2].first, L"Extra");

  SectionOf(registry, L"Nowhere", &status);
  EXPECT_LT(status, 0);
}

TEST_F(HostRegistry, SectionCollectionFindsKeysAndRefusesBadIndexes) {
  TemporaryFile settings(kSettings);
  ScopedEnvironmentVariable file(kRegistryVariable, settings.Path().c_str());
  SmartPtrAttach<IRegistry> registry(NewRegistry());
  ASSERT_NE(registry.Get(), nullptr);
  INamedCollection* values = nullptr;
  ASSERT_EQ(registry->GetSection(Text(L"Mappings"), &values), S_OK);
  SmartPtrAttach<INamedCollection> holder(values);

  // Starts at an impossible value, so a stale index cannot pass.
  LONG index = -7;
  EXPECT_EQ(values->get_Index(Text(L"IMAGES"), &index), S_OK);
  // Counting Data at 0 and Café at 1, the case-folded IMAGES is the third entry, at index 2.
  EXPECT_EQ(index, 2);
  EXPECT_LT(values->get_Index(Text(L"Unknown"), &index), 0);
  EXPECT_LT(values->get_Index(nullptr, &index), 0);

  // This non-null sentinel shows that a failing get_Item writes null.
  IUnknown* item = reinterpret_cast<IUnknown*>(0x1);
  // Index 3 is one past the last of the three entries.
  EXPECT_LT(values->get_Item(3, &item), 0);
  EXPECT_EQ(item, nullptr);
  EXPECT_LT(values->get_Item(-1, &item), 0);
  IString* name = reinterpret_cast<IString*>(0x1);
  EXPECT_LT(values->get_ItemName(3, &name), 0);
  EXPECT_EQ(name, nullptr);

  // Reached as a plain collection too.
  ISimpleCollection* simple = nullptr;
  // The same collection reached by QueryInterface reports the same three entries.
  ASSERT_EQ(values->QueryInterface(IID_ISimpleCollection, reinterpret_cast<void**>(&simple)), S_OK);
  LONG count = 0;
  EXPECT_EQ(simple->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  simple->Release();
}

TEST_F(HostRegistry, EmptySectionIsAnEmptyCollection) {
  // A section holding only a comment still exists. It gives S_OK and zero entries, unlike an
  // absent section, which fails.
  TemporaryFile settings("[Mappings]\n# nothing mapped yet\n");
  ScopedEnvironmentVariable file(kRegistryVariable, settings.Path().c_str());
  SmartPtrAttach<IRegistry> registry(NewRegistry());
  ASSERT_NE(registry.Get(), nullptr);
  LONG status = -1;
  EXPECT_TRUE(SectionOf(registry, L"Mappings", &status).empty());
  EXPECT_EQ(status, S_OK);
}

TEST_F(HostRegistry, MissingFileIsAnEmptyRegistry) {
  // Used only for its folder; the file named below is never created there.
  TemporaryFile folder("");
  std::string missing = folder.Folder() + "/does-not-exist.ini";
  ScopedEnvironmentVariable file(kRegistryVariable, missing.c_str());
  SmartPtrAttach<IRegistry> registry(NewRegistry());
  SmartPtrAttach<IRegistryEx> registryEx(NewRegistryEx());
  ASSERT_TRUE(registry.Get() && registryEx.Get());

  EXPECT_EQ(ValueOf(registry, L"Workspace", L"InstallPath"), L"<absent>");
  LONG status = 0;
  SectionOf(registry, L"Mappings", &status);
  EXPECT_LT(status, 0);
  // Starts with a non-null character, to show that a failing ReadString empties the buffer.
  wchar_t buffer[REGISTRY_VALUE_CHARS] = {L'x'};
  EXPECT_LT(registryEx->ReadString(L"Workspace", L"InstallPath", buffer), 0);
  EXPECT_EQ(buffer[0], L'\0');
}

TEST_F(HostRegistry, EachNewInstanceReadsTheFileAgain) {
  TemporaryFile settings("[Workspace]\nInstallPath=/first\n");
  ScopedEnvironmentVariable file(kRegistryVariable, settings.Path().c_str());
  // The first registry is created before the rewrite. Its value below shows that it holds what it
  // read at creation.
  SmartPtrAttach<IRegistry> before(NewRegistry());
  ASSERT_NE(before.Get(), nullptr);
  settings.Write("[Workspace]\nInstallPath=/second\n");
  SmartPtrAttach<IRegistry> after(NewRegistry());
  ASSERT_NE(after.Get(), nullptr);
  EXPECT_EQ(ValueOf(before, L"Workspace", L"InstallPath"), L"/first");
  EXPECT_EQ(ValueOf(after, L"Workspace", L"InstallPath"), L"/second");
}

TEST_F(HostRegistry, DefaultFileIsInTheWorkingDirectory) {
  TemporaryFile settings("[Workspace]\nInstallPath=/from/default\n", "motionsteps-registry.ini");
  // Passing nullptr unsets the variable, forcing the default file name.
  ScopedEnvironmentVariable file(kRegistryVariable, nullptr);
  // Strings come from Quorvel, which is opened relative to the working
  // directory: open it before leaving.
  Text(L"warm-up");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // Moves into the folder holding the default-named file only for the creation below.
  ASSERT_EQ(chdir(settings.Folder().c_str()), 0);
  IRegistry* registry = NewRegistry();
  // Restored before any assertion on registry, so a failure cannot leave the process in the
  // temporary folder.
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(ValueOf(registry, L"Workspace", L"InstallPath"), L"/from/default");
  registry->Release();
}

TEST_F(HostRegistry, ReadStringFillsAtMostTheFixedBuffer) {
  std::string longValue(200, 'a');
  // Letters that cycle make a cut at the wrong offset show up in the comparison.
  for (size_t i = 0; i < longValue.size(); ++i) longValue[i] = static_cast<char>('a' + i % 26);
  // REGISTRY_VALUE_CHARS - 1 characters plus the terminator fill the buffer exactly, and that
  // still returns S_OK.
  std::string exact(REGISTRY_VALUE_CHARS - 1, 'e');
  TemporaryFile settings("[Workspace]\nInstallPath=/opt/app\nLong=" + longValue + "\nExact=" + exact + "\n");
  ScopedEnvironmentVariable file(kRegistryVariable, settings.Path().c_str());
  SmartPtrAttach<IRegistryEx> registry(NewRegistryEx());
  ASSERT_NE(registry.Get(), nullptr);

  // The buffer is followed by guard characters that must stay untouched.
  const wchar_t kGuard = L'#';
  // The last eight characters are guards that ReadString must never reach.
  wchar_t area[REGISTRY_VALUE_CHARS + 8];
  // Zeroes the buffer proper and puts guard characters after it.
  auto reset = [&] {
    for (wchar_t& c : area) c = kGuard;
    for (LONG i = 0; i < REGISTRY_VALUE_CHARS; ++i) area[i] = L'\0';
  };
  auto guardsIntact = [&] {
    for (size_t i = REGISTRY_VALUE_CHARS; i < sizeof area / sizeof area[0]; ++i)
      if (area[i] != kGuard) return false;
    return true;
  };

  reset();
  EXPECT_EQ(registry->ReadString(L"workspace", L"INSTALLPATH", area), S_OK);
  EXPECT_EQ(std::wstring(area), L"/opt/app");

  reset();
  EXPECT_EQ(registry->ReadString(L"Workspace", L"Exact", area), S_OK);
  EXPECT_EQ(std::wstring(area), std::wstring(exact.begin(), exact.end()));
  EXPECT_TRUE(guardsIntact());

  reset();
  // The 200-character value is cut to REGISTRY_VALUE_CHARS - 1 characters plus a terminator, and
  // the cut is reported as S_FALSE.
  EXPECT_EQ(registry->ReadString(L"Workspace", L"Long", area), S_FALSE);  // cut, still a success
  EXPECT_EQ(std::wstring(area), std::wstring(longValue.begin(), longValue.begin() + REGISTRY_VALUE_CHARS - 1));
  EXPECT_EQ(area[REGISTRY_VALUE_CHARS - 1], L'\0');
  EXPECT_TRUE(guardsIntact());

  // A missing key fails. A null buffer or a null section name gives E_POINTER.
  EXPECT_LT(registry->ReadString(L"Workspace", L"Missing", area), 0);
  EXPECT_EQ(registry->ReadString(L"Workspace", L"InstallPath", nullptr), E_POINTER);
  EXPECT_EQ(registry->ReadString(nullptr, L"InstallPath", area), E_POINTER);
}

TEST_F(HostRegistry, NullArgumentsFailWithoutCrashing) {
  TemporaryFile settings(kSettings);
  ScopedEnvironmentVariable file(kRegistryVariable, settings.Path().c_str());
  SmartPtrAttach<IRegistry> registry(NewRegistry());
  ASSERT_NE(registry.Get(), nullptr);
  // The sentinel shows that E_POINTER also nulls the out parameter.
  IString* value = reinterpret_cast<IString*>(0x1);
  EXPECT_EQ(registry->GetValue(nullptr, Text(L"InstallPath"), &value), E_POINTER);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(registry->GetValue(Text(L"Workspace"), nullptr, &value), E_POINTER);
  EXPECT_EQ(registry->GetValue(Text(L"Workspace"), Text(L"InstallPath"), nullptr), E_POINTER);
  INamedCollection* values = reinterpret_cast<INamedCollection*>(0x1);
  EXPECT_EQ(registry->GetSection(nullptr, &values), E_POINTER);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(registry->GetSection(Text(L"Mappings"), nullptr), E_POINTER);
}

TEST_F(HostRegistry, OperationsSitInTheirSlots) {
  TemporaryFile settings(kSettings);
  ScopedEnvironmentVariable file(kRegistryVariable, settings.Path().c_str());
  SmartPtrAttach<IRegistry> registry(NewRegistry());
  ASSERT_NE(registry.Get(), nullptr);

  typedef LONG (*GetValueSlot)(IRegistry*, IString*, IString*, IString**);
  typedef LONG (*GetSectionSlot)(IRegistry*, IString*, INamedCollection**);
  // The object's first pointer-sized word is its function table. The calls below go through raw
  // slots with the object as the first argument, so they check the layout rather than the
  // declarations.
  void** table = *reinterpret_cast<void***>(registry.Get());
  IString* value = nullptr;
  // Slot 5 must hold GetValue, and slot 10 below must hold GetSection.
  EXPECT_EQ(reinterpret_cast<GetValueSlot>(table[5])(registry, Text(L"Workspace"), Text(L"AppPath"), &value), S_OK);
  EXPECT_EQ(TakeText(value), L"/home/u/app");
  INamedCollection* values = nullptr;
  EXPECT_EQ(reinterpret_cast<GetSectionSlot>(table[10])(registry, Text(L"Mappings"), &values), S_OK);
  ASSERT_NE(values, nullptr);
  values->Release();

  IRegistryEx* registryEx = nullptr;
  ASSERT_EQ(registry->QueryInterface(IID_IRegistryEx, reinterpret_cast<void**>(&registryEx)), S_OK);
  typedef LONG (*ReadStringSlot)(IRegistryEx*, const wchar_t*, const wchar_t*, wchar_t*);
  void** tableEx = *reinterpret_cast<void***>(registryEx);
  wchar_t buffer[REGISTRY_VALUE_CHARS] = {};
  // Slot 5 of the IRegistryEx table must hold ReadString.
  EXPECT_EQ(reinterpret_cast<ReadStringSlot>(tableEx[5])(registryEx, L"Mappings", L"Images", buffer), S_OK);
  EXPECT_EQ(std::wstring(buffer), L"/srv/img");
  // Both faces belong to one object.
  EXPECT_TRUE(IsSameObject(registry.Get(), registryEx));
  registryEx->Release();
}

TEST_F(HostRegistry, WorkspacePathComesFromTheEnvironment) {
  {
    // The value is UTF-8 bytes, and get_Path must return them decoded into the wide text checked
    // below.
    ScopedEnvironmentVariable workspace(kWorkspaceVariable, "/home/u/app/line\xC3\xA9.seq");
    SmartPtrAttach<IFileArchive> archive(NewWorkspace());
    ASSERT_NE(archive.Get(), nullptr);
    IString* path = nullptr;
    EXPECT_EQ(archive->get_Path(&path), S_OK);
    EXPECT_EQ(TakeText(path), L"/home/u/app/line\u00e9.seq");
    // Flush succeeds, while Reserved4 reports E_NOTIMPL.
    EXPECT_EQ(archive->Flush(), S_OK);
    EXPECT_EQ(archive->Reserved4(), E_NOTIMPL);
    EXPECT_EQ(archive->get_Path(nullptr), E_POINTER);
  }
  // Unset and empty are treated alike: S_FALSE, with a string that is still returned, holding
  // empty text.
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnvironmentVariable workspace(kWorkspaceVariable, unset);
    SmartPtrAttach<IFileArchive> archive(NewWorkspace());
    ASSERT_NE(archive.Get(), nullptr);
    IString* path = nullptr;
    EXPECT_EQ(archive->get_Path(&path), S_FALSE);
    EXPECT_EQ(TakeText(path), L"");
  }
}

}  // namespace
