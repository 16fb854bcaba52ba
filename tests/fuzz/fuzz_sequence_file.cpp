// The sequence-file reader of mcsteps over arbitrary bytes: it either fills
// a sequence or reports problems, each with a line number.
#include <stdlib.h>

#include "FuzzHost.h"
#include "SequenceFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::WriteInputFile("sequence.xml", data, size);
  mcsteps::Sequence sequence;
  std::vector<mcsteps::SequenceProblem> problems;
  bool read = mcsteps::ReadSequenceFile(path, &sequence, &problems);
  if (read != problems.empty()) abort();  // a refused file says why, an accepted one has nothing to say
  // The axis selection parser on its own, over the first line of the input.
  std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
  int mask = 0;
  mcsteps::ParseAxes(text, &mask);
  return 0;
}
