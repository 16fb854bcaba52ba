// What a run produced, step by step, and its forms for programs: one JSON
// document, and a JUnit report in which each step run is a test case.
#pragma once

#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "CObject.h"

namespace mcsteps {

// One step run: the row the table shows.
struct StepRow {
  int repetition = 1;
  std::string name;
  std::string component;
  bool ran = true;  // false for a step that only calls its verbs
  LONG status = 0;
  std::string meaning;  // "ok", "failed", "invalid argument (no device bound?)", ...
  bool failed = false;
  double milliseconds = 0.0;
  double simulatedStart = 0.0;  // simulated seconds when the step began
  double simulatedSeconds = 0.0;
  std::vector<std::pair<std::string, std::string>> outputs;  // name and value text, in parameter order
  std::string note;
};

struct ControllerTime {
  std::string name;
  double simulatedSeconds = 0.0;
};

struct RunReport {
  bool ran = false;      // the sequence was read, built and run
  std::string sequence;  // the sequence's name
  std::string file;      // the sequence file as given
  int repeat = 1;
  std::vector<StepRow> steps;
  std::vector<ControllerTime> controllers;
  bool anyFailed = false;
};

// "0x80070057", the status as the table shows it.
std::string StatusHex(LONG status);

// The report as one JSON document (UTF-8, ending in a newline).
std::string ReportJson(const RunReport& report);

// The report as a JUnit XML file: one <testsuite> named after the sequence,
// one <testcase> per step run (classname the component, time in seconds of
// execution), a <failure> for each failed one. False with a message when the
// file cannot be written.
bool WriteJunit(const std::string& path, const RunReport& report, std::string* message);

// Text as a JSON string literal, quotes included; invalid UTF-8 bytes become
// U+FFFD.
std::string JsonString(const std::string& text);

// Text with XML's special characters escaped, for attributes and content;
// control characters XML cannot hold become U+FFFD.
std::string XmlText(const std::string& text);

}  // namespace mcsteps
