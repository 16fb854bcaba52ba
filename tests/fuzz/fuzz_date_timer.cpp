// The date timer loaded from arbitrary XML text (the first element of each
// name anywhere in it) and from arbitrary folder bytes, then advanced by a
// fuzzed number of seconds and saved again.
#include <string.h>

#include "DateTimer.h"
#include "FuzzHost.h"
#include "Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  uint64_t bits = input.Word();
  bits |= static_cast<uint64_t>(input.Word()) << 32;
  double seconds;
  memcpy(&seconds, &bits, sizeof seconds);
  std::string fields = input.Bytes(14);
  std::wstring text = fuzz::WideFromFuzz(input.Data(), input.Size());
  fuzz::Host();

  CDateTimer timer;
  fuzz::Held<IXMLStream> xml{fuzz::Create<IXMLStream>(L"XMLStreamFile", IID_IXMLStream)};
  if (fuzz::Held<IString> textOf{fuzz::Query<IString>(xml.get(), IID_IString)}) {
    textOf->SetText({static_cast<LONG>(text.size()), text.c_str()});
    timer.Load(xml.get(), 0);
  }
  timer.AddElapsedTime(seconds);
  fuzz::Held<IXMLStream> saved{fuzz::Create<IXMLStream>(L"XMLStreamFile", IID_IXMLStream)};
  if (saved) timer.Save(saved.get(), 0);

  // Folder entries of the sizes Save writes, with fuzzed bytes.
  fuzz::Held<IFolderStream> folder{fuzz::Create<IFolderStream>(L"FolderStreamFile", IID_IFolderStream)};
  if (!folder) return 0;
  const wchar_t* const names[] = {L"Day", L"Month", L"Year", L"Hour", L"Minute", L"Second"};
  size_t offset = 0;
  for (int i = 0; i < 6; ++i) {
    size_t width = i < 5 ? 2 : 4;
    if (offset + width > fields.size()) break;
    fuzz::Held<IString> name{fuzz::NewString(names[i])};
    folder->WriteBytes(name.get(), fields.data() + offset, static_cast<LONG>(width), 0);
    offset += width;
  }
  CDateTimer fromFolder;
  fromFolder.Load(folder.get(), 0);
  fromFolder.AddElapsedTime(seconds);
  fuzz::Held<IFolderStream> back{fuzz::Create<IFolderStream>(L"FolderStreamFile", IID_IFolderStream)};
  if (back) fromFolder.Save(back.get(), 0);
  return 0;
}
