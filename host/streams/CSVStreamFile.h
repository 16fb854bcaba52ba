// CCSVStreamFile: the "CSVStreamFile" component, a stream of comma-separated
// records written to a UTF-8 text file.
//
// Write(data, size, 0) appends wide text. As everywhere in the framework's
// CSV writing, size is twice the number of characters (whatever the width
// of wchar_t), so size / 2 characters are taken from data; the text also
// ends at a NUL character, so a caller that passes the size in bytes of
// 32-bit characters of a terminated text still gets its text and nothing
// read beyond the terminator. Nothing is quoted or escaped: the writer
// decides the fields. EndRecord (IStreamFile) ends the record with a line
// feed; Commit ends an unfinished record before writing.
//
// Open: STREAMFILE_WRITE starts an empty file, STREAMFILE_READWRITE keeps
// the records of an existing file and appends after them (a missing final
// line end is added first), STREAMFILE_READ is refused: CSV is an export.
// Commit writes everything (the kept records and the new ones) at once.
// Without Open the records stay in memory. IString::GetText gives the text
// written so far. One thread at a time.
#pragma once

#include <mutex>
#include <string>

#include "CObject.h"
#include "HostStreams.h"
#include "StreamFileSupport.h"
#include "Streams.h"
#include "StringsAndVariants.h"

class CCSVStreamFile final : public CObject<CCSVStreamFile>,
                             public ICSVStream,
                             public IString,
                             public IStreamFile {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CCSVStreamFile>* InterfaceMap();

  // IDataStream
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void* data, LONG size, LONG reserved) override;

  // IString: the text written so far; read only.
  LONG GetText(const wchar_t** text, LONG* length) override;
  LONG SetText(tagREFString) override { return E_NOTIMPL; }
  LONG Append(tagREFString) override { return E_NOTIMPL; }

  // IStreamFile
  LONG Open(const wchar_t* path, LONG mode) override;
  LONG Commit() override;
  LONG EndRecord() override;
  LONG get_LastError(IString** message) override;

 private:
  LONG Fail(LONG status, const std::string& message);

  std::mutex m_Mutex;            // guards the fields below
  std::string m_Content;         // the file's text so far, UTF-8
  bool m_RecordOpen = false;     // text written since the last line end
  std::string m_Path;            // UTF-8; empty while in memory
  std::wstring m_Text;           // what GetText's answer points into
  StreamFileMessage m_Message;
};
