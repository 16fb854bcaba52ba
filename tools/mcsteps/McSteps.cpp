// mcsteps: runs sequences of motion steps against simulated devices, and
// describes the steps the motion-step module offers. Loads the module the
// way a host does: ./_binARM32/MotionSteps.so, InitializeModule with the
// host's global component collection, CreateFunction per component.
//
// The module folder is found first (--modules, MOTIONSTEPS_MODULES, next to
// the program, the installed folder) and made ./_binARM32/ by changing the
// working directory to its parent: the modules load one another from there
// for as long as the process runs. Every path the user gave is made
// absolute before that, and the host's files that default to the working
// directory (event log, registry settings) keep defaulting to the user's.
//
// Exit status: 0 success, 1 a step failed, 2 bad input or usage.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "HostLoader.h"
#include "HostObjects.h"
#include "NumberReading.h"
#include "RunReport.h"
#include "SequenceRunner.h"
#include "StepDescription.h"
#include "Workbench.h"

#ifndef MOTIONSTEPS_VERSION
// Used by --version when the build defines no version of its own.
#define MOTIONSTEPS_VERSION "0"
#endif

using namespace mcsteps;

namespace {

// Printed to standard error on every usage error, and ahead of kHelp for --help or the help
// command.
const char kUsage[] =
    "usage: mcsteps run SEQUENCE [options]\n"
    "       mcsteps describe COMPONENT\n"
    "       mcsteps list\n"
    "       mcsteps --help | --version\n"
    "Every command also takes --modules DIR, before or after it.\n";

const char kHelp[] =
    "Runs sequences of motion steps against simulated devices, and describes the\n"
    "steps that the motion-step module offers.\n"
    "\n"
    "Commands:\n"
    "  run SEQUENCE     read, check and run a sequence file; one row per step\n"
    "  describe NAME    parameters, inputs, verbs and pages of a step component\n"
    "  list             the step components and their first input\n"
    "\n"
    "Options:\n"
    "  --modules DIR    the module folder (_binARM32, or the folder holding it)\n"
    "  -h, --help       this text; COMMAND --help for a command's options\n"
    "  --version        the version\n"
    "\n"
    "The module folder is the first of: --modules DIR, the environment variable\n"
    "MOTIONSTEPS_MODULES, _binARM32/ next to the program, the installed folder.\n"
    "\n"
    "Exit status: 0 every step succeeded, 1 a step failed, 2 bad input or usage.\n";

const char kRunHelp[] =
    "usage: mcsteps run SEQUENCE [options]\n"
    "\n"
    "Reads and checks the whole sequence file, creates its devices and steps,\n"
    "then runs the steps in file order and prints one row per step.\n"
    "\n"
    "Options:\n"
    "  --repeat N            run the sequence N times; print per-step statistics\n"
    "  --trace               print every call a controller receives\n"
    "  --time-scale S        simulated seconds per wall-clock second (0: instant)\n"
    "  --plot FILE.svg       chart of every axis's position over simulated time\n"
    "  --save FILE           save every step after the run (.xml or folder stream)\n"
    "  --load FILE           load saved steps before binding\n"
    "  --csv FILE.csv        export every step's parameters, one record per step\n"
    "  --format text|json    the results as a table (default) or one JSON document\n"
    "  --junit FILE.xml      a JUnit report: one test case per step run\n"
    "  --modules DIR         the module folder\n"
    "  -h, --help            this text\n"
    "\n"
    "Exit status: 0 every step succeeded, 1 a step failed, 2 bad input or usage.\n";

const char kDescribeHelp[] =
    "usage: mcsteps describe COMPONENT [--modules DIR]\n"
    "\n"
    "Prints the component's parameters (index, name, initial value, flags,\n"
    "choices), inputs, verbs and property pages.\n";

const char kListHelp[] =
    "usage: mcsteps list [--modules DIR]\n"
    "\n"
    "Prints each step component the module offers and its first input.\n";

// Reports the problem, if any, and the short usage on standard error, and gives exit status 2 for
// main to return.
int Usage(const char* problem) {
  if (problem) fprintf(stderr, "mcsteps: %s\n", problem);
  fputs(kUsage, stderr);
  fputs("Try 'mcsteps --help' for more information.\n", stderr);
  return 2;
}

// Help goes to standard output and succeeds, so it can be piped; usage errors cannot.
int Help(const char* text) {
  fputs(text, stdout);
  return 0;
}

// Creates one step through the module's create function for the named component, with no outer
// object; a missing function or a negative result gives null, otherwise the one reference returned
// is the caller's.
IUnknown* NewStep(const LoadedComponentModule& module, const std::string& component) {
  CREATEFUNCTION create = ComponentCreateFunction(module, Wide(component).c_str());
  IUnknown* step = nullptr;
  if (!create || create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step)) < 0) return nullptr;
  return step;
}

