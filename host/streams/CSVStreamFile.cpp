/*
 * Collects CSV text in memory as UTF-8 and writes it to disk only on Commit, in one whole-file
 * replacement. Write converts wide text to UTF-8 and appends it, while EndRecord and Commit close
 * records with a line feed. Open picks the target path and, for STREAMFILE_READWRITE, loads the
 * existing text first. GetText converts the buffer back to wide text. Failures store a message
 * that get_LastError hands out, and Commit fails until some Open has succeeded.
 */
#include "CSVStreamFile.h"

#include <errno.h>
#include <sys/stat.h>

#include "AtomicFile.h"
#include "HostComponentRegistry.h"
#include "StreamText.h"

HOST_COMPONENT(L"CSVStreamFile", CCSVStreamFile);

namespace {

// The size argument of Write counts two per character.
const LONG kSizePerCharacter = 2;
// Files above 256 MiB are refused when Open keeps an existing file's records.
const size_t kMaxCSVFileBytes = 256u * 1024u * 1024u;

}  // namespace

const InterfaceMapEntry<CCSVStreamFile>* CCSVStreamFile::InterfaceMap() {
  static const InterfaceMapEntry<CCSVStreamFile> kMap[] = {
      INTERFACE_ENTRY(CCSVStreamFile, ICSVStream),
      INTERFACE_ENTRY(CCSVStreamFile, IDataStream),
      INTERFACE_ENTRY(CCSVStreamFile, IString),
      INTERFACE_ENTRY(CCSVStreamFile, IStreamFile),
      INTERFACE_MAP_END,
  };
  return kMap;
}

// Returns status unchanged, so each caller can record a message and return in one statement.
LONG CCSVStreamFile::Fail(LONG status, const std::string& message) {
  m_Message.Set(message);
  return status;
}

LONG CCSVStreamFile::Write(const void* data, LONG size, LONG) {
  return WithoutExceptions([&]() -> LONG {
    if (size < 0) return Fail(E_INVALIDARG, "negative size");
    // Integer division drops an odd byte: a size of 7 takes 3 characters.
    size_t characters = static_cast<size_t>(size / kSizePerCharacter);
    if (characters > 0 && !data) return Fail(E_POINTER, "no text");
    const wchar_t* text = static_cast<const wchar_t*>(data);
    size_t length = 0;
    while (length < characters && text[length] != L'\0') ++length;
    std::string utf8 = Utf8FromWide(text, length);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Content += utf8;
    // An empty Write opens no record, so Commit adds no line end for it.
    if (length > 0) m_RecordOpen = true;
    return S_OK;
  });
}

LONG CCSVStreamFile::EndRecord() {
  return WithoutExceptions([&]() -> LONG {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Content.push_back('\n');
    m_RecordOpen = false;
    return S_OK;
  });
}

LONG CCSVStreamFile::GetText(const wchar_t** text, LONG* length) {
  return WithoutExceptions([&]() -> LONG {
    if (!text || !length) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::wstring current = WideFromUtf8(m_Content);
    // Kept when unchanged, so that an earlier answer stays valid.
    if (current != m_Text) m_Text.swap(current);
    *text = m_Text.c_str();
    *length = static_cast<LONG>(m_Text.size());
    return S_OK;
  });
}

LONG CCSVStreamFile::Open(const wchar_t* path, LONG mode) {
  return WithoutExceptions([&]() -> LONG {
    if (mode == STREAMFILE_READ) return Fail(E_NOTIMPL, "CSV streams are written, not read");
    if (!IsStreamFileMode(mode)) return Fail(E_INVALIDARG, "unknown open mode " + std::to_string(mode));
    std::string file;
    if (!FileNameOfPath(path, &file)) return Fail(E_INVALIDARG, "no file name");
    std::string content;
    struct stat info;
    // Only a missing file counts as absent; any other stat failure goes on to ReadWholeFile, which
    // reports its own error.
    bool absent = stat(file.c_str(), &info) != 0 && errno == ENOENT;
    if (mode == STREAMFILE_READWRITE && !absent) {
      std::string error;
      if (!ReadWholeFile(file, kMaxCSVFileBytes, &content, &error)) return Fail(E_FAIL, error);
      // Makes appended records start on a new line: "a,b" becomes "a,b\n".
      if (!content.empty() && content.back() != '\n') content.push_back('\n');
    }
    // Reading is done before the lock is taken, and a failed Open returns before this point, so
    // the earlier path and content stay as they were.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Path = file;
    m_Content.swap(content);
    m_RecordOpen = false;
    return S_OK;
  });
}

LONG CCSVStreamFile::Commit() {
  return WithoutExceptions([&]() -> LONG {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_RecordOpen) {
      m_Content.push_back('\n');
      m_RecordOpen = false;
    }
    // The open record is closed before this check, so its line end stays in memory even when no
    // file was opened.
    if (m_Path.empty()) return Fail(E_FAIL, "no file was opened for writing");
    std::string error;
    if (!ReplaceFileContents(m_Path, m_Content, &error)) {
      return Fail(E_FAIL, "cannot write CSV stream file '" + m_Path + "': " + error);
    }
    return S_OK;
  });
}

LONG CCSVStreamFile::get_LastError(IString** message) {
  return WithoutExceptions([&]() -> LONG { return HandOutHostString(m_Message.Get(), message); });
}
