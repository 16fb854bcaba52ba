/*
 * Routes the host's event log into one temporary file per process, created on first use and
 * removed at exit. Tests take a byte offset with Mark and later read only the lines appended after
 * it. Parse splits a line into stamp, source and text by fixed positions.
 */
#include "EventLogCapture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// A plain array so that the atexit handler, which takes no arguments, can still find the file.
char gLogPath[256];

void RemoveLogFile() {
  if (gLogPath[0]) unlink(gLogPath);
}

}  // namespace

const std::string& EventLogCapture::UseTemporaryFile() {
  static const std::string* path = [] {
    const char* directory = getenv("TMPDIR");
    snprintf(gLogPath, sizeof(gLogPath), "%s/motionsteps-events-XXXXXX",
             directory && *directory ? directory : "/tmp");
    int descriptor = mkstemp(gLogPath);
    if (descriptor >= 0) close(descriptor);
    setenv("MOTIONSTEPS_EVENT_LOG", gLogPath, 1);
    atexit(&RemoveLogFile);
    // Never freed, so the returned reference stays valid for the rest of the process.
    return new std::string(gLogPath);
  }();
  return *path;
}

size_t EventLogCapture::Mark() {
  struct stat status;
  // A missing file counts as empty, so a later LinesSince(0) reads everything.
  if (stat(UseTemporaryFile().c_str(), &status) != 0) return 0;
  return static_cast<size_t>(status.st_size);
}

std::vector<std::string> EventLogCapture::LinesSince(size_t mark) {
  std::ifstream file(UseTemporaryFile(), std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  std::string text = content.str();
  std::vector<std::string> lines;
  // A mark at or past the end means nothing new was written.
  if (mark >= text.size()) return lines;
  std::istringstream rest(text.substr(mark));
  std::string line;
  while (std::getline(rest, line)) lines.push_back(line);
  return lines;
}

EventLogLine EventLogCapture::Parse(const std::string& line) {
  EventLogLine parsed;
  const size_t stampLength = strlen("YYYY-MM-DD HH:MM:SS.mmm");
  // Only the stamp's length is checked, not its digits. 27 characters is the minimum: a
  // 23-character stamp, ' [', an empty source and '] '.
  if (line.size() < stampLength + 4 || line.compare(stampLength, 2, " [") != 0) return parsed;
  size_t close = line.find("] ", stampLength + 2);
  if (close == std::string::npos) return parsed;
  parsed.stamp = line.substr(0, stampLength);
  parsed.source = line.substr(stampLength + 2, close - stampLength - 2);
  parsed.text = line.substr(close + 2);
  parsed.wellFormed = true;
  return parsed;
}
