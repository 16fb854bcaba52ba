// The file behind a host stream: how hosts and tools open a folder, XML or
// CSV stream on a file and write it out. Implemented by the host components
// "FolderStreamFile", "XMLStreamFile" and "CSVStreamFile" (module Streams);
// the motion-step module never calls it. One stream (with the streams
// reached from it) is used by one thread at a time.
#pragma once

#include "InterfaceIds.h"
#include "Unknown.h"

class IString;

// Open modes.
const LONG STREAMFILE_READ = 1;       // read an existing file; writing is refused
const LONG STREAMFILE_WRITE = 2;      // start empty; Commit creates or replaces the file
const LONG STREAMFILE_READWRITE = 3;  // start from the file when it exists (a CSV file:
                                      // new records are appended), else empty

class IStreamFile : public IUnknown {
 public:
  // Slot 3. Opens the file at path (UTF-8 on disk) in one of the modes
  // above. The stream then stands at the file's top. A file that cannot be
  // read, is damaged or is of another kind gives a negative status and a
  // message (get_LastError); the stream and the file are left as they were.
  virtual LONG Open(const wchar_t* path, LONG mode) = 0;
  // Slot 4. Writes the whole document to the file opened for writing, all or
  // nothing: a temporary file beside it is renamed over the original, so a
  // crash leaves either the previous file or the new one. The document stays
  // open for further writing and committing. Negative (with a message) when
  // nothing was opened for writing or the file cannot be written.
  virtual LONG Commit() = 0;
  // Slot 5. Ends the current record of a CSV stream (a line end); S_FALSE
  // and nothing done on the other streams.
  virtual LONG EndRecord() = 0;
  // Slot 6. The message of the last failure of Open, Commit or of a refused
  // operation (a new string, one reference); empty when there was none.
  virtual LONG get_LastError(IString** message) = 0;
};

// Derived from the name like every identifier, but kept out of the shared
// list: it belongs to the host and its tools, not to the motion-step module.
inline const IID IID_IStreamFile = __IIDOfc("IStreamFile");
