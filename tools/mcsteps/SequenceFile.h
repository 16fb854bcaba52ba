// Reading a sequence file (the XML format described in README.md) into a
// Sequence. Only the form is checked here: element and attribute names,
// numbers, required attributes. Whether components, parameters, devices and
// binding targets exist is checked by SequenceBuilder, before anything runs.
#pragma once

#include <string>
#include <vector>

#include "Sequence.h"

namespace mcsteps {

struct SequenceProblem {
  int line;
  std::string message;
};

// Fills sequence from path; false with the problems found (each to be
// reported as "FILE:LINE: message").
bool ReadSequenceFile(const std::string& path, Sequence* sequence, std::vector<SequenceProblem>* problems);

// Parses an axis selection: "all", a mask "0x0005", or axis numbers "0 2".
bool ParseAxes(const std::string& text, int* mask);

}  // namespace mcsteps
