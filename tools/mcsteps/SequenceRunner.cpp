/*
 * Runs a sequence file: reads it, builds the devices and steps on a Workbench, runs the run order
 * the requested number of times, and prints a table or a per-step summary. RunStep calls a step's
 * verbs, turns it on, polls until it stops and collects its status, timing, simulated time and the
 * parameters it wrote. Every step run can also become a row of a RunReport, and after the runs the
 * state can be saved, exported as CSV and plotted. The exit code is 2 when nothing could be run or
 * an output could not be written, 1 when a step failed, and 0 otherwise.
 */
#include "SequenceRunner.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "HostObjects.h"
#include "HostStreams.h"
#include "SequenceFile.h"
#include "StepDescription.h"
#include "SvgPlot.h"
#include "TracedDevices.h"
#include "Workbench.h"

namespace mcsteps {

std::string ResultMeaning(LONG status) {
  const char* meaning = "failed";
  if (status == S_OK) meaning = "ok";
  else if (status > 0) meaning = "ok";
  else if (status == E_INVALIDARG) meaning = "invalid argument (no device bound?)";
  else if (status == E_FAIL) meaning = "failed";
  else if (status == E_POINTER) meaning = "null pointer";
  else if (status == E_NOTIMPL) meaning = "not implemented";
  else if (status == E_NOINTERFACE) meaning = "no such interface";
  else if (status == STEP_EXCEPTION_RESULT) meaning = "exception in step";
  else if (status == STEP_STOPPED_RESULT) meaning = "stopped";
  return meaning;
}

std::string ResultText(LONG status) { return StatusHex(status) + " " + ResultMeaning(status); }

namespace {

struct StepOutcome {
  LONG result = S_OK;
  bool failed = false;
  double milliseconds = 0.0;
  double simulatedStart = 0.0;
  double simulatedSeconds = 0.0;
  std::vector<std::pair<std::string, std::string>> written;  // name and value text
  std::string outputs;  // the same as "NAME=VALUE ..."
  std::string note;
};

// What identifies a parameter's stored value: the object a variant holds,
// else the variant. A step writes a result by storing a new variant, so the
// identity tells a value written by a run from one left from an earlier run
// even when both read the same. Valid while value is held.
IUnknown* StoredIdentity(IVariant* value) {
  if (!value) return nullptr;
  SmartPtrAttach<IUnknown> object;
  // A variant holding an object is identified by that object, so one object stored again in a
  // fresh variant still counts as the same value.
  if (value->IsObject()) value->get_Object(&object);
  IUnknown* held = object.Get() ? object.Get() : static_cast<IUnknown*>(value);
  SmartPtrAttach<IUnknown> identity;
  // Querying for IUnknown gives the object's canonical identity, so two interface pointers to one
  // object compare equal; when the query fails the pointer itself is used.
  if (held->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)) < 0) return held;
  return identity.Get();
}

// The parameters the run wrote, as name and value text: those whose stored
// value was replaced and those whose value changed. A bound parameter's
// value is read from its source; it shows when it changed.
std::vector<std::pair<std::string, std::string>> WrittenOutputs(const std::vector<ParameterInfo>& before,
                                                                const std::vector<ParameterInfo>& after) {
  std::vector<std::pair<std::string, std::string>> outputs;
  for (size_t i = 0; i < after.size(); ++i) {
    const ParameterInfo& now = after[i];
    // Parameters are matched by position and name; one with no match before counts as written.
    const ParameterInfo* earlier = i < before.size() && before[i].name == now.name ? &before[i] : nullptr;
    std::string text = VariantText(now.value);
    // Bound parameters are compared only by their text, since their value is read from the source
    // and its identity says nothing about this step.
    bool written = !earlier || text != VariantText(earlier->value) ||
                   (!now.bound && StoredIdentity(now.value) != StoredIdentity(earlier->value));
    if (written) outputs.emplace_back(now.name, text);
  }
  return outputs;
}

double SimulatedNow(Workbench& bench) {
  double now = 0.0;
  // Takes the latest clock of all controllers; with no controllers it stays 0.
  for (TimedController* controller : bench.Controllers()) now = std::max(now, controller->Now());
  return now;
}