int List(const LoadedComponentModule& module) {
  // Every known name gets a row; one the module cannot create is shown as "not offered" rather
  // than skipped.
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
  // An unknown name is a usage error (exit 2), and the message lists every known component to
  // choose from.
  if (!step) {
    std::string names;
    for (const std::wstring& name : StepComponentNames()) names += " " + Narrow(name);
    fprintf(stderr, "mcsteps: unknown component \"%s\"; expected one of:%s\n", component.c_str(), names.c_str());
    return 2;
  }
  printf("%s\n", component.c_str());
  printf("Parameters:\n");
  printf("  %5s  %-20s %-14s %-10s %s\n", "INDEX", "NAME", "INITIAL", "FLAGS", "MEANING");
  // Indexes count from 0 in the order ParametersOf returns the parameters.
  int index = 0;
  for (const ParameterInfo& parameter : ParametersOf(step)) {
    char flags[16];
    // The raw flag bits in hex, e.g. 0x5, beside the words FlagWords gives for them.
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
  // A verb with an empty name is shown as a separator instead of a blank row.
  for (const VerbInfo& verb : verbs)
    printf("  %-16s action %d\n", verb.name.empty() ? "(separator)" : verb.name.c_str(), static_cast<int>(verb.action));
  printf("Property pages:\n");
  std::vector<std::string> pages = PagesOf(step);
  if (pages.empty()) printf("  (none)\n");
  for (const std::string& page : pages) printf("  %s\n", page.c_str());
  return 0;
}

bool IsHelp(const std::string& option) { return option == "-h" || option == "--help"; }

// Options of run, describe and list; positional arguments go to positional.
// help is set by -h/--help.
bool ParseOptions(const std::string& command, int argc, char** argv, int first, RunOptions* options,
                  std::string* modules, std::string* format, std::string* junitPath,
                  std::vector<std::string>* positional, bool* help, std::string* problem) {
  // Parsing does not stop at -h: help is only recorded, so main can show a command's help even
  // when another argument is wrong.
  for (int i = first; i < argc; ++i) {
    std::string option = argv[i];
    // Takes the next argument whatever it looks like, so "--plot --trace" sets the plot path to
    // "--trace"; a missing value ends parsing with a problem.
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) {
        *problem = option + " needs a value";
        return false;
      }
      *into = argv[++i];
      return true;
    };
    std::string text;
    // The order matters: help and --modules are taken for every command, then describe and list
    // refuse any other dash argument before run's own options are tried; a lone "-" is neither
    // positional nor known and ends as an unknown option.
    if (IsHelp(option)) {
      *help = true;
    } else if (option == "--modules") {
      // A --modules after the command overrides one given before it.
      if (!value(modules)) return false;
    } else if (option.size() > 1 && option[0] == '-' && command != "run") {
      *problem = "unknown option " + option + " for " + command;
      return false;
    } else if (option.empty() || option[0] != '-') {
      // Positional arguments may come before, after or among the options; main checks how many
      // each command got.
      positional->push_back(option);
    } else if (option == "--trace") {
      options->trace = true;
    } else if (option == "--repeat") {
      if (!value(&text)) return false;
      int64_t count = 0;
      // Decimal or 0x hex from 1 to 1000000, so "0x10" repeats 16 times and "0" is refused.
      if (ReadInteger(text, 1, 1000000, &count) != NumberReading::kRead) {
        *problem = "--repeat needs a count from 1";
        return false;
      }
      options->repeat = static_cast<int>(count);
    } else if (option == "--time-scale") {
      if (!value(&text)) return false;
      // ReadReal already refuses inf and nan, so the second test only turns away negative scales.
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
    } else if (option == "--format") {
      if (!value(format)) return false;
      // Only the word is checked here; main acts on it for run alone.
      if (*format != "text" && *format != "json") {
        *problem = "--format takes text or json, not \"" + *format + "\"";
        return false;
      }
    } else if (option == "--junit") {
      if (!value(junitPath)) return false;
    } else {
      *problem = "unknown option " + option;
      return false;
    }
  }
  return true;
}

