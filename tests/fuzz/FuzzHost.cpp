#include "FuzzHost.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "HostLoader.h"
#include "ModuleEntry.h"

namespace fuzz {

namespace {

std::string ProcessFile(const char* name) {
  const char* folder = getenv("TMPDIR");
  std::string path = folder && *folder ? folder : "/tmp";
  path += "/motionsteps-fuzz-" + std::to_string(getpid()) + "-" + name;
  return path;
}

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

}  // namespace

IComponentCollection* Host() {
  // Kept for the life of the process, as a host keeps its collection.
  static LoadedHost* host = new LoadedHost();
  return host->collection;
}

IString* NewString(const std::wstring& text) {
  IString* string = Create<IString>(L"CreatableString", IID_IString);
  if (string) string->SetText({static_cast<LONG>(text.size()), text.c_str()});
  return string;
}

std::wstring TextOf(IString* text) {
  const wchar_t* characters = nullptr;
  LONG length = 0;
  if (!text || text->GetText(&characters, &length) < 0 || !characters || length <= 0) return std::wstring();
  return std::wstring(characters, characters + length);
}

std::string WriteInputFile(const char* name, const uint8_t* data, size_t size) {
  std::string path = ProcessFile(name);
  WriteText(path, std::string(reinterpret_cast<const char*>(data), size));
  return path;
}

std::wstring WideFromFuzz(const uint8_t* data, size_t size) {
  std::wstring text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < 0xF8 || i + 4 >= size) {
      text.push_back(static_cast<wchar_t>(data[i]));
      continue;
    }
    uint32_t value = 0;
    for (int k = 1; k <= 4; ++k) value |= static_cast<uint32_t>(data[i + k]) << (8 * (k - 1));
    text.push_back(static_cast<wchar_t>(value));
    i += 4;
  }
  return text;
}

}  // namespace fuzz