StepOutcome RunStep(Workbench& bench, StepObject& step) {
  StepOutcome outcome;
  // Taken before the verbs, so parameters changed by a verb are reported as outputs too.
  std::vector<ParameterInfo> before = ParametersOf(step.object);  // held: keeps the values' identities
  double simulatedStart = SimulatedNow(bench);
  // The drive errors before the step, so that only new text is added to the note unless the step
  // failed.
  std::string driveErrors = bench.DriveErrors();
  // A verb failure counts as E_FAIL and the step is not turned on.
  if (!bench.CallVerbs(step, &outcome.note)) {
    outcome.failed = true;
    outcome.result = E_FAIL;
  }
  SmartPtrIID<IStep, &IID_IStep> run(step.object.Get());
  if (!outcome.failed && step.setup->run) {
    if (!run) {
      outcome.failed = true;
      outcome.result = E_NOINTERFACE;
    } else {
      outcome.result = run->TurnOn();
      // Polls every 200 microseconds against a 120 second wall-clock limit; past it the step is
      // turned off and marked failed.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (run->IsRunning() != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          run->TurnOff();
          outcome.note = "did not finish within 120 s";
          outcome.failed = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      run->get_ExecutionTime(&outcome.milliseconds);
      // A step that works on a worker thread reports through TurnOn only
      // that its run started; the run's own status is what the row shows.
      SmartPtrIID<IStepResult, &IID_IStepResult> ended(step.object.Get());
      LONG runStatus = S_OK;
      // The run's own status replaces the TurnOn result only when TurnOn succeeded and the step
      // can report one.
      if (outcome.result >= 0 && ended && ended->get_LastResult(&runStatus) == S_OK) outcome.result = runStatus;
      outcome.failed = outcome.failed || outcome.result < 0;
    }
  } else if (!step.setup->run) {
    outcome.note = outcome.note.empty() ? "verbs only" : outcome.note;
  }
  // What a drive controller said of a failure during this step.
  std::string driveErrorsAfter = bench.DriveErrors();
  if (!driveErrorsAfter.empty() && (outcome.failed || driveErrorsAfter != driveErrors))
    outcome.note += (outcome.note.empty() ? "" : "; ") + driveErrorsAfter;
  outcome.simulatedSeconds = SimulatedNow(bench) - simulatedStart;
  outcome.simulatedStart = simulatedStart;
  outcome.written = WrittenOutputs(before, ParametersOf(step.object));
  for (const auto& output : outcome.written)
    outcome.outputs += (outcome.outputs.empty() ? "" : " ") + output.first + "=" + output.second;
  return outcome;
}

bool WriteCsv(Workbench& bench, const std::string& path, std::string* message) {
  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateNamed(L"CSVStreamFile", IID_IStreamFile)));
  if (!file || file->Open(Wide(path).c_str(), STREAMFILE_WRITE) < 0) {
    *message = path + ": cannot be opened for writing";
    return false;
  }
  // Each step's parameters form one CSV record, in the workbench's step order; the first step that
  // cannot be exported ends the export with a message.
  SmartPtrIID<IDataStream, &IID_ICSVStream> csv(file.Get());
  for (StepObject& step : bench.Steps()) {
    SmartPtrIID<IParameters, &IID_IParameters> parameters(step.object.Get());
    if (!csv || !parameters || parameters->Params_SaveCSV(csv, 0) < 0) {
      *message = path + ": step \"" + step.setup->name + "\" could not be exported";
      return false;
    }
    file->EndRecord();
  }
  if (file->Commit() < 0) {
    *message = path + ": cannot be written";
    return false;
  }
  return true;
}

void PrintProblems(const std::string& file, const std::vector<SequenceProblem>& problems) {
  for (const SequenceProblem& problem : problems) {
    if (problem.line > 0) fprintf(stderr, "%s:%d: %s\n", file.c_str(), problem.line, problem.message.c_str());
    else fprintf(stderr, "%s: %s\n", file.c_str(), problem.message.c_str());
  }
  fprintf(stderr, "%s: nothing was run\n", file.c_str());
}

// Collected per step across repetitions, indexed like the sequence's steps, for the summary table.
struct Summary {
  int runs = 0, failures = 0;
  double total = 0.0, shortest = 0.0, longest = 0.0, simulated = 0.0;
};

}  // namespace