// An input file that cannot be read is reported as the system says it
// ("No such file or directory"), before any parser sees it.
bool Readable(const std::string& path, std::string* problem) {
  struct stat info;
  // stat tells a missing path from one that exists, and errno then holds the system's reason.
  if (stat(path.c_str(), &info) != 0) {
    *problem = path + ": " + strerror(errno);
    return false;
  }
  // stat succeeds on a folder, so a folder is reported with the system's text for EISDIR before a
  // parser tries to read it.
  if (S_ISDIR(info.st_mode)) {
    *problem = path + ": " + strerror(EISDIR);
    return false;
  }
  // Existing but unreadable files fail here, again with the system's own message.
  if (access(path.c_str(), R_OK) != 0) {
    *problem = path + ": " + strerror(errno);
    return false;
  }
  return true;
}

// The host's files that default to the working directory keep to the
// user's working directory once the runner has changed it.
void KeepHostFilesHere() {
  // The two arrays are parallel; the workspace has no default, so it is made absolute only when
  // the user set it.
  const char* variables[] = {"MOTIONSTEPS_EVENT_LOG", "MOTIONSTEPS_REGISTRY", "MOTIONSTEPS_WORKSPACE"};
  const char* defaults[] = {"motionsteps-events.log", "motionsteps-registry.ini", nullptr};
  for (size_t i = 0; i < sizeof variables / sizeof variables[0]; ++i) {
    const char* set = getenv(variables[i]);
    // A set, non-empty variable wins; otherwise the default file name, which is relative to the
    // working directory.
    std::string path = set && *set ? set : defaults[i] ? defaults[i] : "";
    if (path.empty()) continue;
    // Must run while the working directory is still the user's, so main calls it before
    // EnterModuleFolder; the variable is overwritten with the absolute path.
    setenv(variables[i], AbsolutePath(path).c_str(), 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string modules;
  int at = 1;
  // Options before the command.
  while (at < argc && argv[at][0] == '-') {
    // Only --help, --version and --modules may come before the command; the loop stops at the
    // first argument not starting with a dash.
    std::string option = argv[at];
    // Help before the command wins over anything that follows and exits 0.
    if (IsHelp(option)) return Help((std::string(kUsage) + "\n" + kHelp).c_str());
    if (option == "--version") {
      printf("mcsteps %s\n", MOTIONSTEPS_VERSION);
      return 0;
    }
    if (option == "--modules") {
      if (at + 1 >= argc) return Usage("--modules needs a value");
      modules = argv[at + 1];
      at += 2;
      continue;
    }
    return Usage(("unknown option " + option).c_str());
  }
  // No command at all prints the usage with no problem line.
  if (at >= argc) return Usage(nullptr);
  std::string command = argv[at];
  // "help" is accepted as a command and behaves like --help.
  if (command == "help") return Help((std::string(kUsage) + "\n" + kHelp).c_str());
  if (command != "run" && command != "describe" && command != "list")
    return Usage(("unknown command " + command).c_str());

  RunOptions options;
  std::string format = "text", junitPath, problem;
  std::vector<std::string> positional;
  bool help = false;
  bool parsed = ParseOptions(command, argc, argv, at + 1, &options, &modules, &format, &junitPath, &positional,
                             &help, &problem);
  // Help is checked before the parse result, so "run --bogus --help" prints run's help and exits
  // 0.
  if (help) return Help(command == "run" ? kRunHelp : command == "describe" ? kDescribeHelp : kListHelp);
  if (!parsed) return Usage(problem.c_str());
  if (command == "run" && positional.size() != 1)
    return Usage(positional.empty() ? "run needs a sequence file" : "run takes one sequence file");
  if (command == "describe" && positional.size() != 1) return Usage("describe needs one component name");
  if (command == "list" && !positional.empty()) return Usage("list takes no arguments");

  std::string sequencePath;
  if (command == "run") {
    // Both input files are checked before the module folder is searched, so a wrong path fails at
    // once with exit 2 and the system's message.
    if (!Readable(positional[0], &problem) || (!options.loadPath.empty() && !Readable(options.loadPath, &problem))) {
      fprintf(stderr, "mcsteps: %s\n", problem.c_str());
      return 2;
    }
    // The path as typed is kept for display; the absolute one is what gets opened.
    options.shownPath = positional[0];
    sequencePath = AbsolutePath(positional[0]);
    // The output paths and the load path are made absolute now, because EnterModuleFolder changes
    // the working directory.
    for (std::string* path : {&options.plotPath, &options.savePath, &options.loadPath, &options.csvPath, &junitPath})
      *path = AbsolutePath(*path);
  }

  std::string folder, error;
  // The program's own folder is passed for the case of _binARM32 next to the program.
  if (!FindModuleFolder(modules, ProgramFolder(), &folder, &error)) {
    fprintf(stderr, "mcsteps: %s\n", error.c_str());
    return 2;
  }
  KeepHostFilesHere();
  if (!EnterModuleFolder(folder, &error)) {
    fprintf(stderr, "mcsteps: %s\n", error.c_str());
    return 2;
  }

  // With --format json, standard output carries the document alone: what
  // the run prints on the way (trace lines, host messages) goes to standard
  // error.
  bool json = command == "run" && format == "json";
  // -1 means standard output has not been redirected.
  int savedOutput = -1;
  if (json) {
    // Buffered text reaches the real standard output before descriptor 1 is pointed at standard
    // error; the dup keeps the original open for restoreOutput.
    fflush(stdout);
    savedOutput = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  // Puts the saved standard output back once; resetting savedOutput to -1 makes later calls do
  // nothing, so every exit path may call it.
  auto restoreOutput = [&]() {
    if (savedOutput < 0) return;
    fflush(stdout);
    dup2(savedOutput, STDOUT_FILENO);
    close(savedOutput);
    savedOutput = -1;
  };

  // The collection must exist before the module is loaded, since InitializeModule receives it.
  IComponentCollection* collection = CreateHostComponentCollection(&error);
  if (!collection) {
    restoreOutput();
    fprintf(stderr, "mcsteps: %s\n", error.c_str());
    return 2;
  }
  // From here NewString, CreateNamed and the other helpers create their objects through this
  // collection.
  SetHostCollection(collection);
  LoadedComponentModule module;
  if (!LoadComponentModule("MotionSteps", &module, &error)) {
    restoreOutput();
    fprintf(stderr, "mcsteps: %s\n", error.c_str());
    // Released only on this failure; once the module is loaded the collection is kept for the life
    // of the process.
    collection->Release();
    return 2;
  }
  // InitializeModule is optional; when exported it receives the collection before any step is
  // created.
  if (module.initializeModule) module.initializeModule(nullptr, collection);

  // Every command branch below sets the status; 2 is only the starting value.
  int status = 2;
  if (command == "run") {
    RunReport report;
    // A JSON run prints no table; it fills the report instead.
    options.quiet = json;
    options.report = &report;
    status = RunSequence(module, sequencePath, options);
    // Restored before the document is written, so only the JSON reaches the real standard output.
    restoreOutput();
    // When the run never started, neither JSON nor JUnit is written and the status is whatever
    // RunSequence returned.
    bool ran = report.ran;
    if (json && ran) fputs(ReportJson(report).c_str(), stdout);
    std::string message;
    // A JUnit file that cannot be written makes the exit status 2, whether the steps passed or one
    // failed.
    if (ran && !junitPath.empty() && !WriteJunit(junitPath, report, &message)) {
      fprintf(stderr, "error: %s\n", message.c_str());
      status = 2;
    }
  } else if (command == "describe") {
    status = Describe(module, positional[0]);
  } else {
    status = List(module);
  }
  fflush(stdout);
  // The module and the host's objects stay loaded until the process ends:
  // worker threads of asynchronous steps may still hold their step.
  return status;
}
