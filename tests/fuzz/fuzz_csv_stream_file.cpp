// The host's CSV stream file over arbitrary bytes: an existing file opened
// to append to keeps its records, takes a new one and is written again.
#include "FuzzHost.h"
#include "HostStreams.h"
#include "Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::WriteInputFile("stream.csv", data, size);
  std::wstring wide(path.begin(), path.end());
  fuzz::Held<IStreamFile> file{fuzz::Create<IStreamFile>(L"CSVStreamFile", IID_IStreamFile)};
  if (!file) return 0;
  if (file->Open(wide.c_str(), STREAMFILE_READWRITE) < 0) {
    fuzz::Held<IString> message;
    file->get_LastError(message.out());
    return 0;
  }
  fuzz::Held<IDataStream> stream{fuzz::Query<IDataStream>(file.get(), IID_IDataStream)};
  if (!stream) abort();
  // As the CSV writers do: size is twice the number of characters.
  std::wstring record = fuzz::WideFromFuzz(data, size < 32 ? size : 32) + L",1,2.5";
  stream->Write(record.c_str(), static_cast<LONG>(record.size() * 2), 0);
  file->EndRecord();
  if (fuzz::Held<IString> text{fuzz::Query<IString>(file.get(), IID_IString)}) fuzz::TextOf(text.get());
  file->Commit();
  return 0;
}
