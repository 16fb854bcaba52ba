// The host's settings file over arbitrary bytes, as the "Registry"
// component reads it: its values, its sections as collections, the fixed
// buffer of IRegistryEx, and the file-name mapping that depends on them.
#include <stdlib.h>

#include "Collections.h"
#include "FileNameMapping.h"
#include "FuzzHost.h"
#include "Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Host();
  std::string path = fuzz::WriteInputFile("settings.ini", data, size);
  // The input's path goes into the environment before the component is created. The third argument
  // 1 overwrites whatever path the previous input left there.
  setenv("MOTIONSTEPS_REGISTRY", path.c_str(), 1);
  fuzz::Held<IRegistry> registry{fuzz::Create<IRegistry>(L"Registry", IID_IRegistry)};
  if (!registry) return 0;
  fuzz::Held<IString> workspace{fuzz::NewString(L"Workspace")};
  fuzz::Held<IString> installPath{fuzz::NewString(L"InstallPath")};
  fuzz::Held<IString> value;
  // The result and the status are not checked. The read only has to survive whatever the file
  // holds for this section and key.
  registry->GetValue(workspace.get(), installPath.get(), value.out());
  fuzz::Held<IString> mappings{fuzz::NewString(L"Mappings")};
  fuzz::Held<INamedCollection> section;
  if (registry->GetSection(mappings.get(), section.out()) >= 0 && section) {
    LONG count = 0;
    section->get_Count(&count);
    // The count comes from the file, so the 1000 cap bounds the work one input can cause.
    for (LONG i = 0; i < count && i < 1000; ++i) {
      fuzz::Held<IString> name;
      section->get_ItemName(i, name.out());
      fuzz::Held<IUnknown> item;
      section->get_Item(i, item.out());
      LONG index = -1;
      // The name just read is looked up again, so the name-to-index path also runs. It is skipped
      // when get_ItemName gave no name.
      if (name) section->get_Index(name.get(), &index);
    }
  }
  if (fuzz::Held<IRegistryEx> fixed{fuzz::Query<IRegistryEx>(registry.get(), IID_IRegistryEx)}) {
    // ReadString is passed no length, so this buffer's 178 wide characters are its whole bound.
    // The buffer starts zeroed, so it holds an empty string if nothing is written.
    wchar_t buffer[178] = {0};
    fixed->ReadString(L"Workspace", L"AppPath", buffer);
  }
  // The path is fixed, so only the mappings read from the settings file vary.
  fuzz::Held<IString> file{fuzz::NewString(L"/opt/app/cfg/a.txt")};
  fuzz::Held<IString> mapped;
  if (FILENAMEMap(file.get(), mapped.out(), 0) >= 0 && mapped) {
    fuzz::Held<IString> back;
    // Unmap runs only on a name that Map produced, giving a round trip.
    FILENAMEUnmap(mapped.get(), back.out());
  }
  return 0;
}
