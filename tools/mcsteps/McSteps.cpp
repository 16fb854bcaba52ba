// mcsteps: runs sequences of motion steps against simulated devices, and
// describes the steps the motion-step module offers. Loads the module the
// way a host does: ./_binARM32/MotionSteps.so, InitializeModule with the
// host's global component collection, CreateFunction per component.
//
//   mcsteps run SEQUENCE [--repeat N] [--trace] [--time-scale S] [--plot F.svg]
//                        [--save F.xml|F.steps] [--load F.xml|F.steps] [--csv F.csv]
//   mcsteps describe COMPONENT
//   mcsteps list
//
// Exit status: 0 success, 1 a step failed, 2 bad input or usage.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "HostLoader.h"
#include "HostObjects.h"
#include "NumberReading.h"
#include "SequenceRunner.h"
#include "StepDescription.h"
#include "Workbench.h"

using namespace mcsteps;

namespace {

const char kUsage[] =
    "usage: mcsteps run SEQUENCE [--repeat N] [--trace] [--time-scale S] [--plot FILE.svg]\n"
    "                            [--save FILE.xml|FILE.steps] [--load FILE.xml|FILE.steps] [--csv FILE.csv]\n"
    "       mcsteps describe COMPONENT\n"
    "       mcsteps list\n";

int Usage(const char* problem) {
  if (problem) fprintf(stderr, "mcsteps: %s\n", problem);
  fputs(kUsage, stderr);
  return 2;
}

IUnknown* NewStep(const LoadedComponentModule& module, const std::string& component) {
  CREATEFUNCTION create = ComponentCreateFunction(module, Wide(component).c_str());
  IUnknown* step = nullptr;
  if (!create || create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step)) < 0) return nullptr;
  return step;
}

int List(const LoadedComponentModule& module) {
  for (const std::wstring& name : StepComponentNames()) {
    SmartPtrAttach<IUnknown> step(NewStep(module, Narrow(name)));
    std::string runs = "-";
    if (step) {
      std::vector<InputInfo> inputs = InputsOf(step);
      runs = inputs.empty() ? "no inputs" : "input " + inputs[0].name;
    }
    printf("%-18s %s\n", Narrow(name).c_str(), step ? runs.c_str() : "not offered");
  }
  return 0;
}

int Describe(const LoadedComponentModule& module, const std::string& component) {
  SmartPtrAttach<IUnknown> step(NewStep(module, component));
  if (!step) {
    std::string names;
    for (const std::wstring& name : StepComponentNames()) names += " " + Narrow(name);
    fprintf(stderr, "mcsteps: unknown component \"%s\"; expected one of:%s\n", component.c_str(), names.c_str());
    return 2;
  }
  printf("%s\n", component.c_str());
  printf("Parameters:\n");
  printf("  %5s  %-20s %-14s %-10s %s\n", "INDEX", "NAME", "INITIAL", "FLAGS", "MEANING");
  int index = 0;
  for (const ParameterInfo& parameter : ParametersOf(step)) {
    char flags[16];
    snprintf(flags, sizeof flags, "0x%X", static_cast<unsigned>(parameter.flags));
    printf("  %5d  %-20s %-14s %-10s %s", index++, parameter.name.c_str(), VariantText(parameter.value).c_str(), flags,
           FlagWords(parameter.flags).c_str());
    if (!parameter.descriptor.empty()) printf("  choices: %s", parameter.descriptor.c_str());
    printf("\n");
  }
  printf("Inputs:\n");
  std::vector<InputInfo> inputs = InputsOf(step);
  if (inputs.empty()) printf("  (none)\n");
  for (size_t i = 0; i < inputs.size(); ++i) printf("  %zu  %s (%s)\n", i, inputs[i].name.c_str(), inputs[i].kind.c_str());
  printf("Verbs:\n");
  std::vector<VerbInfo> verbs = VerbsOf(step);
  if (verbs.empty()) printf("  (none)\n");
  for (const VerbInfo& verb : verbs)
    printf("  %-16s action %d\n", verb.name.empty() ? "(separator)" : verb.name.c_str(), static_cast<int>(verb.action));
  printf("Property pages:\n");
  std::vector<std::string> pages = PagesOf(step);
  if (pages.empty()) printf("  (none)\n");
  for (const std::string& page : pages) printf("  %s\n", page.c_str());
  return 0;
}

bool ParseRunOptions(int argc, char** argv, int first, RunOptions* options, std::string* problem) {
  for (int i = first; i < argc; ++i) {
    std::string option = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) {
        *problem = option + " needs a value";
        return false;
      }
      *into = argv[++i];
      return true;
    };
    std::string text;
    if (option == "--trace") {
      options->trace = true;
    } else if (option == "--repeat") {
      if (!value(&text)) return false;
      int64_t count = 0;
      if (ReadInteger(text, 1, 1000000, &count) != NumberReading::kRead) {
        *problem = "--repeat needs a count from 1";
        return false;
      }
      options->repeat = static_cast<int>(count);
    } else if (option == "--time-scale") {
      if (!value(&text)) return false;
      if (ReadReal(text, &options->timeScale) != NumberReading::kRead || !(options->timeScale >= 0.0)) {
        *problem = "--time-scale needs a number, 0 for instant";
        return false;
      }
    } else if (option == "--plot") {
      if (!value(&options->plotPath)) return false;
    } else if (option == "--save") {
      if (!value(&options->savePath)) return false;
    } else if (option == "--load") {
      if (!value(&options->loadPath)) return false;
    } else if (option == "--csv") {
      if (!value(&options->csvPath)) return false;
    } else {
      *problem = "unknown option " + option;
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(nullptr);
  std::string command = argv[1];
  RunOptions options;
  if (command == "run") {
    if (argc < 3) return Usage("run needs a sequence file");
    std::string problem;
    if (!ParseRunOptions(argc, argv, 3, &options, &problem)) return Usage(problem.c_str());
  } else if (command == "describe") {
    if (argc != 3) return Usage("describe needs one component name");
  } else if (command == "list") {
    if (argc != 2) return Usage("list takes no arguments");
  } else {
    return Usage(("unknown command " + command).c_str());
  }

  std::string error;
  IComponentCollection* collection = CreateHostComponentCollection(&error);
  if (!collection) {
    fprintf(stderr, "mcsteps: %s\n", error.c_str());
    return 2;
  }
  SetHostCollection(collection);
  LoadedComponentModule module;
  if (!LoadComponentModule("MotionSteps", &module, &error)) {
    fprintf(stderr, "mcsteps: %s\n", error.c_str());
    collection->Release();
    return 2;
  }
  if (module.initializeModule) module.initializeModule(nullptr, collection);

  int status = 2;
  if (command == "run") status = RunSequence(module, argv[2], options);
  else if (command == "describe") status = Describe(module, argv[2]);
  else status = List(module);
  fflush(stdout);
  // The module and the host's objects stay loaded until the process ends:
  // worker threads of asynchronous steps may still hold their step.
  return status;
}
