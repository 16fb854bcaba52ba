// Points the host's event log ("EventLogGlobal") at a temporary file of the
// test program and reads back the lines written to it.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

// One line of the event log: "YYYY-MM-DD HH:MM:SS.mmm [source] text".
struct EventLogLine {
  std::string stamp;
  std::string source;
  std::string text;
  bool wellFormed = false;
};

class EventLogCapture {
 public:
  // Creates the temporary file and sets MOTIONSTEPS_EVENT_LOG to it, once per
  // process; later calls return the same path. Call it before the host's log
  // is first used (it reads the variable once). The file is removed at exit.
  static const std::string& UseTemporaryFile();

  // The current end of the file, to read from later.
  static size_t Mark();
  // The lines appended since mark.
  static std::vector<std::string> LinesSince(size_t mark);
  static EventLogLine Parse(const std::string& line);
};
