// The file behind the host's event log: one per process, shared by every
// "EventLogGlobal" object and every thread.
//
// Location: the file named by the environment variable MOTIONSTEPS_EVENT_LOG,
// else "motionsteps-events.log" in the working directory; a relative name is
// made absolute against the working directory of the first use. With
// MOTIONSTEPS_EVENT_LOG_STDERR=1 every line is also written to standard
// error. Both variables are read once, on first use.
//
// Each line reads "YYYY-MM-DD HH:MM:SS.mmm [source] text" (local time, UTF-8;
// control characters in source and text become spaces). Lines are appended
// to the file and reach it at the latest on Flush.
#pragma once

#include <pthread.h>
#include <stdio.h>

#include <string>

class EventLogFile {
 public:
  // The process's log, created on first use and never destroyed (it must
  // outlive every other module's tear-down at exit). Any thread.
  static EventLogFile& Shared();

  // Appends one line. False when the file cannot be opened (the standard
  // error copy is still written). Any thread.
  bool AppendLine(const std::wstring& source, const std::wstring& text);
  // Writes pending lines out. False when that fails. Any thread.
  bool Flush();
  // The absolute path of the log file, decoded from UTF-8.
  std::wstring Path() const;

  EventLogFile(const EventLogFile&) = delete;
  EventLogFile& operator=(const EventLogFile&) = delete;

 private:
  EventLogFile();
  ~EventLogFile() = delete;  // never destroyed, see Shared

  // Opens the file for appending unless it is open. Caller holds m_Mutex.
  bool OpenNOLOCK();

  pthread_mutex_t m_Mutex;
  std::string m_Path;
  bool m_AlsoToStandardError;
  FILE* m_File;  // null until the first line, or while it cannot be opened
};