int RunSequence(const LoadedComponentModule& module, const std::string& path, const RunOptions& options) {
  const std::string& shown = options.shownPath.empty() ? path : options.shownPath;
  Sequence sequence;
  std::vector<SequenceProblem> problems;
  if (!ReadSequenceFile(path, &sequence, &problems)) {
    PrintProblems(shown, problems);
    return 2;
  }
  Workbench bench(module, sequence);
  if (!bench.Build(options.loadPath, &problems)) {
    PrintProblems(shown, problems);
    return 2;
  }
  SetDeviceTrace(options.trace);
  for (auto& drives : bench.DriveControllers()) drives->SetTrace(options.trace ? 1 : 0);
  for (TimedController* controller : bench.Controllers()) {
    controller->SetTrace(options.trace);
    controller->SetTimeScale(options.timeScale);
  }

  // The per-run table is printed only for a single repetition; several repetitions give the
  // summary instead, with a progress counter when stderr is a terminal.
  bool table = options.repeat == 1 && !options.quiet;
  bool progress = options.repeat > 1 && isatty(STDERR_FILENO);
  RunReport* report = options.report;
  if (report) {
    report->ran = true;
    report->sequence = sequence.name;
    report->file = shown;
    report->repeat = options.repeat;
  }
  std::vector<PlotMarker> markers;
  std::vector<Summary> summaries(sequence.steps.size());
  bool anyFailed = false;
  if (table) {
    printf("Sequence %s (%s)\n", sequence.name.empty() ? "-" : sequence.name.c_str(), shown.c_str());
    printf("%-14s %-18s %-46s %9s %8s  %s\n", "STEP", "COMPONENT", "RESULT", "TIME ms", "SIM s", "OUTPUTS");
  }
  for (int repetition = 1; repetition <= options.repeat; ++repetition) {
    if (progress) fprintf(stderr, "\rrun %d of %d", repetition, options.repeat);
    for (const SequenceEntry& entry : sequence.order) {
      if (entry.step < 0) {
        // A wait advances every controller's simulated clock by the same amount.
        for (TimedController* controller : bench.Controllers()) controller->Wait(entry.waitSeconds);
        if (table) printf("%-14s %-18s %-46s %9s %8.3f\n", "-", "(wait)", "", "", entry.waitSeconds);
        continue;
      }
      StepObject& step = bench.Steps()[static_cast<size_t>(entry.step)];
      StepOutcome outcome = RunStep(bench, step);
      Summary& summary = summaries[static_cast<size_t>(entry.step)];
      // The first run sets the shortest time, since the initial 0 would otherwise always be the
      // minimum.
      summary.shortest = summary.runs ? std::min(summary.shortest, outcome.milliseconds) : outcome.milliseconds;
      summary.longest = std::max(summary.longest, outcome.milliseconds);
      summary.runs += 1;
      summary.failures += outcome.failed ? 1 : 0;
      summary.total += outcome.milliseconds;
      summary.simulated += outcome.simulatedSeconds;
      anyFailed = anyFailed || outcome.failed;
      // Marks where each step began in simulated time, for the plot.
      markers.push_back({outcome.simulatedStart, step.setup->name});
      if (report) {
        StepRow row;
        row.repetition = repetition;
        row.name = step.setup->name;
        row.component = step.setup->component;
        row.ran = step.setup->run;
        row.status = outcome.result;
        row.meaning = ResultMeaning(outcome.result);
        row.failed = outcome.failed;
        row.milliseconds = outcome.milliseconds;
        row.simulatedStart = outcome.simulatedStart;
        row.simulatedSeconds = outcome.simulatedSeconds;
        row.outputs = outcome.written;
        row.note = outcome.note;
        report->steps.push_back(row);
      }
      if (table) {
        std::string result = step.setup->run ? ResultText(outcome.result) : "-";
        if (outcome.failed) result += " FAILED";
        printf("%-14s %-18s %-46s %9.3f %8.3f  %s\n", step.setup->name.c_str(), step.setup->component.c_str(), result.c_str(),
               outcome.milliseconds, outcome.simulatedSeconds, outcome.outputs.c_str());
        if (!outcome.note.empty()) printf("%-14s %s\n", "", outcome.note.c_str());
      }
    }
  }
  if (progress) fprintf(stderr, "\n");
  if (options.repeat > 1 && !options.quiet) {
    printf("Sequence %s (%s): %d runs\n", sequence.name.empty() ? "-" : sequence.name.c_str(), shown.c_str(), options.repeat);
    printf("%-14s %-18s %6s %8s %10s %10s %10s %10s\n", "STEP", "COMPONENT", "RUNS", "FAILED", "MIN ms", "MEAN ms", "MAX ms",
           "SIM s");
    for (size_t i = 0; i < summaries.size(); ++i) {
      const Summary& s = summaries[i];
      printf("%-14s %-18s %6d %8d %10.3f %10.3f %10.3f %10.3f\n", sequence.steps[i].name.c_str(),
             sequence.steps[i].component.c_str(), s.runs, s.failures, s.shortest, s.runs ? s.total / s.runs : 0.0, s.longest,
             s.simulated);
    }
  }
  for (TimedController* controller : bench.Controllers()) {
    // Settled before their time is printed, so the final time includes motion still in progress.
    controller->Settle();
    if (!options.quiet) printf("controller %s: simulated time %.3f s\n", controller->Name().c_str(), controller->Now());
    if (report) report->controllers.push_back({controller->Name(), controller->Now()});
  }
  if (report) report->anyFailed = anyFailed;

  std::string message;
  bool written = true;
  // Outputs are written in order, and a later one only when all earlier ones succeeded; message
  // holds the text of the first failure.
  if (!options.savePath.empty()) written = bench.Save(options.savePath, &message) && written;
  if (written && !options.csvPath.empty()) written = WriteCsv(bench, options.csvPath, &message);
  if (written && !options.plotPath.empty()) {
    std::vector<PlotSeries> series;
    for (TimedController* controller : bench.Controllers()) series.push_back({controller->Name(), controller->Samples()});
    written = WriteSvgPlot(options.plotPath, series, markers, &message);
  }
  // An output that could not be written gives 2, even when every step succeeded.
  if (!written) {
    fprintf(stderr, "error: %s\n", message.c_str());
    return 2;
  }
  if (!options.quiet) printf("%s\n", anyFailed ? "FAILED: a step failed" : "OK: every step succeeded");
  return anyFailed ? 1 : 0;
}

}  // namespace mcsteps
