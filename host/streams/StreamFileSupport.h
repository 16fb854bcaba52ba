// Pieces every stream file component shares: open modes, the document's
// last message, file names and handing out host strings.
#pragma once

#include <mutex>
#include <string>

#include "HostStreams.h"
#include "StringsAndVariants.h"

// True for STREAMFILE_READ, STREAMFILE_WRITE and STREAMFILE_READWRITE.
bool IsStreamFileMode(LONG mode);

// The UTF-8 file name of a wide path; false for a null or empty path or one
// with a NUL character.
bool FileNameOfPath(const wchar_t* path, std::string* name);

// A new host string with the text, written to *out with one reference.
// E_POINTER for a null out, E_FAIL when no host string can be made.
LONG HandOutHostString(const std::wstring& text, IString** out);
// The same for the length characters at text.
LONG HandOutHostString(const wchar_t* text, size_t length, IString** out);

// The last failure message of one document, shared by every stream reached
// from it. Any thread.
class StreamFileMessage {
 public:
  void Set(const std::string& utf8);
  void Clear();
  std::wstring Get() const;

 private:
  mutable std::mutex m_Mutex;
  std::string m_Message;
};

// Runs body, turning an exception (an allocation failing) into E_FAIL: no
// exception leaves an interface operation.
template <class Body>
LONG WithoutExceptions(Body&& body) {
  try {
    return body();
  } catch (...) {
    return E_FAIL;
  }
}
