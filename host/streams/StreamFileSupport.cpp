// Shared pieces of the stream files.
#include "StreamFileSupport.h"

#include "HostObjectFactory.h"
#include "StreamText.h"

bool IsStreamFileMode(LONG mode) {
  return mode == STREAMFILE_READ || mode == STREAMFILE_WRITE || mode == STREAMFILE_READWRITE;
}

bool FileNameOfPath(const wchar_t* path, std::string* name) {
  // A null or empty path gives false and leaves *name untouched; otherwise the characters up to
  // the first NUL become UTF-8, with surrogates and values above U+10FFFF turned into U+FFFD.
  if (!path || !*path) return false;
  *name = Utf8FromWide(path, wcslen(path));
  return true;
}

LONG HandOutHostString(const std::wstring& text, IString** out) {
  return HandOutHostString(text.data(), text.size(), out);
}

LONG HandOutHostString(const wchar_t* text, size_t length, IString** out) {
  if (!out) return E_POINTER;
  *out = CreateHostString(tagREFString{static_cast<LONG>(length), text});
  return *out ? S_OK : E_FAIL;
}

void StreamFileMessage::Set(const std::string& utf8) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Message = utf8;
}

void StreamFileMessage::Clear() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Message.clear();
}

std::wstring StreamFileMessage::Get() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  // Converted while the lock is held, so a Set on another thread cannot change the text mid-read;
  // the caller gets its own wide copy.
  return WideFromUtf8(m_Message);
}
