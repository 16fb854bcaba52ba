/*
 * Loads the real host once per process and gives the fuzz targets helpers around it. ProcessFile
 * names per-process files, which LoadedHost uses to write a settings file and point the
 * environment at it and at an event log before loading the collection and handing it to the
 * module. NewString and ReadFolderStreamFile create host objects through Create, which calls Host,
 * so the first such call triggers the load. WalkFolder recurses through a folder stream, with one
 * visit counter shared by every level.
 */
#include "FuzzHost.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "Collections.h"
#include "HostLoader.h"
#include "HostStreams.h"
#include "ModuleEntry.h"
#include "Streams.h"

namespace fuzz {

namespace {

// The process id keeps parallel fuzzing processes apart; with TMPDIR unset or empty, pid 412 and
// "events.log" give /tmp/motionsteps-fuzz-412-events.log.
std::string ProcessFile(const char* name) {
  const char* folder = getenv("TMPDIR");
  std::string path = folder && *folder ? folder : "/tmp";
  path += "/motionsteps-fuzz-" + std::to_string(getpid()) + "-" + name;
  return path;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened stops the whole process, so
// no target runs against a missing file.
void WriteText(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    abort();
  }
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

struct LoadedHost {
  IComponentCollection* collection = nullptr;
  std::string registry, events;

  // The environment is set before CreateHostComponentCollection so it is in place when the host
  // loads. The stderr and workspace variables are cleared so settings from the outer shell cannot
  // change what the host sees.
  LoadedHost() {
    registry = ProcessFile("registry.ini");
    events = ProcessFile("events.log");
    WriteText(registry,
              "[Workspace]\nInstallPath=/opt/app\nAppPath=/home/u/app\n"
              "[Mappings]\nData=/srv/data\nShare=//server/share\n");
    setenv("MOTIONSTEPS_REGISTRY", registry.c_str(), 1);
    setenv("MOTIONSTEPS_EVENT_LOG", events.c_str(), 1);
    unsetenv("MOTIONSTEPS_EVENT_LOG_STDERR");
    unsetenv("MOTIONSTEPS_WORKSPACE");
    std::string error;
    collection = CreateHostComponentCollection(&error);
    if (!collection) {
      fprintf(stderr, "cannot load the host (run from the build directory): %s\n", error.c_str());
      abort();
    }
    InitializeModule(nullptr, collection);
  }
};

// Every entry of folder and of its sub-folders, each read every way.
void WalkFolder(IFolderStream* folder, int depth, int* visited) {
  // Caps recursion on input whose folders nest very deeply.
  if (depth > 40) return;
  Held<INamedCollection> entries{Query<INamedCollection>(folder, IID_INamedCollection)};
  if (!entries) abort();
  LONG count = 0;
  if (entries->get_Count(&count) < 0) return;
  // The counter is shared through the pointer and incremented before each entry, so the whole walk
  // handles at most 4999 entries across all levels, not per folder.
  for (LONG i = 0; i < count && ++*visited < 5000; ++i) {
    Held<IString> name;
    if (entries->get_ItemName(i, name.out()) < 0 || !name) continue;
    LONG index = -1;
    // The index is not used; the call only exercises lookup by name.
    entries->get_Index(name.get(), &index);
    Held<IVariant> value{Create<IVariant>(L"Variant", IID_IVariant)};
    if (value) folder->ReadValue(name.get(), value.get());
    unsigned char bytes[16];
    // The buffer size is passed so the read is bounded to 16 bytes.
    folder->ReadBytes(name.get(), bytes, sizeof bytes, 0);
    IUnknown* object = nullptr;
    // ReadObject returns a raw reference, released at once.
    if (folder->ReadObject(name.get(), &object, 0) >= 0 && object) object->Release();
    Held<IUnknown> item;
    if (entries->get_Item(i, item.out()) >= 0 && item) {
      if (Held<IFolderStream> sub{Query<IFolderStream>(item.get(), IID_IFolderStream)}) {
        WalkFolder(sub.get(), depth + 1, visited);
      }
    }
  }
}

}  // namespace

// The first call does all the loading; later calls return the same collection.
IComponentCollection* Host() {
  // Kept for the life of the process, as a host keeps its collection.
  static LoadedHost* host = new LoadedHost();
  return host->collection;
}

IString* NewString(const std::wstring& text) {
  IString* string = Create<IString>(L"CreatableString", IID_IString);
  // The length is a count of wchar_t, so no terminator is relied on.
  if (string) string->SetText({static_cast<LONG>(text.size()), text.c_str()});
  return string;
}

std::wstring TextOf(IString* text) {
  const wchar_t* characters = nullptr;
  LONG length = 0;
  // Null, failure, a null buffer or a non-positive length all give empty text.
  if (!text || text->GetText(&characters, &length) < 0 || !characters || length <= 0) return std::wstring();
  return std::wstring(characters, characters + length);
}

std::string WriteInputFile(const char* name, const uint8_t* data, size_t size) {
  std::string path = ProcessFile(name);
  WriteText(path, std::string(reinterpret_cast<const char*>(data), size));
  return path;
}

bool ReadFolderStreamFile(const std::string& path) {
  // Each byte of the path becomes one wide character.
  std::wstring wide(path.begin(), path.end());
  Held<IStreamFile> file{Create<IStreamFile>(L"FolderStreamFile", IID_IStreamFile)};
  if (!file) return false;
  if (file->Open(wide.c_str(), STREAMFILE_READ) < 0) {
    Held<IString> message;
    file->get_LastError(message.out());
    if (getenv("FUZZ_VERBOSE")) fprintf(stderr, "refused: %ls\n", TextOf(message.get()).c_str());
    return false;
  }
  Held<IFolderStream> root{Query<IFolderStream>(file.get(), IID_IFolderStream)};
  // A file that opened without a folder interface aborts, so the fuzzer reports it as a crash.
  if (!root) abort();
  int visited = 0;
  WalkFolder(root.get(), 0, &visited);
  return true;
}

std::wstring WideFromFuzz(const uint8_t* data, size_t size) {
  std::wstring text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    // A byte from 0xF8 up starts a 4-byte value only when four bytes follow it. F8 41 00 00 00
    // gives one character 0x41, while a lone F8 at the end stays the character 0xF8.
    if (data[i] < 0xF8 || i + 4 >= size) {
      text.push_back(static_cast<wchar_t>(data[i]));
      continue;
    }
    uint32_t value = 0;
    // Little-endian: the first following byte is the low byte.
    for (int k = 1; k <= 4; ++k) value |= static_cast<uint32_t>(data[i + k]) << (8 * (k - 1));
    text.push_back(static_cast<wchar_t>(value));
    // Together with the loop's ++i, this skips the marker and its four bytes.
    i += 4;
  }
  return text;
}

}  // namespace fuzz
