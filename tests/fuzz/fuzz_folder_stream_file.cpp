// The host's folder stream file (a SQLite database) over arbitrary bytes:
// Open either refuses the file or gives folders whose every entry can be
// listed and read as a value, as bytes and as an object.
#include "Collections.h"
#include "FuzzHost.h"
#include "HostStreams.h"
#include "Streams.h"

namespace {

int gVisited = 0;

void Walk(IFolderStream* folder, int depth) {
  if (depth > 40) return;
  fuzz::Held<INamedCollection> entries{fuzz::Query<INamedCollection>(folder, IID_INamedCollection)};
  if (!entries) abort();
  LONG count = 0;
  if (entries->get_Count(&count) < 0) return;
  for (LONG i = 0; i < count && ++gVisited < 5000; ++i) {
    fuzz::Held<IString> name;
    if (entries->get_ItemName(i, name.out()) < 0 || !name) continue;
    LONG index = -1;
    entries->get_Index(name.get(), &index);
    fuzz::Held<IVariant> value{fuzz::Create<IVariant>(L"Variant", IID_IVariant)};
    if (value) folder->ReadValue(name.get(), value.get());
    unsigned char bytes[16];
    folder->ReadBytes(name.get(), bytes, sizeof bytes, 0);
    IUnknown* object = nullptr;
    if (folder->ReadObject(name.get(), &object, 0) >= 0 && object) object->Release();
    fuzz::Held<IUnknown> item;
    if (entries->get_Item(i, item.out()) >= 0 && item) {
      if (fuzz::Held<IFolderStream> sub{fuzz::Query<IFolderStream>(item.get(), IID_IFolderStream)}) {
        Walk(sub.get(), depth + 1);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::WriteInputFile("stream.steps", data, size);
  std::wstring wide(path.begin(), path.end());
  fuzz::Held<IStreamFile> file{fuzz::Create<IStreamFile>(L"FolderStreamFile", IID_IStreamFile)};
  if (!file) return 0;
  if (file->Open(wide.c_str(), STREAMFILE_READ) < 0) {
    fuzz::Held<IString> message;
    file->get_LastError(message.out());
    return 0;
  }
  fuzz::Held<IFolderStream> root{fuzz::Query<IFolderStream>(file.get(), IID_IFolderStream)};
  if (!root) abort();
  gVisited = 0;
  Walk(root.get(), 0);
  return 0;
}
