// The process-wide event-log file.
#include "EventLogFile.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "HostLock.h"

namespace {

const char kPathVariable[] = "MOTIONSTEPS_EVENT_LOG";
const char kStandardErrorVariable[] = "MOTIONSTEPS_EVENT_LOG_STDERR";
const char kDefaultFileName[] = "motionsteps-events.log";
// U+FFFD replaces code points UTF-8 cannot encode and bytes that do not decode.
const uint32_t kReplacementCharacter = 0xFFFD;

void AppendUtf8(uint32_t code, std::string* out) {
  // Code points above U+10FFFF and surrogate values are replaced first. U+00E9 then takes the
  // two-byte branch: 0xE9 >> 6 = 3 gives 0xC3, and 0xE9 & 0x3F = 0x29 gives 0xA9.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacementCharacter;
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// One field of a line: UTF-8, with control characters turned into spaces so
// that a field never breaks its line. Through uint32_t: wchar_t is signed on
// x86_64 and unsigned on armhf.
void AppendField(const std::wstring& text, std::string* line) {
  for (wchar_t c : text) {
    uint32_t code = static_cast<uint32_t>(c);
    if (code < 0x20 || code == 0x7F) code = ' ';
    AppendUtf8(code, line);
  }
}

// Number of continuation bytes announced by a lead byte; -1 for a byte that
// cannot start a sequence.
int ContinuationBytes(uint32_t lead) {
  if (lead < 0x80) return 0;
  // 0xC0 and 0xC1, continuation bytes 0x80 to 0xBF, and 0xF5 and above cannot lead and fall
  // through to -1.
  if (lead >= 0xC2 && lead < 0xE0) return 1;
  if (lead >= 0xE0 && lead < 0xF0) return 2;
  if (lead >= 0xF0 && lead < 0xF5) return 3;
  return -1;
}

std::wstring WideFromUtf8(const std::string& bytes) {
  std::wstring out;
  size_t i = 0;
  while (i < bytes.size()) {
    uint32_t lead = static_cast<unsigned char>(bytes[i]);
    int extra = ContinuationBytes(lead);
    // A sequence that would run past the end is invalid.
    bool valid = extra >= 0 && i + static_cast<size_t>(extra) < bytes.size();
    // The mask keeps the lead's payload bits: 0x3F >> 1 = 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    uint32_t code = extra <= 0 ? lead : lead & (0x3Fu >> extra);
    for (int k = 1; valid && k <= extra; ++k) {
      uint32_t next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    // An invalid sequence consumes only its lead byte, so the bytes after it are decoded afresh.
    if (!valid) {
      out.push_back(static_cast<wchar_t>(kReplacementCharacter));
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(code));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// The log file's absolute path.
std::string ChosenPath() {
  const char* configured = getenv(kPathVariable);
  // An unset or empty variable falls back to the default name.
  std::string path = configured && *configured ? configured : kDefaultFileName;
  if (path[0] == '/') return path;
  char directory[4096];
  // When the working directory cannot be read, including when it is longer than the buffer, the
  // relative path is returned unchanged.
  if (!getcwd(directory, sizeof(directory))) return path;
  std::string absolute = directory;
  // A leading "./" is dropped, so "./x.log" in /work becomes "/work/x.log".
  if (path.compare(0, 2, "./") == 0) path.erase(0, 2);
  if (absolute.empty() || absolute.back() != '/') absolute.push_back('/');
  return absolute + path;
}

// "YYYY-MM-DD HH:MM:SS.mmm", local time.
std::string TimeStamp() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  struct tm local;
  char text[64];
  if (!localtime_r(&seconds, &local)) return "0000-00-00 00:00:00.000";
  size_t length = strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  // strftime writes 19 characters; the milliseconds follow them, so 123456789 ns gives ".123".
  snprintf(text + length, sizeof(text) - length, ".%03ld", static_cast<long>(now.tv_nsec / 1000000));
  return text;
}

}  // namespace

EventLogFile& EventLogFile::Shared() {
  // Function-local static: initialised once even when threads arrive together.
  static EventLogFile* shared = new EventLogFile();
  return *shared;
}

EventLogFile::EventLogFile()
    : m_Path(ChosenPath()), m_AlsoToStandardError(false), m_File(nullptr) {
  pthread_mutex_init(&m_Mutex, nullptr);
  const char* toStandardError = getenv(kStandardErrorVariable);
  // Only the exact value "1" turns on the standard error copy.
  m_AlsoToStandardError = toStandardError && strcmp(toStandardError, "1") == 0;
}

std::wstring EventLogFile::Path() const { return WideFromUtf8(m_Path); }

bool EventLogFile::OpenNOLOCK() {
  // Opened lazily on the first line and retried on each line while opening fails; "a" mode sends
  // every write to the end of the file.
  if (!m_File) m_File = fopen(m_Path.c_str(), "a");
  return m_File != nullptr;
}

bool EventLogFile::AppendLine(const std::wstring& source, const std::wstring& text) {
  // The line is built before the mutex is taken, so only writing is serialized between threads.
  std::string line = TimeStamp();
  line += " [";
  AppendField(source, &line);
  line += "] ";
  AppendField(text, &line);
  line += '\n';

  // Holding the mutex keeps each line whole, both in the file and on standard error, when threads
  // log at once.
  HostLock lock(m_Mutex);
  if (m_AlsoToStandardError) {
    fputs(line.c_str(), stderr);
    fflush(stderr);
  }
  if (!OpenNOLOCK()) return false;
  return fputs(line.c_str(), m_File) >= 0;
}

bool EventLogFile::Flush() {
  HostLock lock(m_Mutex);
  // No file yet means nothing is pending, which counts as success.
  if (!m_File) return true;
  return fflush(m_File) == 0;
}
