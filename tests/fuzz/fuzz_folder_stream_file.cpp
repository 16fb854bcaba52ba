// The host's folder stream file (a SQLite database) over arbitrary bytes:
// Open either refuses the file or gives folders whose every entry can be
// listed and read as a value, as bytes and as an object.
#include "FuzzHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadFolderStreamFile(fuzz::WriteInputFile("stream.steps", data, size));
  return 0;
}
