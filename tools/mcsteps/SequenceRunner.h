// The "run" subcommand: read a sequence file, build and check everything,
// run the steps in order and report one row per step.
#pragma once

#include <string>

#include "HostLoader.h"
#include "RunReport.h"

namespace mcsteps {

struct RunOptions {
  int repeat = 1;
  bool trace = false;
  double timeScale = 0.0;  // simulated seconds per wall second; 0 = instant
  std::string plotPath;
  std::string savePath;
  std::string loadPath;
  std::string csvPath;
  std::string shownPath;  // the sequence file as the user gave it; the path read when empty
  bool quiet = false;     // no table, summary or closing line on standard output
  RunReport* report = nullptr;  // filled with every step run when given
};

// Exit status: 0 every step succeeded, 1 a step failed, 2 bad input.
int RunSequence(const LoadedComponentModule& module, const std::string& path, const RunOptions& options);

// "0x80070057 invalid argument", ... for a step's result.
std::string ResultText(LONG status);

// "invalid argument (no device bound?)", ...: the meaning part of ResultText.
std::string ResultMeaning(LONG status);

}  // namespace mcsteps
